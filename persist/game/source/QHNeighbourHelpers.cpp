#include "persist/game/h/QHNeighbourHelpers.h"

namespace {

// The entry a holds for b: whether it exists, its flags and its table-3 value.
struct sEntry {
    bool present = false;
    bool friendFlag = false;
    bool table3 = false;
};

sEntry EntryOf(cIQHPersonDescription* a, cIQHPersonDescription* b) {
    sEntry entry;
    cIQHRelationshipStore* set = a->GetRelationshipStore();
    if (!set)
        return entry;
    const int32_t id = b->GetId();
    entry.present = set->GetArraySize(id) != 0;
    if (entry.present) {
        entry.friendFlag = (set->GetArrayValue(id, kQHRelationshipFlagsTable) & kQHFriendFlags) != 0;
        entry.table3 = set->GetArrayValue(id, kQHRelationshipTable3) != 0;
    }
    return entry;
}

void RemapNeighbourField(cIQHImportRemapper* remapper, cIQHImportData* data, int32_t field) {
    int16_t mapped = 0;
    if (remapper->MapNeighbourId(data->GetField(field), mapped))
        data->SetField(field, mapped);
}

}  // namespace

bool AreMutualFriendsOnly(cIQHPersonDescription* a, cIQHPersonDescription* b) {
    if (!a || !b)
        return false;
    const sEntry ab = EntryOf(a, b), ba = EntryOf(b, a);
    if (!ab.present || !ba.present || ab.table3 || ba.table3)
        return false;
    return ab.friendFlag && ba.friendFlag;
}

bool AreMutualFriendsOrTable3(cIQHPersonDescription* a, cIQHPersonDescription* b) {
    if (!a || !b)
        return false;
    const sEntry ab = EntryOf(a, b), ba = EntryOf(b, a);
    if (!ab.present || !ba.present)
        return false;
    return (ab.friendFlag && ba.friendFlag) || ab.table3 || ba.table3;
}

bool IsSpecialObjectType(cIQHImportObject* object) {
    if (!object)
        return false;
    const uint32_t type = object->GetTypeId();
    return type == 0x0EAA2454 || type == 0x2EAA244C || type == 0x8E77E373;
}

void RemapImportedIds(cIQHImportRemapper* remapper, cIQHImportData* data) {
    if (!remapper || !data)
        return;
    const int32_t version = data->GetVersion();
    if (version < 12)
        return;
    RemapNeighbourField(remapper, data, 4);
    const uint32_t id = (static_cast<uint32_t>(static_cast<uint16_t>(data->GetField(6))) << 16) |
                        static_cast<uint16_t>(data->GetField(5));
    uint32_t mapped = 0;
    if (remapper->MapObjectId(id, mapped)) {
        data->SetField(6, static_cast<int16_t>(mapped >> 16));
        data->SetField(5, static_cast<int16_t>(mapped & 0xFFFF));
    }
    if (version >= 13)
        RemapNeighbourField(remapper, data, 13);
}
