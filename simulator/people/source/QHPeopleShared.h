#pragma once
// What the people code shares between its sources.

// The application property "testingCheatsEnabled" read as a boolean; false
// without the property service or the property.
bool QHPeopleTestingCheats();
