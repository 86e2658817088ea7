#pragma once
// The object definition (OBJD): the stored record every object and person is
// made from, read and written through its data interface (declared with the
// object folder, which files one object type per definition).

#include <cstdint>

class cIJBUnknown;

// The layout the writer produces; older layouts are read too.
constexpr int32_t kQHObjectDefinitionVersion = 140;
constexpr int32_t kQHObjectDefinitionFieldCount = 108;

// A new definition with a count of 0: all fields 0, no name.
cIJBUnknown* QHCreateObjectDefinition();
// The component object's creation callback: a new definition answered under
// iid; false (and the definition freed) for an interface it does not have.
bool QHNewObjectDefinition(uint32_t iid, void** out);
