#pragma once
// The catalog-item service for tests: inventories and their stored items
// kept in memory by (inventory instance, item id), catalog definitions by
// id, and a log of what was registered, stored and deleted. The director
// makes inventories and inventory items of the classes families create.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeUIServices.h"
#include "persist/game/h/QHCatalogItems.h"

namespace simfake {

class cFakeItemInventory final : public cJBUnknownImplOf<cIQHItemInventory> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHItemInventory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHItemInventory});
    }
    uint32_t GetAttribute(int32_t which) override { return which == 0 || which == 1 ? attributes[which] : 0; }
    void SetAttribute(int32_t which, uint32_t value) override {
        if (which == 0 || which == 1)
            attributes[which] = value;
    }
    uint32_t GetGroup() override { return group; }
    void SetGroup(uint32_t g) override { group = g; }
    uint32_t GetInstance() override { return instance; }
    void SetInstance(uint32_t i) override { instance = i; }
    uint32_t attributes[2] = {0, 0};
    uint32_t group = 0, instance = 0;
};

class cFakeInventoryItem final : public cJBUnknownImplOf<cIQHInventoryItem> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventoryItem*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInventoryItem});
    }
    int32_t GetItemId() override { return id; }
    void SetItemId(int32_t v) override { id = v; }
    uint32_t GetGroup() override { return group; }
    void SetGroup(uint32_t g) override { group = g; }
    void CopyDataFrom(cIQHInventoryItem* other) override {
        id = other->GetItemId();
        group = other->GetGroup();
        definition = other->GetDefinitionId();
    }
    uint32_t GetDefinitionId() override { return definition; }
    void SetOwner(cIQHItemInventory* inventory) override { owner = cJBRefPtr<cIQHItemInventory>(inventory); }
    int32_t id = 0;
    uint32_t group = 0, definition = 0;
    cJBRefPtr<cIQHItemInventory> owner;
};

class cFakeCatalogDefinition final : public cJBUnknownImplOf<cIQHCatalogDefinition> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHCatalogDefinition*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHCatalogDefinition});
    }
    uint8_t GetAgeBits() override { return age; }
    uint8_t GetGenderBits() override { return gender; }
    uint8_t GetFlags() override { return flags; }
    uint16_t GetCategory() override { return category; }
    uint32_t GetPartBits() override { return parts; }
    bool IsCustomContent() override { return custom; }
    uint8_t age = 0xFF, gender = 0xFF, flags = 1;
    uint16_t category = 0;
    uint32_t parts = 0;
    bool custom = false;
};

class cFakeCatalogItems final : public cFakeService<cIQHCatalogItemService> {
public:
    cFakeCatalogItems() : cFakeService(kJBSID_CatalogItems, kJBIID_cIQHCatalogItemService) {}

    void RegisterInventory(cIQHItemInventory* inventory, cIJBUnknown*) override {
        inventories[inventory->GetInstance()] = cJBRefPtr<cIQHItemInventory>(inventory);
        log.push_back("register " + std::to_string(inventory->GetAttribute(0)) + " " +
                      std::to_string(inventory->GetAttribute(1)) + " " + std::to_string(inventory->GetInstance()));
    }
    void ListInventoryItems(cIQHItemInventory* inventory, std::vector<cIQHInventoryItem*>& out) override {
        for (auto& [key, definition] : items)
            if (key.first == inventory->GetInstance()) {
                auto* item = new cFakeInventoryItem;
                item->id = key.second;
                item->group = inventory->GetGroup();
                item->definition = definition;
                item->AddRef();
                out.push_back(item);
            }
    }
    bool StoreItem(cIQHInventoryItem* item, cIJBUnknown*) override {
        auto* owner = static_cast<cFakeInventoryItem*>(item)->owner.Get();
        if (!owner)
            return false;
        items[{owner->GetInstance(), item->GetItemId()}] = item->GetDefinitionId();
        log.push_back("store " + std::to_string(item->GetItemId()));
        return true;
    }
    void DeleteItem(cIQHInventoryItem* item) override {
        auto* owner = static_cast<cFakeInventoryItem*>(item)->owner.Get();
        if (owner)
            items.erase({owner->GetInstance(), item->GetItemId()});
        log.push_back("delete " + std::to_string(item->GetItemId()));
    }
    void RemoveInventory(cIQHItemInventory* inventory) override {
        const uint32_t instance = inventory->GetInstance();
        std::erase_if(items, [instance](auto& entry) { return entry.first.first == instance; });
        inventories.erase(instance);
        log.push_back("remove " + std::to_string(instance));
    }
    bool RepairCharacterDescription(uint32_t) override { return false; }
    bool FindDefinition(uint32_t id, cIQHCatalogDefinition** out) override {
        auto it = definitions.find(id);
        if (it == definitions.end())
            return false;
        it->second->AddRef();
        *out = it->second.Get();
        return true;
    }

    // The stored inventory of an instance, for the persistence system.
    cIQHItemInventory* FindInventory(uint32_t instance) {
        auto it = inventories.find(instance);
        return it == inventories.end() ? nullptr : it->second.Get();
    }
    cFakeCatalogDefinition* Define(uint32_t id) {
        auto& slot = definitions[id];
        slot = cJBRefPtr<cFakeCatalogDefinition>(new cFakeCatalogDefinition);
        return slot.Get();
    }

    std::map<uint32_t, cJBRefPtr<cIQHItemInventory>> inventories;
    std::map<std::pair<uint32_t, int32_t>, uint32_t> items;  // -> definition id
    std::map<uint32_t, cJBRefPtr<cFakeCatalogDefinition>> definitions;
    std::vector<std::string> log;
};

// The classes a family creates for its clothing bin.
inline void RegisterCatalogItemClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHItemInventory,
                                  []() -> cIJBUnknown* { return static_cast<cIQHItemInventory*>(new cFakeItemInventory); });
    director.RegisterClassFactory(kQHCLSID_cQHInventoryItem,
                                  []() -> cIJBUnknown* { return static_cast<cIQHInventoryItem*>(new cFakeInventoryItem); });
}

}  // namespace simfake
