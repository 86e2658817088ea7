#pragma once
// The family tree of a neighbourhood: for each person id a relation set
// listing the person's parents, partner, siblings and children by person id.
// The tree keeps relations symmetric as they are added, is a resource of its
// own (one record holding every set) and takes part in moving persons
// between neighbourhoods (cIQHExchangeParticipant): it pulls in relatives,
// writes the travelling persons' sets into the exchange package and takes
// them back with translated ids.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistResource;
class cIJBStreamable;

constexpr uint32_t kJBIID_cIQHFamilyTreeEntry = 0x6C870723;
constexpr uint32_t kJBIID_cIQHFamilyTree = 0x8C87073F;
constexpr uint32_t kQHCLSID_cQHFamilyTreeEntry = 0x8C870733;
constexpr uint32_t kQHCLSID_cQHFamilyTree = 0x8C870743;
constexpr uint32_t kQHCLSID_cQHFamilyTreeFactory = 0xAC870757;
// Package types are the class ids.
constexpr uint32_t kQHTypeFamilyTree = 0x8C870743;
constexpr uint32_t kQHTypeFamilyTreeEntry = 0x8C870733;

// Relation kinds. Parents and the partner are single; siblings and children
// are lists.
enum eQHRelationKind : uint32_t {
    kQHRelationFirstParent = 0,
    kQHRelationSecondParent = 1,
    kQHRelationPartner = 2,
    kQHRelationSibling = 3,
    kQHRelationChild = 4,
};

// The relations of one person, ordered by kind; equal kinds keep the order
// in which they were added.
class cIQHFamilyTreeEntry : public cIJBUnknown {
public:
    // The first id stored under the kind.
    virtual bool GetRelation(uint32_t kind, uint16_t& id) = 0;
    // The kind of the first relation holding the id.
    virtual bool FindKindOf(uint16_t id, uint32_t& kind) = 0;
    // Append the ids of the kind; true when out is not empty afterwards.
    virtual bool GetChildren(std::vector<uint16_t>& out) = 0;
    virtual bool GetSiblings(std::vector<uint16_t>& out) = 0;
    // Siblings and children: refuses a pair already present. Other kinds:
    // replaces the id of the kind's first relation, else adds one.
    virtual bool AddRelation(uint32_t kind, uint16_t id) = 0;
    // Each removes one relation (the first); false when none matches.
    virtual bool RemoveId(uint16_t id) = 0;
    virtual bool RemoveKind(uint32_t kind) = 0;
    virtual uint32_t GetRefCount() = 0;
    // Read or Write through the object's input or output stream; false when
    // it has none.
    virtual bool ReadFrom(cIJBUnknown* object) = 0;
    virtual bool WriteTo(cIJBUnknown* object) = 0;
    // The other interfaces of the object; no reference added.
    virtual cIJBPersistResource* GetResourceInterface() = 0;
    virtual cIJBStreamable* GetStreamableInterface() = 0;

protected:
    ~cIQHFamilyTreeEntry() = default;
};

class cIQHFamilyTree : public cIJBUnknown {
public:
    // Holds the set for the id; true when it replaced one.
    virtual bool SetEntry(uint16_t id, cIQHFamilyTreeEntry* entry) = 0;
    virtual bool RemoveEntry(uint16_t id) = 0;
    // Set by SetEntry, RemoveEntry and SetChanged, not by changes inside a
    // set; cleared by Save and Clear.
    virtual bool IsChanged() = 0;
    virtual void SetChanged(bool changed) = 0;
    // No reference added; null when the person has no set.
    virtual cIQHFamilyTreeEntry* GetEntry(uint16_t id) = 0;
    // Gives both persons a set when missing and removes each from the
    // other's set (one relation each).
    virtual void Unlink(uint16_t a, uint16_t b) = 0;
    // Relates a to b as the kind says (a becomes b's first or second parent,
    // partner, sibling; or a child of b), keeping both sides and the
    // siblings among children consistent. False for a equal to b, a kind
    // above 4 (the two are left unlinked) or a third parent.
    virtual bool AddRelation(uint16_t a, uint16_t b, uint32_t kind) = 0;
    virtual int16_t ReservedValue() = 0;  // 0
    virtual bool ReservedFlag() = 0;      // false
    virtual uint32_t GetRefCount() = 0;
    virtual bool ReadFrom(cIJBUnknown* object) = 0;
    virtual bool WriteTo(cIJBUnknown* object) = 0;
    virtual cIJBPersistResource* GetResourceInterface() = 0;
    // Saves the tree under its key through the persistence system.
    virtual bool Save() = 0;
    virtual bool Clear() = 0;

protected:
    ~cIQHFamilyTree() = default;
};
