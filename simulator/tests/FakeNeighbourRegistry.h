#pragma once
// The neighbourhood's records of its people for tests: person descriptions
// by neighbour id, walked in id order, with optional names, a settable
// group and the per-neighbour calls it was asked for.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonDescriptions.h"

class cFakeNeighbourRegistry : public cIQHNeighbourRegistry {
public:
    virtual ~cFakeNeighbourRegistry() = default;
    int16_t* GetNeighbourValueCell(int16_t, int32_t) override { return nullptr; }
    cIQHPersonData* GetNeighbourPersonData(int16_t, bool) override { return nullptr; }
    cIQHObjectDefinition* GetNeighbourDefinition(int16_t) override { return nullptr; }
    bool HasNeighbour(int16_t id) override { return records.count(id) != 0; }
    bool GetNeighbourName(int16_t id, cIJBString& out) override {
        auto it = names.find(id);
        if (it == names.end())
            return false;
        out.SetCStr(it->second.c_str());
        return true;
    }
    int16_t FirstNeighborId() override { return NextNeighborId(0); }
    int16_t NextNeighborId(int16_t id) override {
        auto it = records.upper_bound(id);
        return it == records.end() ? static_cast<int16_t>(0) : it->first;
    }
    cIQHPersonDescription* GetNeighbor(int16_t id, int32_t) override {
        auto it = records.find(id);
        return it == records.end() ? nullptr : it->second.Get();
    }
    uint32_t GetGroup() override { return group; }
    void Dump(cXKTextOStream&) override {}
    void NeighbourCall(cIQHPersonDescription* n, int32_t flag) override { called.push_back({n->GetId(), flag}); }

    // A fresh description for the id, named when the name is not empty.
    cIQHPersonDescription* Add(int16_t id, std::string name = "") {
        cJBRefPtr<cIJBUnknown> made(QHCreatePersonDescription());
        made->QueryInterface(kJBIID_cIQHPersonDescription, reinterpret_cast<void**>(records[id].ReceiveInto()));
        if (!name.empty())
            names[id] = std::move(name);
        return records[id].Get();
    }

    std::map<int16_t, cJBRefPtr<cIQHPersonDescription>> records;
    std::map<int16_t, std::string> names;
    std::vector<std::pair<int16_t, int32_t>> called;
    uint32_t group = 0;
};
