#pragma once
// Keyboard-accelerator resources: a text resource that binds keys with
// modifiers to up to four numbers (typically a command id), one binding a
// line, such as "control s = 0x8001". Loading parses the text; the window
// layer then has every binding handed to its accelerator table.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBKeyAcceleratorTable;
class cIJBPersistDBSerialRecord;
class cIJBString;

constexpr uint32_t kJBCLSID_cXKWinKeyAcceleratorFactory = 0x42E411C2;
constexpr uint32_t kJBIID_cIXKWinKeyAcceleratorRes = 0x42E3EA4B;
constexpr uint32_t kJBResourceTypeKeyAccelerators = 0xA2E3D533;

// The accelerator interface of the resource. Every id but its own is
// answered by the resource part.
class cIXKWinKeyAcceleratorRes : public cIJBUnknown {
public:
    // The table's AddBinding for every binding, in ascending key-code order
    // (the key codes of JBKeyAcceleratorTable.h). True.
    virtual bool EnumerateBindings(cIJBKeyAcceleratorTable* table) = 0;
    // Adds the bindings of the record's text to those held; a key code bound
    // already keeps its first binding. Lines that cannot be read are passed
    // over; always true.
    virtual bool ParseText(cIJBPersistDBSerialRecord* record) = 0;
    // The resource is never written: false.
    virtual bool WriteText(cIJBPersistDBSerialRecord* record) = 0;
    virtual bool Reserved6() = 0;
    // "cXKWinKeyAcceleratorRes".
    virtual bool GetClassName(cIJBString& out) = 0;
    virtual bool Reserved8() = 0;

protected:
    ~cIXKWinKeyAcceleratorRes() = default;
};

// Creators for the component object (count 0): the factory, and a resource
// answered through its accelerator interface.
cIJBUnknown* JBCreateKeyAcceleratorFactory();
cIJBUnknown* JBCreateKeyAcceleratorResource();
