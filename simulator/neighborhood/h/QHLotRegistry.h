#pragma once
// The lot registry of an open neighbourhood group (interface
// cIQHLotRegistry in simulator/behaviour/h/QHGlobalCallServices.h): it
// opens the main neighbourhood with its dependents through the directory,
// indexes every lot, and saves and closes the group together.

class cIJBUnknown;
class cIQHNeighborhoodDirectory;

// A new, empty registry with no reference yet.
cIJBUnknown* QHCreateLotRegistry();

// The directory the registry opens groups with; the application service's
// entry once it exists. Null: no group opens. No reference is taken.
void QHSetLotRegistryDirectory(cIQHNeighborhoodDirectory* directory);
cIQHNeighborhoodDirectory* QHGetLotRegistryDirectory();
