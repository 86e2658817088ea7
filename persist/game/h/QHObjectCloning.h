#pragma once
// Cloning of objects: every package of a definition's group copied into new
// package files with new GUIDs and a new display name, or one definition
// copied inside its own package under a new name and the next free
// instance. The object folder answers both through its main interface.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHObjectType;

constexpr uint32_t kQHTypeTREE = 0x54524545;  // TREE
constexpr uint32_t kQHTypeOBJf = 0x4F424A66;  // OBJf
constexpr uint32_t kJBIID_cIQHTreeGuid = 0xEDA4DECD;

// The GUID a TREE resource carries.
class cIQHTreeGuid : public cIJBUnknown {
public:
    virtual void SetGuid(uint32_t guid) = 0;

protected:
    ~cIQHTreeGuid() = default;
};

// True when *out was set (to the first new package, asked for iid).
bool QHClonePackage(uint32_t iid, void** out, uint32_t mountClass, cIQHObjectType* type, const cIJBString& folder,
                    const cIJBString& newName, const cIJBString* displayName, bool edit, bool keepOrigin,
                    uint32_t guid);
bool QHCloneDefinition(cIQHObjectType* type, const cIJBString& newName);
