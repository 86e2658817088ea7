#pragma once
// The object definition (OBJD): the stored record every object and person is
// made from, read and written through its data interface; and the object
// type, the run-time representative of one definition with its tables,
// slots and catalog texts. Both interfaces are declared with the object
// folder, which files one object type per definition.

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

// A new object type with a count of 0: no definition, instance -1.
cIJBUnknown* QHCreateObjectType();

// What ClassifyObject answers for every object: the predicates that would
// tell objects apart are not known.
constexpr int32_t kQHObjectClassUnknown = 134;
