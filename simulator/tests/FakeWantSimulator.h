#pragma once
// Stand-ins around the want simulator: a person on the lot with its data
// words, a want data manager holding definitions a test makes, the
// behaviour machine's tree table on the want-controller object, the
// neighbour registry and the catalog. Each is owned by the test.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHCatalog.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/PersonDataTestBase.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantSimulator.h"

namespace wantsimfake {

// A person on the lot: its data words, motive 3, the age class, the
// neighbour id and the two influence setters; every other slot answers as
// the test base does. Counted but never deleted.
class cFakePersonData final : public cTestPersonDataBase {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHPersonData))
            return false;
        *out = static_cast<cIQHPersonData*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    float GetMotive(int32_t motive) override { return motive == 3 ? mood : 0.0f; }
    int32_t GetAgeClass() override { return ageClass; }
    int16_t GetNeighbourId() override { return data[31]; }
    void SetShortD(int16_t value) override { data[178] = value; }
    void SetShortE(int16_t value) override { data[176] = value; }

    int16_t (&words)[kQHPersonDataCount] = data;
    float mood = 0;
    int32_t ageClass = 0;
    uint32_t refs = 1;
};

// Want definitions made from properties, served by id.
class cFakeWantData final : public cJBUnknownImplOf<cIQHWantDataManager> {
public:
    ~cFakeWantData() override {
        for (auto& [id, definition] : definitions)
            definition->Release();
        ClearTrees();
    }
    void ClearTrees() {
        for (auto& [id, root] : trees) {
            root->Clear();
            root->Release();
        }
        trees.clear();
    }
    // Properties by name: strings, or numbers for the numeric ones.
    cIQHWantDefinition* Define(uint32_t id, const std::map<std::string, std::string>& values) {
        cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
        properties->SetProperty("id", AnyUint32(id));
        properties->SetProperty("gameVersionFlags", AnyUint32(1));
        for (const auto& [key, value] : values) {
            if (key == "gameVersionFlags")
                properties->SetProperty(key.c_str(), AnyUint32(static_cast<uint32_t>(std::stoul(value, nullptr, 0))));
            else if (key == "score" || key == "influence")
                properties->SetProperty(key.c_str(), AnySint32(std::stoi(value)));
            else if (key == "isFear")
                properties->SetProperty(key.c_str(), AnyBoolean(value == "true"));
            else
                properties->SetProperty(key.c_str(), AnyString(value.c_str()));
        }
        cIQHWantDefinition* definition = QHCreateWantDefinition();
        definition->AddRef();
        definition->ReadProperties(*properties);
        auto& slot = definitions[id];
        if (slot)
            slot->Release();
        slot = definition;
        return definition;
    }
    bool Load() override { return ++loads > 0; }
    bool Unload() override { return true; }
    cIQHWantTreeNode* GetTree(uint32_t id) override {
        auto it = trees.find(id);
        return it == trees.end() ? nullptr : it->second;
    }
    const QHWantTreeMap& GetTreeMap() override { return trees; }
    const QHWantDefinitionMap& GetDefinitionMap() override { return definitions; }
    bool LoadTestTree(int32_t) override { return false; }
    void Reload() override {}
    bool AddTree(uint32_t id, cIQHWantTreeNode* root) override {
        if (!root || trees.count(id))
            return false;
        root->AddRef();
        trees[id] = root;
        return true;
    }
    void RemoveTree(uint32_t id, cIQHWantTreeNode* root) override {
        auto it = trees.find(id);
        if (it == trees.end() || it->second != root)
            return;
        trees.erase(it);
        root->Release();
    }
    cIQHWantDefinition* FindDefinition(uint32_t wantID) override {
        auto it = definitions.find(wantID);
        return it == definitions.end() ? nullptr : it->second;
    }

    QHWantDefinitionMap definitions;
    QHWantTreeMap trees;
    int loads = 0;
};

// The want-controller object's trees: ids by name, answers by id, and every
// run with its parameters.
class cFakeWantWorld final : public cIQHWantWorld {
public:
    int16_t FindTree(cIQHObjectInstance*, const std::string& name) override {
        ++lookups;
        auto it = ids.find(name);
        return it == ids.end() ? 0 : it->second;
    }
    bool RunTree(cIQHObjectInstance* controller, int16_t treeId, const int16_t* parameters,
                 int32_t count) override {
        runs.push_back({treeId, std::vector<int16_t>(parameters, parameters + count)});
        if (onRun)
            onRun(controller, treeId);
        auto it = answers.find(treeId);
        return it != answers.end() && it->second;
    }
    bool GetBoundlessInfluence(const cQHPersonRef& person, int32_t& multiplier) override {
        auto it = boundless.find(person.GetId());
        if (it == boundless.end())
            return false;
        multiplier = it->second;
        return true;
    }

    std::map<std::string, int16_t> ids;
    std::map<int16_t, bool> answers;
    std::vector<std::pair<int16_t, std::vector<int16_t>>> runs;
    void (*onRun)(cIQHObjectInstance*, int16_t) = nullptr;
    std::map<int16_t, int32_t> boundless;
    int lookups = 0;
};

// Stored person descriptions by neighbour id, with names.
using cFakeWantNeighbours = cFakeNeighbourRegistry;

class cFakeCatalog final : public cIQHCatalog {
public:
    int32_t GetItemCount() override { return static_cast<int32_t>(items.size()); }
    cIQHObjectDefinition* GetItemDefinition(int32_t index) override {
        return index >= 0 && index < GetItemCount() ? items[index] : nullptr;
    }
    std::vector<cIQHObjectDefinition*> items;  // not held
};

}  // namespace wantsimfake
