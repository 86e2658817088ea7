#pragma once
// How many eighth-turns lie between two facings (radians), with a dead band
// of 40 degrees either side of zero: 0 inside the band, then one step more
// for each further 45 degrees, -4 to 4, positive when the second angle lies
// ahead of the first. Used to snap a requested facing to eight directions.

#include <cstdint>

// 0 when either angle, or their difference, is not finite.
int32_t CountFacingSteps(float first, float second);
