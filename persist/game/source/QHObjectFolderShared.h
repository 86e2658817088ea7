#pragma once
// What the object folder's sources share.

#include <cstdint>

class cIJBPersistResourceManager;
class cIQHObjectType;
class cIQHPersistSystem;

namespace qhfolder {

constexpr const char* kQHGlobalGroupName = "global";
constexpr uint32_t kQHProperties = 0x0AC1887E;
// The named group "global": resources of custom content in it are flagged.
constexpr uint32_t kQHSpecialGroup = 0x7FD46CD0;

inline int ToLowerAscii(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

cIQHPersistSystem* PersistSystem();
cIJBPersistResourceManager* ResourceManager();
// Creates an object through the component object; false (out untouched or
// null) when the class is missing or refuses the interface.
bool CreateObject(uint32_t classId, uint32_t iid, void** out);
// A boolean application property; fallback when it is not set.
bool ReadProperty(const char* name, bool fallback);
void LoadBreakpoints();
void DropBehaviourState();
void PreloadResources(uint32_t type);
// A field of the type's OBJD, 0 without one.
uint32_t ObjdField(cIQHObjectType* type, int32_t field);

}  // namespace qhfolder
