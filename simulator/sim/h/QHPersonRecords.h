#pragma once
// The simulation's records of persons: the relationship store and its
// array resources, and the exchange manifest and id map of person moves.
// Their interfaces are in persist/game/h (QHRelationshipStore.h,
// QHExchange.h); these creators make them through the component object.

#include <cstdint>

class cIJBUnknown;

// Each answers a new object with count 0.
cIJBUnknown* QHCreateRelationshipStore();
cIJBUnknown* QHCreateRelationshipArray();
cIJBUnknown* QHCreateExchangeManifest();
cIJBUnknown* QHCreateExchangeIdMap();
// The family tree (QHFamilyTree.h) and the person property table
// (QHPersonPropertyTable.h), their resource factories, and a relation set.
cIJBUnknown* QHCreateFamilyTree();
cIJBUnknown* QHCreateFamilyTreeEntry();
cIJBUnknown* QHCreateFamilyTreeFactory();
cIJBUnknown* QHCreatePersonPropertyTable();
cIJBUnknown* QHCreatePersonPropertyTableFactory();
