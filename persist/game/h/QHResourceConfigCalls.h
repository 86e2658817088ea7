#pragma once
// What the application's resource configuration needs of the persistence
// system: registering a factory for a resource type and opening one
// configured segment. The application installs them as its configuration
// calls at start-up; both answer false while no resource manager is
// registered.

#include <cstdint>

// The resource manager's RegisterFactory (factory class, type, no object).
bool QHRegisterConfiguredFactory(uint32_t factoryClassId, uint32_t resourceType);
// Creates the segment class, names it by key, points it at path, opens it
// for reading and adds it to the resource manager. A folder segment is
// given hexadecimal names at both ends of its file names; a folder that
// cannot be listed or holds no resources answers true without being added.
bool QHOpenConfiguredSegment(uint32_t classId, uint32_t key, const char* path);
