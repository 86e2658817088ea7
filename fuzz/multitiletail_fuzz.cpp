// The record tail of a multi-tile part: any bytes, read beside a two-part
// group with any saved lead id and version, never reach past
// the record and never leave a group that loops or holds a stranger; what a
// part read writes reads back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/NullObjectInstance.h"

namespace {

using k2gfuzz::Check;

class cPart final : public behaviourtests::cNullObjectInstance {
public:
    cPart(int16_t id, cIQHObjectDefinition* definition, bool multiTile)
        : id(id), definition(definition), multiTile(multiTile) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && multiTile && (iid == kJBIID_cIQHMultiTilePartList || iid == kJBIID_cQHMultiTileObject)) {
            *out = iid == kJBIID_cIQHMultiTilePartList ? static_cast<void*>(static_cast<cIQHMultiTilePartList*>(&list))
                                                       : static_cast<void*>(static_cast<cIQHObjectInstance*>(this));
            AddRef();
            return true;
        }
        return cNullObjectInstance::QueryInterface(iid, out);
    }
    int16_t GetObjectId() override { return id; }
    int16_t GetObjectData(int32_t index) override { return index >= 0 && index < 108 ? data[index] : 0; }
    int32_t SetObjectData(int32_t index, int16_t value) override {
        if (index >= 0 && index < 108)
            data[index] = value;
        return value;
    }
    bool IsDefinitionFlag10() override { return true; }
    cIQHObjectDefinition* GetDefinitionData() override { return definition; }
    cIQHObjectManager* GetObjectModule() override { return manager; }

    int16_t id;
    cIQHObjectDefinition* definition;
    bool multiTile;
    cIQHObjectManager* manager = nullptr;
    int16_t data[108] = {};
    cQHMultiTilePartList list{this};
};

cJBRefPtr<cIQHObjectDefinition> Definition(int32_t group) {
    auto definition = k2gfuzz::Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    definition->SetField(11, group * 256);
    return definition;
}

std::string Saved(cQHMultiTilePartList& list) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(list.SaveTail(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096)
        return 0;
    // The first byte picks the version; the tail's own lead id names one of
    // the objects 1 to 5 or none.
    const int32_t version = 30 + data[0] % 40;
    ++data;
    --size;

    auto ours = Definition(4);
    auto theirs = Definition(5);
    simfake::cFakeObjectManager objects;
    cPart lead(1, ours.Get(), true);
    cPart other(2, ours.Get(), true);
    cPart stranger(3, theirs.Get(), true);
    cPart plain(4, ours.Get(), false);
    cPart loaded(5, ours.Get(), true);
    for (cPart* p : {&lead, &other, &stranger, &plain, &loaded}) {
        p->manager = &objects;
        objects.Put(p->id, p);
    }
    other.list.SetLead(&lead.list, true);

    cJBRefPtr<cIQHMemoryRecord> record = k2gfuzz::RecordOf(data, size);
    if (loaded.list.LoadTail(*record->GetInputStream(), version)) {
        const std::vector<cQHMultiTilePartList*> group = loaded.list.Members();
        Check(group.size() == 1 || group.size() == 3);
        for (cQHMultiTilePartList* m : group)
            Check(m->GetPart() != &stranger && m->GetPart() != &plain);
        // What the part writes, another part reads back the same.
        const std::string written = Saved(loaded.list);
        cPart again(6, ours.Get(), true);
        again.manager = &objects;
        record = k2gfuzz::RecordOf(written.data(), written.size());
        Check(again.list.LoadTail(*record->GetInputStream(), 58));
        Check(Saved(again.list).substr(0, 24) == written.substr(0, 24));
        again.list.Unlink();
    }
    loaded.list.Unlink();
    other.list.Unlink();
    return 0;
}
