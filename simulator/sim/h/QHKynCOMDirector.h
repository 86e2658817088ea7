#pragma once
// The simulator library's component director: every simulation class is
// created through the component object by its class id, and its start
// creates the simulation-wide services.

#include <cstdint>

class cIJBSystemService;
class cJBCOMDirector;

constexpr uint32_t kQHDirectorID_Kyn = 0xEB4D03F0;

// The character-creation system the director's start registers when it is
// there.
constexpr uint32_t kQHCLSID_cQHBDKSystem = 0x2CF22AA2;
constexpr uint32_t kJBIID_cIQHBDKSystem = 0x2CF22A9B;

// Built on first use (the director's constructor registers the classes),
// destroyed at exit.
cJBCOMDirector* GetKynCOMDirector();

// The simulator system service the director's start hands to the framework,
// with one reference for the caller; null while the simulation system does
// not exist, and the start then registers nothing.
cIJBSystemService* QHCreateSimulatorSystemService();
