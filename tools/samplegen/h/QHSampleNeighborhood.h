#pragma once
// A small neighbourhood written by our own code: the neighbourhood "N001"
// (display name "Sample", id 1, a main neighbourhood of content level 4)
// with its NGBH record and one 1 x 1 lot (id 1, kind 0, package
// "N001_Lot1") whose lot package is empty. Tests and benchmarks place it
// in a user data folder and load it like any neighbourhood the player made.

#include <cstdint>
#include <string>

// What the writer produced.
struct sQHSampleNeighborhood {
    std::string neighborhoodPackage;  // <folder>/N001/N001_Neighborhood.package
    std::string lotPackage;           // <folder>/N001/Lots/N001_Lot1.package
    uint32_t group = 0;               // the group of "N001_Neighborhood"
};

// Writes the sample below neighborhoodsFolder (the user "Neighborhoods"
// folder), replacing files of the same names. Needs the running persistence
// system for the package's group id. False, with nothing half-written left
// behind as a package, when a file cannot be written.
bool QHWriteSampleNeighborhood(const std::string& neighborhoodsFolder, sQHSampleNeighborhood* out = nullptr);
