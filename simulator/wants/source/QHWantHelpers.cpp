// Small helpers of the want code: the order of instances, the live object
// of a neighbour and the renumbering of an instance's persons after a move.

#include "persist/game/h/QHExchange.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"

bool QHCompareWantInstances(cIQHWantInstance* a, cIQHWantInstance* b) {
    if (!a || !b)
        return false;
    if (a->GetWantID() != b->GetWantID())
        return a->GetWantID() < b->GetWantID();
    const sQHWantSubject& x = a->GetSubject();
    const sQHWantSubject& y = b->GetSubject();
    if (x.kind != y.kind)
        return x.kind < y.kind;
    return static_cast<int16_t>(x.id) < static_cast<int16_t>(y.id);
}

cIJBUnknown* QHFindPersonObject(int16_t neighbourId) {
    return QHGetWantServices().FindPersonObject(neighbourId);
}

namespace {

// Person ids are 16-bit; the manifest's tables are keyed by 32-bit ids.
bool MapPerson(cIQHExchangeManifest& map, int16_t id, int16_t& out) {
    uint32_t mapped = 0;
    if (id == 0 || !map.LookupSecond(static_cast<uint16_t>(id), mapped))
        return false;
    out = static_cast<int16_t>(mapped);
    return true;
}

}  // namespace

bool QHRemapWantInstance(cIQHWantInstance* instance, cIQHExchangeManifest* personIdMap) {
    if (!instance || !personIdMap)
        return false;
    int16_t mapped = 0;
    const bool subjectChanged = MapPerson(*personIdMap, instance->GetSubjectPersonID(), mapped);
    if (subjectChanged)
        instance->SetSubjectPersonID(mapped);
    if (!MapPerson(*personIdMap, instance->GetOwner(), mapped))
        return subjectChanged;
    instance->SetOwner(mapped);
    return true;
}
