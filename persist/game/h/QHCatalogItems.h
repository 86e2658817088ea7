#pragma once
// Inventories of catalog items as the catalog-item service keeps them: an
// inventory resource (type and class 0x6C4F359D) with two numeric
// attributes, the inventory items stored in it (each an item id, the group
// it is stored under and the catalog definition it stands for) and the
// definitions' attributes that outfit counts test. The service itself
// (GetCatalogItemService) stores, lists and deletes the items; a family's
// clothing bin is one such inventory.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kJBIID_cIQHCatalogItemService = 0x2C4F2954;
constexpr uint32_t kQHCLSID_cQHItemInventory = 0x6C4F359D;  // also its resource type
constexpr uint32_t kJBIID_cIQHItemInventory = 0x6C4F3599;
constexpr uint32_t kQHCLSID_cQHInventoryItem = 0x0C560F39;
constexpr uint32_t kJBIID_cIQHInventoryItem = 0x0C560F33;
constexpr uint32_t kJBIID_cIQHCatalogDefinition = 0xEBCF3E20;

// An inventory's group and instance are those of its resource key.
class cIQHItemInventory : public cIJBUnknown {
public:
    // which: 0 or 1; others read 0 and keep nothing.
    virtual uint32_t GetAttribute(int32_t which) = 0;
    virtual void SetAttribute(int32_t which, uint32_t value) = 0;
    virtual uint32_t GetGroup() = 0;
    virtual void SetGroup(uint32_t group) = 0;
    virtual uint32_t GetInstance() = 0;
    virtual void SetInstance(uint32_t instance) = 0;

protected:
    virtual ~cIQHItemInventory() = default;
};

class cIQHInventoryItem : public cIJBUnknown {
public:
    virtual int32_t GetItemId() = 0;
    virtual void SetItemId(int32_t id) = 0;
    // 0 until the item is stored.
    virtual uint32_t GetGroup() = 0;
    virtual void SetGroup(uint32_t group) = 0;
    // The item's data: its definition and what the definition was given.
    virtual void CopyDataFrom(cIQHInventoryItem* other) = 0;
    virtual uint32_t GetDefinitionId() = 0;
    // The inventory the item belongs to; a reference is held.
    virtual void SetOwner(cIQHItemInventory* inventory) = 0;

protected:
    virtual ~cIQHInventoryItem() = default;
};

// What an outfit count asks of a catalog definition.
class cIQHCatalogDefinition : public cIJBUnknown {
public:
    virtual uint8_t GetAgeBits() = 0;
    virtual uint8_t GetGenderBits() = 0;
    // Bit 0x1: the item may be worn.
    virtual uint8_t GetFlags() = 0;
    // 0: valid in every category.
    virtual uint16_t GetCategory() = 0;
    // The outfit parts it covers (0x4, 0x8, 0x10, ...).
    virtual uint32_t GetPartBits() = 0;
    virtual bool IsCustomContent() = 0;

protected:
    virtual ~cIQHCatalogDefinition() = default;
};

class cIQHCatalogItemService : public cIJBUnknown {
public:
    // record: the owner's stored record the inventory belongs to.
    virtual void RegisterInventory(cIQHItemInventory* inventory, cIJBUnknown* record) = 0;
    // Appends the stored items of the inventory, a reference each.
    virtual void ListInventoryItems(cIQHItemInventory* inventory, std::vector<cIQHInventoryItem*>& out) = 0;
    virtual bool StoreItem(cIQHInventoryItem* item, cIJBUnknown* record) = 0;
    virtual void DeleteItem(cIQHInventoryItem* item) = 0;
    virtual void RemoveInventory(cIQHItemInventory* inventory) = 0;
    // True only when something was corrected and saved.
    virtual bool RepairCharacterDescription(uint32_t identity) = 0;
    // The definition of an id, with a reference; false when unknown.
    virtual bool FindDefinition(uint32_t definitionId, cIQHCatalogDefinition** out) = 0;

protected:
    virtual ~cIQHCatalogItemService() = default;
};
