#pragma once
// The graphics configuration: the configuration manager's class, the facts
// about the machine it reads, and the script functions that ask a graphics
// device for its capabilities together with the vertical-sync cheat.

#include <cstdint>
#include <string>

class cIJBCommandParser;
class cJBCOMDirector;

// ---- The machine

// What the configuration reads about the machine once per run. Tests and
// tools may hand in their own (QHSetMachineFactsReader).
struct sQHMachineFacts {
    std::string userName;      // "?" when unknown
    std::string appName;       // the program's description
    std::string version;       // the program's version
    std::string osVersion;     // e.g. "Linux 6.1"
    std::string computerName;  // "localhost" when unknown
    std::string cpuVendor;     // twelve characters, or "Unknown"
    uint32_t cpuBrandIndex = 0;  // processor identification leaf 1, low byte of EBX
    uint32_t cpuFeatures = 0;    // leaf 1 EDX
    uint32_t measuredMHz = 0;
    uint32_t registryMHz = 0;    // the system's own figure; 0 when it has none
    uint32_t memoryMB = 0;
    uint32_t freeMemoryMB = 0;
};

// Reads the facts from the framework (the processor clock is measured, which
// takes a moment).
void QHReadMachineFacts(sQHMachineFacts& facts);
// Replaces the reader the configuration uses; null restores QHReadMachineFacts.
using QHMachineFactsReader = void (*)(sQHMachineFacts& facts);
void QHSetMachineFactsReader(QHMachineFactsReader reader);

// ---- The manager

// Registers the configuration manager's factory (kJBCLSID_ConfigurationManager
// in framework/glue/h/QHConfigurationManager.h) with a director.
void JBRegisterConfigurationManagerClass(cJBCOMDirector& director);

// ---- Capability functions and vsync

// Adds queryIntegerGraphicsDeviceCap and queryBooleanGraphicsDeviceCap, which
// ask the given graphics device (a device object of the graphics queries) or,
// for null, the current device.
void AddGraphicsCapabilityFunctions(cIJBCommandParser* parser, void* device);
// Adds the `vsync` cheat and the capability functions for the current device.
void AddVsyncCheat(cIJBCommandParser* parser);
