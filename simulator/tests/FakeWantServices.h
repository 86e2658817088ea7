#pragma once
// What the want data ask of the rest of the game, answered from tables a
// test fills. Installed for its lifetime.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/wants/h/QHEventTexts.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"

namespace wantfake {

class cFakeWantServices final : public cIQHWantServices {
public:
    cFakeWantServices() { QHSetWantServices(this); }
    ~cFakeWantServices() {
        QHSetWantServices(nullptr);
        for (auto& [id, definition] : definitions)
            definition->Release();
    }
    cFakeWantServices(const cFakeWantServices&) = delete;
    cFakeWantServices& operator=(const cFakeWantServices&) = delete;

    // A definition made from the few properties the tests vary, kept in the
    // table (no reference for the caller).
    cIQHWantDefinition* Define(uint32_t id, int32_t score = 0, int32_t influence = 0, int32_t objectType = 0,
                               const char* integerOperator = nullptr, int32_t multiplier = 1) {
        cJBRefPtr<cJBPropertySetString> properties(new cJBPropertySetString);
        properties->SetProperty("id", AnyUint32(id));
        properties->SetProperty("score", AnySint32(score));
        properties->SetProperty("influence", AnySint32(influence));
        properties->SetProperty("integerMultiplier", AnySint32(multiplier));
        static const char* const kTypes[] = {"None", "Kyn", "Guid", "Category", "Skill", "Career", "Badge"};
        if (objectType >= 0 && objectType <= 6)
            properties->SetProperty("objectType", AnyString(kTypes[objectType]));
        if (integerOperator)
            properties->SetProperty("integerOperator", AnyString(integerOperator));
        cIQHWantDefinition* definition = QHCreateWantDefinition();
        definition->AddRef();
        definition->ReadProperties(*properties);
        Put(definition);
        definition->Release();  // the table keeps it
        return definition;
    }
    // Takes a reference of its own.
    void Put(cIQHWantDefinition* definition) {
        auto& slot = definitions[definition->GetID()];
        if (slot != definition) {
            definition->AddRef();
            if (slot)
                slot->Release();
            slot = definition;
        }
    }
    void Undefine(uint32_t id) {
        auto it = definitions.find(id);
        if (it != definitions.end()) {
            it->second->Release();
            definitions.erase(it);
        }
    }

    cIQHWantDefinition* GetWantDefinition(uint32_t wantID) override {
        if (manager)
            return manager->FindDefinition(wantID);
        auto it = definitions.find(wantID);
        return it == definitions.end() ? nullptr : it->second;
    }
    cJBResourceKey GetCategoryPrimaryIcon(uint16_t category) override { return Icon(category, 0); }
    cJBResourceKey GetCategorySecondaryIcon(uint16_t category) override { return Icon(category, 1); }
    std::string GetCategoryName(uint32_t category, int32_t index) override {
        auto it = categoryNames.find({category, index});
        return it == categoryNames.end() ? std::string() : it->second;
    }
    int32_t GetClock() override { return clock; }
    void Reset() override { ++resets; }
    void RequestWantRefresh(int16_t neighbourId) override { refreshed.push_back(neighbourId); }
    std::string GetSkillName(int32_t skillId) override {
        auto it = skills.find(skillId);
        return it == skills.end() ? std::string() : it->second;
    }
    void GetPersonNeighbourIds(std::vector<int16_t>& out) override { out = persons; }
    bool GetObjectCategory(int32_t objectId, uint32_t& category) override {
        auto it = objectCategories.find(objectId);
        if (it == objectCategories.end())
            return false;
        category = it->second;
        return true;
    }
    bool GetNeighbourPerson(int16_t id, std::string& name, bool& female) override {
        auto it = neighbours.find(id);
        if (it == neighbours.end())
            return false;
        name = it->second.first;
        female = it->second.second;
        return true;
    }
    bool GetCatalogObject(int32_t objectId, std::string& name, uint32_t& category) override {
        auto it = catalog.find(objectId);
        if (it == catalog.end())
            return false;
        name = it->second.first;
        category = it->second.second;
        return true;
    }
    bool GetCareer(int32_t careerId, std::string& track, uint32_t& group) override {
        auto it = careers.find(careerId);
        if (it == careers.end())
            return false;
        track = it->second;
        group = 0x7F000001;
        return true;
    }
    bool GetBadgeText(int32_t objectId, int32_t entry, std::string& out) override {
        auto it = badgeTexts.find({objectId, entry});
        if (it == badgeTexts.end())
            return false;
        out = it->second;
        return true;
    }
    bool GetBoundlessInfluence(int32_t& constant) override {
        constant = boundless;
        return boundless != 0;
    }
    cIJBUnknown* GetSubjectObject(int32_t, int32_t) override { return nullptr; }
    cIJBUnknown* FindPersonObject(int16_t neighbourId) override {
        auto it = personObjects.find(neighbourId);
        return it == personObjects.end() ? nullptr : it->second;
    }

    bool GetGuidEntry(uint32_t guid, std::string& name, int16_t& personId) override {
        auto it = guidEntries.find(guid);
        if (it == guidEntries.end())
            return false;
        name = it->second.first;
        personId = it->second.second;
        return true;
    }
    bool GetGuidConstant(uint32_t guid, int32_t table, int32_t entry, int32_t& value) override {
        auto it = constants.find({guid, table});
        if (it == constants.end() || entry < 0 || entry >= static_cast<int32_t>(it->second.size()))
            return false;
        value = it->second[entry];
        return true;
    }
    bool GetTextObject(int32_t objectId, sQHTextObject& out) override {
        ++textObjectLoads;
        auto it = textObjects.find(objectId);
        if (it == textObjects.end())
            return false;
        out = it->second;
        return true;
    }
    bool GetObjectTextEntry(int32_t objectId, int32_t entry, std::string& first, std::string& second) override {
        auto it = textEntries.find({objectId, entry});
        if (it == textEntries.end())
            return false;
        first = it->second.first;
        second = it->second.second;
        return true;
    }
    int16_t GetPersonData(cIJBUnknown*, int32_t index) override { return index == 46 ? personData46 : 0; }
    void GetMemorySummary(cIJBUnknown*, std::vector<sQHEventRecord>& out) override { out = memory; }
    bool SatisfyWantFor(int16_t neighbourId, uint32_t wantId, const sQHWantRecord& record,
                        int16_t objectId) override {
        satisfied.push_back({neighbourId, wantId, record.type, record.a, record.b, objectId});
        return satisfyAnswer;
    }

    std::map<uint32_t, cIQHWantDefinition*> definitions;
    cIQHWantDataManager* manager = nullptr;  // when set, definitions come from it
    std::map<uint16_t, uint32_t> primaryIcons, secondaryIcons;
    std::map<std::pair<uint32_t, int32_t>, std::string> categoryNames;
    int32_t clock = 0;
    int resets = 0;
    std::vector<int16_t> refreshed;
    std::vector<int16_t> persons;
    std::map<int32_t, std::string> skills;
    std::map<int32_t, uint32_t> objectCategories;
    std::map<int16_t, std::pair<std::string, bool>> neighbours;
    std::map<int32_t, std::pair<std::string, uint32_t>> catalog;
    std::map<int32_t, std::string> careers;
    std::map<std::pair<int32_t, int32_t>, std::string> badgeTexts;
    int32_t boundless = 0;
    std::map<int16_t, cIJBUnknown*> personObjects;
    std::map<uint32_t, std::pair<std::string, int16_t>> guidEntries;
    std::map<std::pair<uint32_t, int32_t>, std::vector<int32_t>> constants;
    std::map<int32_t, sQHTextObject> textObjects;
    std::map<std::pair<int32_t, int32_t>, std::pair<std::string, std::string>> textEntries;
    int textObjectLoads = 0;
    int16_t personData46 = 0;
    std::vector<sQHEventRecord> memory;
    // Each report: neighbour, want, type, a, b, object.
    std::vector<std::vector<int64_t>> satisfied;
    bool satisfyAnswer = true;

private:
    cJBResourceKey Icon(uint16_t category, int which) {
        const auto& table = which == 0 ? primaryIcons : secondaryIcons;
        auto it = table.find(category);
        return {kQHWantIconType, kQHWantIconGroup, it == table.end() ? 0u : it->second, 0};
    }
};

}  // namespace wantfake
