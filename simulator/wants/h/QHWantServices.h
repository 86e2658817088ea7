#pragma once
// What the want data need of the rest of the game: the want simulator's
// lookups (definitions, category icons and names, the stores' game time,
// reset and refresh after a reload, skill names) and the few questions about
// persons, objects and careers that want texts and matching ask. The want
// simulator installs its answer when it starts; tests install fakes. With
// nothing installed every question answers its missing value (null, false,
// 0, empty), and callers fall back as they do for a missing piece.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"

class cIJBUnknown;
class cIQHWantDefinition;
struct sQHEventRecord;

// What the event texts read of an object of the definition registry.
struct sQHTextObject {
    int32_t objectType = 0;     // definition field 9
    int32_t value = 0;          // definition field 32
    int32_t kind = 0;           // definition field 33
    int32_t textIndex = 0;      // definition field 41
    uint32_t catalogGroup = 0;  // the group of its catalog entry
    std::string name;
    std::string description;
};

// What a fulfilled want reports: the want's type (from its definition) and
// two values whose meaning the type gives.
struct sQHWantRecord {
    int32_t type = 0;
    int32_t a = 0;
    int32_t b = 0;
};

class cIQHWantServices {
public:
    // ---- the want simulator
    virtual cIQHWantDefinition* GetWantDefinition(uint32_t wantID) = 0;  // no reference added
    // Icon keys of a category; instance word 0 when it has none.
    virtual cJBResourceKey GetCategoryPrimaryIcon(uint16_t category) = 0;
    virtual cJBResourceKey GetCategorySecondaryIcon(uint16_t category) = 0;
    // Type name 1 (singular) or 2 (plural) of an object type or category.
    virtual std::string GetCategoryName(uint32_t category, int32_t index) = 0;
    virtual int32_t GetClock() = 0;
    virtual void Reset() = 0;
    virtual void RequestWantRefresh(int16_t neighbourId) = 0;
    virtual std::string GetSkillName(int32_t skillId) = 0;
    // The neighbour ids of every person object of the object manager.
    virtual void GetPersonNeighbourIds(std::vector<int16_t>& out) = 0;
    // Reports a fulfilled want of the neighbour; true when a want was
    // satisfied. objectId is the object the want was about, 0 for none.
    virtual bool SatisfyWantFor(int16_t neighbourId, uint32_t wantId, const sQHWantRecord& record,
                                int16_t objectId) = 0;

    // ---- persons, objects and careers
    // Field 47 of the definition of the live object id (of its master object
    // when it is part of one); false when there is no such object.
    virtual bool GetObjectCategory(int32_t objectId, uint32_t& category) = 0;
    // The neighbour registry's person for a 16-bit id: its name (its master
    // object's) and whether it is female (person data 65 = 1).
    virtual bool GetNeighbourPerson(int16_t neighbourId, std::string& name, bool& female) = 0;
    // An object of the definition registry by id (master when it has one):
    // its name and field 47.
    virtual bool GetCatalogObject(int32_t objectId, std::string& name, uint32_t& category) = 0;
    // A career by id: its name and the group of its texts.
    virtual bool GetCareer(int32_t careerId, std::string& track, uint32_t& textGroup) = 0;
    // Entry `entry` of the badge text set of the registry object `objectId`.
    virtual bool GetBadgeText(int32_t objectId, int32_t entry, std::string& out) = 0;
    // When the current person has "Boundless Influence": entry 15 of the
    // constants table 342 of its object definition.
    virtual bool GetBoundlessInfluence(int32_t& constant) = 0;
    // Kind 1: the person object of the 16-bit id; kinds 2, 5, 6: the object
    // of the id; master objects in both cases. No reference added.
    virtual cIJBUnknown* GetSubjectObject(int32_t kind, int32_t id) = 0;
    // The live object of a neighbour id (no reference added), or null.
    virtual cIJBUnknown* FindPersonObject(int16_t neighbourId) = 0;

    // ---- event texts
    // The catalog entry of a GUID in the definition registry: its name and,
    // for a person, its object id (0 otherwise).
    virtual bool GetGuidEntry(uint32_t guid, std::string& name, int16_t& personId) = 0;
    // Entry `entry` of the constants table `table` of the GUID's object;
    // false without the object, its constants owner, the table or the entry.
    virtual bool GetGuidConstant(uint32_t guid, int32_t table, int32_t entry, int32_t& value) = 0;
    virtual bool GetTextObject(int32_t objectId, sQHTextObject& out) = 0;
    // Entry `entry` of the object's text list (both strings); false when the
    // entry cannot be selected.
    virtual bool GetObjectTextEntry(int32_t objectId, int32_t entry, std::string& first, std::string& second) = 0;
    virtual int16_t GetPersonData(cIJBUnknown* person, int32_t index) = 0;
    // The person's memory summary, oldest event first.
    virtual void GetMemorySummary(cIJBUnknown* person, std::vector<sQHEventRecord>& out) = 0;

protected:
    ~cIQHWantServices() = default;
};

void QHSetWantServices(cIQHWantServices* services);
// Never null: without an installed object, one that answers nothing.
cIQHWantServices& QHGetWantServices();
