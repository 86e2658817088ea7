// Set To Next: the behaviour language's iterator. Each run replaces the
// target variable with the next thing of the search kind (lot objects,
// persons, objects of a definition, tile neighbours, neighbours of the
// neighbourhood and their relations, definitions) and answers whether there
// was one.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPersonAutonomy.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"

using namespace qhprim;

namespace {

// Neighbour ids are 16-bit: a walk that advances more often than there are
// ids follows a cyclic successor chain and ends.
constexpr int32_t kMaxWalkSteps = 65536;

class cSearch {
public:
    cSearch(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand)
        : mMe(me), mFrame(frame), mOperand(operand), mFlags(operand[8]) {
        const bool explicitTarget = (operand[4] & 0x80) != 0;
        me.EvaluateOperand(explicitTarget ? operand[5] : 10, explicitTarget ? operand[7] : 0, &mTarget, nullptr,
                           false, false);
        Check(mTarget.cell != nullptr, kReadOnlyArea);
        const int16_t label = Word16At(operand, 9);
        mWhere = (mFlags & 2) && label >= 0;
        mLabel = label;
        mWhereValue = Word16At(operand, 11);
        mObjects = me.GetObjectModule();
    }

    int32_t Run(int32_t kind);

private:
    int16_t T() const { return mTarget.GetValue(); }
    void Write(int32_t value) { Check(mTarget.SetIfInRange(value), kValueOutOfRange); }
    int32_t Done() const { return T() != 0 ? kPrimitiveTrue : kPrimitiveFalse; }
    cIQHObjectInstance* Raw(int16_t id) const { return mObjects ? mObjects->GetObjectById(id) : nullptr; }
    // Filter tests 3 and 5: the disabled bit and the where-test.
    bool PassesFlags(cIQHObjectInstance* o) const {
        if (!(mFlags & 1) && (o->GetObjectData(56) & 1))
            return false;
        return !mWhere || o->GetObjectData(mLabel) == mWhereValue;
    }
    bool Passes(cIQHObjectInstance* o) const {
        if (!o || IsGone(o) || !PassesFlags(o))
            return false;
        return (mFlags & 4) || o->GetObjectData(107) == 0;
    }
    int32_t ListKind(int32_t kind);
    int32_t VectorKind(const std::vector<cIQHObjectInstance*>* objects, bool filtered);
    int32_t PersonKind();
    int32_t MultiTileLead();
    int32_t SameTile();
    cIQHObjectInstance* Centre();
    int32_t FourTiles();
    int32_t AroundCentre();
    int32_t RegisteredList(bool backwards);
    // Neighbour kinds.
    cIQHNeighbourRegistry* Neighbours() const { return QHGetNeighbourRegistry(); }
    cIQHPersonDescription* Neighbour(int16_t id, int32_t flag) const {
        cIQHNeighbourRegistry* table = Neighbours();
        return table ? table->GetNeighbor(id, flag) : nullptr;
    }
    // Writes the id that follows T; false once the walk has run too long.
    bool Advance() {
        if (++mSteps > kMaxWalkSteps)
            return false;
        cIQHNeighbourRegistry* table = Neighbours();
        Write(table ? table->NextNeighborId(T()) : 0);
        return true;
    }
    cIQHObjectInstance* PersonOf(cIQHPersonDescription* record) const {
        return mObjects ? mObjects->GetFirstObjectOfDefinitionGuid(record->GetRecordId()) : nullptr;
    }
    int32_t NextNeighbour();
    int32_t NeighbourOfDefinition();
    int32_t NeighbourOfFamily();
    cIQHRelationshipStore* RelationsOfTemp0(cIQHPersonDescription** self);
    int32_t RelationWalk(int32_t kind);
    int32_t StoredGuidObject(bool person);
    int32_t NextDefinition();
    int32_t KnownObjects();
    cIQHFamilyLinkRecord* LinksOfTemp0();
    bool LinkPresent(bool has, int16_t id) const { return has && Neighbour(id, 0) != nullptr; }
    int32_t ParentLinks();
    int32_t LinkList(bool listB);
    int32_t PartnerLink();
    int32_t NearbyObjects();
    int32_t BindingEntries();

    cQHObjectInstance& mMe;
    cQHTreeStackFrame* mFrame;
    const uint8_t* mOperand;
    uint8_t mFlags;
    cQHShortVarRef mTarget;
    bool mWhere = false;
    int16_t mLabel = -1;
    int16_t mWhereValue = 0;
    cIQHObjectManager* mObjects = nullptr;
    int32_t mSteps = 0;
};

int32_t cSearch::ListKind(int32_t kind) {
    const QHObjectRunList* list = mObjects ? mObjects->GetRunList() : nullptr;
    if (!list)
        return kPrimitiveFalse;
    // Continue behind the target's own place; a target that is not in the
    // list starts the walk from the front.
    QHObjectRunList::const_iterator it = list->begin();
    QHObjectRunList::const_iterator at;
    const int16_t target = T();
    if (target != 0 && mObjects->FindInRunList(target, &at))
        it = std::next(at);
    // Read once, and only by the kinds that compare with them.
    const int16_t param0 = kind == 6 ? mFrame->GetParam(0) : static_cast<int16_t>(0);
    const int16_t temp0 = kind == 12 || kind == 25 || kind == 37 ? mMe.GetTemp(0) : static_cast<int16_t>(0);
    for (; it != list->end(); ++it) {
        cIQHObjectInstance* o = *it;
        if (!o)
            continue;
        bool wanted = true;
        switch (kind) {
        case 2: wanted = o->GetObjectKind() != 2; break;
        case 6: wanted = o->GetObjectData(59) == param0; break;
        case 12: wanted = o->GetObjectData(59) == temp0; break;
        case 25: wanted = o->GetRoom() == temp0; break;
        case 27: wanted = o->GetObjectData(76) != 0 || o->GetObjectData(77) != 0; break;
        case 33: wanted = DefinitionField(o->GetObjectDefinition(), 28) != 0; break;
        case 37: wanted = DefinitionField(o->GetObjectDefinition(), 47) == temp0; break;
        default: break;
        }
        if (wanted && Passes(o)) {
            Write(o->GetObjectId());
            return kPrimitiveTrue;
        }
    }
    return kPrimitiveFalse;
}

int32_t cSearch::VectorKind(const std::vector<cIQHObjectInstance*>* objects, bool filtered) {
    int16_t result = 0;
    if (objects) {
        auto it = objects->begin();
        bool start = T() == 0;
        if (!start) {
            for (; it != objects->end(); ++it)
                if (*it && (*it)->GetObjectId() == T()) {
                    ++it;
                    start = true;
                    break;
                }
        }
        for (; start && it != objects->end(); ++it) {
            cIQHObjectInstance* o = *it;
            if (o && (filtered ? Passes(o) : !IsGone(o))) {
                result = o->GetObjectId();
                break;
            }
        }
    }
    Write(result);
    return Done();
}

int32_t cSearch::PersonKind() {
    std::vector<cIQHObjectInstance*> persons;
    if (const QHPersonList* list = mObjects ? mObjects->GetPersons() : nullptr)
        for (cIQHPersonData* person : *list)
            persons.push_back(person ? person->GetPerson() : nullptr);
    return VectorKind(&persons, true);
}

int32_t cSearch::MultiTileLead() {
    cIQHObjectInstance* o = Raw(T());
    if (!o || !o->IsDefinitionFlag10() || (IsGone(o) && !o->SameGroup(&mMe))) {
        Write(0);
        return kPrimitiveFalse;
    }
    cIQHMultiTilePartList* parts = nullptr;
    if (!o->QueryInterface(kJBIID_cIQHMultiTilePartList, reinterpret_cast<void**>(&parts)) || !parts) {
        Write(0);
        return kPrimitiveFalse;
    }
    cJBRefPtr<cIQHMultiTilePartList> held = cJBRefPtr<cIQHMultiTilePartList>::Adopt(parts);
    cIQHMultiTilePartList* lead = parts->GetLead() ? parts->GetLead() : parts;
    cIQHObjectInstance* owner = lead->GetPart();
    Write(owner ? owner->GetObjectId() : 0);
    return kPrimitiveTrue;
}

int32_t cSearch::SameTile() {
    if (T() == 0)
        return kPrimitiveFalse;
    cIQHObjectInstance* target = Raw(T());
    if (!target || !target->IsInWorld() || IsGone(target) || !PassesFlags(target))
        return kPrimitiveFalse;
    Check(!(target->GetObjectData(kQHDataObjectFlags3) & 0x2000), kNoObjectReference);
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return kPrimitiveFalse;
    uint32_t tile = 0;
    target->GetTileLocation(&tile);
    std::vector<cIQHObjectInstance*> here;
    world->GetObjectsOnTile(tile, here);
    const auto n = here.size();
    std::size_t at = 0;
    while (at < n && here[at] != target)
        ++at;
    if (at == n)
        return kPrimitiveFalse;
    // One full cycle of the tile's list at most.
    for (std::size_t step = 1; step <= n; ++step) {
        cIQHObjectInstance* o = here[(at + step) % n];
        if (o == target)
            break;
        uint32_t own = 0;
        if (o && !IsGone(o) && PassesFlags(o) && (o->GetTileLocation(&own), own == tile)) {
            Write(o->GetObjectId());
            return kPrimitiveTrue;
        }
    }
    Write(target->GetObjectId());
    return kPrimitiveTrue;
}

cIQHObjectInstance* cSearch::Centre() {
    const uint8_t local = mOperand[6];
    Check(local < mFrame->GetLocalCount(), kBadParam);
    cIQHObjectInstance* centre = Raw(mFrame->GetLocal(local));
    Check(centre != nullptr, kNoObjectForTemp);
    Check(!IsGone(centre), kNoObjectReference);
    return centre;
}

// Tile offsets in bytes of the packed tile: y in bits 0-7, x in 8-15.
struct sOffset {
    int32_t dy;
    int32_t dx;
};

sOffset OffsetBetween(uint32_t tile, uint32_t centre) {
    return {static_cast<int8_t>(static_cast<uint8_t>(tile) - static_cast<uint8_t>(centre)),
            static_cast<int8_t>(static_cast<uint8_t>(tile >> 8) - static_cast<uint8_t>(centre >> 8))};
}

uint32_t TileAt(uint32_t centre, sOffset d) {
    const uint32_t y = (centre + static_cast<uint32_t>(d.dy)) & 0xFF;
    const uint32_t x = ((centre >> 8) + static_cast<uint32_t>(d.dx)) & 0xFF;
    return (centre & 0xFF0000) | (x << 8) | y;
}

int32_t cSearch::FourTiles() {
    cIQHObjectInstance* centre = Centre();
    uint32_t centreTile = 0;
    centre->GetTileLocation(&centreTile);
    sOffset d{1, 0};
    bool step = false;
    if (cIQHObjectInstance* target = Raw(T())) {
        uint32_t tile = 0;
        target->GetTileLocation(&tile);
        d = OffsetBetween(tile, centreTile);
        step = true;
    }
    cIQHLotWorld* world = QHGetLotWorld();
    for (int32_t guard = 0; guard < 5; ++guard) {
        if (step) {
            if (d.dy > 0)
                d = {0, 1};
            else if (d.dy < 0)
                d = {0, -1};
            else if (d.dx > 0)
                d = {-1, 0};
            else
                return kPrimitiveFalse;
        }
        step = true;
        const uint32_t tile = TileAt(centreTile, d);
        if (!world || !world->IsValidTile(tile))
            continue;
        cIQHObjectInstance* o = world->GetObjectOnTileSlotFromTop(tile, 0);
        if (!o || o->GetRoom() != centre->GetRoom())
            continue;
        Write(o->GetObjectId());
        return kPrimitiveTrue;
    }
    return kPrimitiveFalse;
}

int32_t cSearch::AroundCentre() {
    static constexpr sOffset kOrder[9] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {0, 0}};
    cIQHObjectInstance* centre = Centre();
    uint32_t centreTile = 0;
    centre->GetTileLocation(&centreTile);
    cIQHLotWorld* world = QHGetLotWorld();
    // The first entry after from on the tile that is neither the centre nor
    // being removed.
    auto after = [&](uint32_t tile, cIQHObjectInstance* from) -> cIQHObjectInstance* {
        std::vector<cIQHObjectInstance*> here;
        if (world)
            world->GetObjectsOnTile(tile, here);
        auto it = std::find(here.begin(), here.end(), from);
        if (it == here.end())
            return nullptr;
        for (++it; it != here.end(); ++it)
            if (*it && *it != centre && !IsGone(*it))
                return *it;
        return nullptr;
    };
    int32_t next = 0;
    if (cIQHObjectInstance* target = Raw(T())) {
        uint32_t tile = 0;
        target->GetTileLocation(&tile);
        if (world && world->IsValidTile(tile))
            if (cIQHObjectInstance* o = after(tile, target)) {
                Write(o->GetObjectId());
                return kPrimitiveTrue;
            }
        const sOffset d = OffsetBetween(tile, centreTile);
        int32_t at = 0;
        while (at < 9 && (kOrder[at].dy != d.dy || kOrder[at].dx != d.dx))
            ++at;
        if (at >= 8)
            return kPrimitiveFalse;
        next = at + 1;
    }
    for (; next < 9; ++next) {
        const uint32_t tile = TileAt(centreTile, kOrder[next]);
        if (!world || !world->IsValidTile(tile))
            continue;
        cIQHObjectInstance* o = world->GetObjectOnTileSlot(tile, 0);
        if (!o || o->GetRoom() != centre->GetRoom())
            continue;
        if (o == centre) {
            o = after(tile, centre);
            if (!o)
                continue;
        }
        Write(o->GetObjectId());
        return kPrimitiveTrue;
    }
    return kPrimitiveFalse;
}

int32_t cSearch::RegisteredList(bool backwards) {
    cIQHObjectInstance* owner = Raw(mMe.GetTemp(0));
    if (!owner || IsGone(owner)) {
        Write(0);
        return kPrimitiveFalse;
    }
    const int32_t key = owner->GetCustomValue();
    QHObjectGroup* group = key >= 0 && mObjects ? mObjects->GetGroup(key) : nullptr;
    if (!group || group->empty())
        return kPrimitiveFalse;
    std::vector<int16_t> ids(group->begin(), group->end());
    if (backwards)
        std::reverse(ids.begin(), ids.end());
    auto it = ids.begin();
    if (T() != 0) {
        it = std::find(ids.begin(), ids.end(), T());
        if (it == ids.end())
            return kPrimitiveTrue;
        Write(0);
        ++it;
    }
    for (; it != ids.end(); ++it) {
        cIQHObjectInstance* o = Raw(*it);
        if (o && !IsGone(o)) {
            Write(*it);
            return kPrimitiveTrue;
        }
    }
    return Done();
}

int32_t cSearch::NextNeighbour() {
    if (!Advance())
        return kPrimitiveFalse;
    while (T() != 0) {
        cIQHPersonDescription* record = Neighbour(T(), 1);
        cIQHObjectInstance* person = record ? PersonOf(record) : nullptr;
        if (!person || Passes(person))
            break;
        if (!Advance())
            return kPrimitiveFalse;
    }
    return Done();
}

int32_t cSearch::NeighbourOfDefinition() {
    if (!Advance())
        return kPrimitiveFalse;
    const uint32_t guid = Guid32(mOperand, 0);
    cIQHObjectType* wanted = DefinitionByGuid(guid);
    if (!wanted)
        return kPrimitiveFalse;
    const bool byTemplate = DefinitionField(wanted, kQHFieldObjectType) == 16;
    while (T() != 0) {
        if (cIQHPersonDescription* record = Neighbour(T(), 1)) {
            cIQHObjectType* own = DefinitionByGuid(record->GetRecordId());
            const uint32_t compared =
                byTemplate ? static_cast<uint32_t>(DefinitionField(own, kQHFieldTemplateGuid)) : record->GetRecordId();
            if (compared == guid)
                return kPrimitiveTrue;
        }
        if (!Advance())
            return kPrimitiveFalse;
    }
    return kPrimitiveFalse;
}

int32_t cSearch::NeighbourOfFamily() {
    if (!Advance())
        return kPrimitiveFalse;
    const int16_t family = mMe.GetTemp(0);
    while (T() != 0) {
        cIQHPersonDescription* record = Neighbour(T(), 1);
        if (record && record->GetData(61) == family) {
            cIQHObjectInstance* person = PersonOf(record);
            if (!person || Passes(person))
                break;
        }
        if (!Advance())
            return kPrimitiveFalse;
    }
    return Done();
}

cIQHRelationshipStore* cSearch::RelationsOfTemp0(cIQHPersonDescription** self) {
    cIQHPersonDescription* n = Neighbour(mMe.GetTemp(0), 1);
    Check(n != nullptr, kNoNeighbourForTemp);
    cIQHPersonDescription* own = Neighbour(n->GetId(), 1);
    cIQHRelationshipStore* store = own ? own->GetRelationshipStore() : nullptr;
    Check(store != nullptr, kNoRelationships);
    if (self)
        *self = n;
    return store;
}

// Kinds 28, 35, 36 and 39: neighbours the relations of the neighbour in
// temp 0 single out.
int32_t cSearch::RelationWalk(int32_t kind) {
    cIQHPersonDescription* self = nullptr;
    cIQHRelationshipStore* m = RelationsOfTemp0(&self);
    const int16_t bound = mMe.GetTemp(1);
    auto entry = [m](int16_t id, int32_t k) { return static_cast<int16_t>(m->GetArrayValue(id, k)); };
    if (!Advance())
        return kPrimitiveFalse;
    while (T() != 0) {
        const int16_t t = T();
        cIQHPersonDescription* record = Neighbour(t, 1);
        if (kind == 39) {
            if (!record)
                break;
            if (t != self->GetId() && entry(t, 1) >= 0) {
                cIQHObjectInstance* person = PersonOf(record);
                if (!person || Passes(person))
                    break;
            }
        } else if (record) {
            const bool has = m->GetArraySize(t) > 0;
            if ((kind == 28 && entry(t, 3) != 0) || (kind == 35 && has && entry(t, 0) > bound) ||
                (kind == 36 && (entry(t, 1) & bound) != 0))
                return kPrimitiveTrue;
        }
        if (!Advance())
            return kPrimitiveFalse;
    }
    return kind == 39 ? Done() : kPrimitiveFalse;
}

// Kinds 14 and 15: the object of the definition whose GUID a person keeps
// in person data 90 (high) and 89 (low).
int32_t cSearch::StoredGuidObject(bool person) {
    uint32_t guid = 0;
    if (person) {
        cIQHObjectInstance* o = Raw(T());
        cIQHPersonData* data = nullptr;
        Check(o && o->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) && data, kNotAPerson);
        cJBRefPtr<cIQHPersonData> held = cJBRefPtr<cIQHPersonData>::Adopt(data);
        Check(!IsGone(o), kNoObjectReference);
        guid = GuidFromWords(data->GetPersonData(90), data->GetPersonData(89));
    } else {
        cIQHPersonDescription* record = Neighbour(T(), 1);
        Check(record != nullptr, kNoNeighbour);
        guid = GuidFromWords(record->GetData(90), record->GetData(89));
    }
    cIQHObjectType* type = DefinitionByGuid(guid);
    if (!type)
        return kPrimitiveFalse;
    int16_t result = 0;
    if (person) {
        cIQHObjectInstance* first = mObjects ? mObjects->GetFirstObjectOfDefinitionGuid(guid) : nullptr;
        result = first ? first->GetObjectId() : 0;
    } else if (std::vector<cIQHObjectInstance*>* all = mObjects ? mObjects->GetObjectsOfDefinition(type) : nullptr) {
        for (cIQHObjectInstance* o : *all)
            if (o && !IsGone(o)) {
                result = o->GetObjectId();
                break;
            }
    }
    Write(result);
    return kPrimitiveTrue;
}

int32_t cSearch::NextDefinition() {
    cIQHObjectFolder* registry = Registry();
    if (!registry)
        return kPrimitiveFalse;
    const int16_t temp0 = mMe.GetTemp(0);
    const int16_t temp1 = mMe.GetTemp(1);
    const int32_t count = registry->GetCount();
    for (int32_t index = T() < 1 ? 0 : T(); index < count; ++index) {
        cIQHObjectType* type = registry->GetAt(index);
        cIQHObjectDefinition* data = type ? type->GetDefinition() : nullptr;
        if (!data)
            continue;
        if (temp0 >= 0 && (data->GetFieldValue(75) != temp0 || (temp1 >= 0 && data->GetFieldValue(76) != temp1)))
            continue;
        Write(index + 1);
        const uint32_t guid = type->Field202();
        mMe.SetTemp(2, static_cast<int16_t>(guid & 0xFFFF));
        mMe.SetTemp(3, static_cast<int16_t>(guid >> 16));
        return kPrimitiveTrue;
    }
    return kPrimitiveFalse;
}

// The octant of an angle: wrapped into [-pi, pi), then floor(0.5 - a / (pi / 4)).
int16_t AngleToOctant(float angle) {
    constexpr float kPi = 3.14159265f;
    if (!std::isfinite(angle))
        return 0;
    angle = std::fmod(angle + kPi, 2.0f * kPi);
    if (angle < 0.0f)
        angle += 2.0f * kPi;
    angle -= kPi;
    return static_cast<int16_t>(std::floor(0.5f - angle / (kPi / 4.0f)));
}

cJBRefPtr<cIQHPersonAutonomy> PersonWalksOf(cIQHObjectInstance* object) {
    cIQHPersonAutonomy* person = nullptr;
    if (object)
        object->QueryInterface(kJBIID_cIQHPersonAutonomy, reinterpret_cast<void**>(&person));
    return cJBRefPtr<cIQHPersonAutonomy>::Adopt(person);
}

int32_t cSearch::KnownObjects() {
    cIQHObjectInstance* owner = Raw(mMe.GetTemp(0));
    Check(owner != nullptr, kNoObjectReference);
    cJBRefPtr<cIQHPersonAutonomy> person = PersonWalksOf(owner);
    Check(person.Get() != nullptr, kNotAPerson);
    float distance = 0.0f;
    float angle = 0.0f;
    auto ask = [&] {
        int16_t cell = T();
        const bool more = person->GetNextClosePerson(&cell, &distance, &angle);
        Write(cell);
        return more;
    };
    if (!ask())
        return kPrimitiveFalse;
    // A walk that never ends would be a cyclic set; it ends like a neighbour walk.
    for (int32_t steps = 0; T() != 0; ++steps) {
        cIQHObjectInstance* o = Raw(T());
        if (!o || steps >= kMaxWalkSteps)
            return kPrimitiveFalse;
        if (Passes(o))
            break;
        if (!ask())
            return kPrimitiveFalse;
    }
    mMe.SetTemp(4, Truncated16(distance));
    mMe.SetTemp(5, AngleToOctant(angle));
    return kPrimitiveTrue;
}

int32_t cSearch::NearbyObjects() {
    cJBRefPtr<cIQHPersonAutonomy> person = PersonWalksOf(&mMe);
    Check(person.Get() != nullptr, kNotAPerson);
    const int16_t radius = mMe.GetTemp(0);
    auto ask = [&] {
        int16_t cell = T();
        const bool more = person->NextNearbyObject(&cell, radius);
        Write(cell);
        return more;
    };
    if (!ask())
        return kPrimitiveFalse;
    for (int32_t steps = 0; T() != 0; ++steps) {
        cIQHObjectInstance* o = Raw(T());
        if (!o || steps >= kMaxWalkSteps)
            return kPrimitiveFalse;
        if (Passes(o))
            return kPrimitiveTrue;
        if (!ask())
            return kPrimitiveFalse;
    }
    return kPrimitiveTrue;
}

cIQHFamilyLinkRecord* cSearch::LinksOfTemp0() {
    cIQHPersonDescription* n = Neighbour(mMe.GetTemp(0), 1);
    Check(n != nullptr, kNoNeighbourForTemp);
    cIQHFamilyTreeService* tree = QHGetFamilyTreeService();
    return tree ? tree->GetLinkRecord(n->GetId()) : nullptr;
}

// Kind 21: link 0, then link 1, then 0.
int32_t cSearch::ParentLinks() {
    cIQHFamilyLinkRecord* links = LinksOfTemp0();
    if (!links)
        return kPrimitiveFalse;
    int16_t x0 = 0;
    int16_t x1 = 0;
    const bool read0 = links->GetLink(0, &x0);
    const bool read1 = links->GetLink(1, &x1);
    const bool has0 = LinkPresent(read0, x0);
    const bool has1 = LinkPresent(read1, x1);
    if (T() == x0) {
        Write(x1);
        return has1 ? kPrimitiveTrue : kPrimitiveFalse;
    }
    if (T() != 0 && T() == x1) {
        Write(0);
        return kPrimitiveFalse;
    }
    Write(x0);
    return has0 ? kPrimitiveTrue : kPrimitiveFalse;
}

// Kinds 22 and 23: the next neighbour of list A or B after T.
int32_t cSearch::LinkList(bool listB) {
    cIQHFamilyLinkRecord* links = LinksOfTemp0();
    std::vector<int16_t> ids;
    if (!links || !(listB ? links->GetListB(ids) : links->GetListA(ids))) {
        Write(0);
        return kPrimitiveFalse;
    }
    std::size_t from = 0;
    for (std::size_t p = 0; p < ids.size(); ++p)
        if (ids[p] == T() && Neighbour(ids[p], 0)) {
            from = p + 1;
            break;
        }
    for (std::size_t p = from; p < ids.size(); ++p)
        if (Neighbour(ids[p], 0)) {
            Write(ids[p]);
            return kPrimitiveTrue;
        }
    Write(0);
    return kPrimitiveFalse;
}

// Kind 31: link 2.
int32_t cSearch::PartnerLink() {
    cIQHFamilyLinkRecord* links = LinksOfTemp0();
    int16_t x2 = 0;
    if (!links || !links->GetLink(2, &x2) || !LinkPresent(true, x2))
        return kPrimitiveFalse;
    Write(x2);
    return kPrimitiveTrue;
}

// Kind 32: the entries of an object's binding (the relationship store it
// keeps) in their order, up to the first whose type is above 1 and whose
// property 1 reaches temp 1. An entry is an array of the store: its type is
// value 0, its property 1 value 1.
int32_t cSearch::BindingEntries() {
    cIQHObjectInstance* o = Raw(mMe.GetTemp(0));
    if (!o)
        return kPrimitiveFalse;
    Check(!IsGone(o), kNoObjectReference);
    cIJBUnknown* binding = o->GetSceneBinding2();
    cJBRefPtr<cIQHRelationshipStore> store;
    if (!binding || !binding->QueryInterface(kJBIID_cIQHRelationshipStore, store.ReceiveInto()) || !store)
        return kPrimitiveFalse;
    Write(T() > 0 ? store->NextArrayId(T()) : store->FirstArrayId());
    const auto bound = static_cast<uint32_t>(static_cast<int32_t>(mMe.GetTemp(1)));
    for (int32_t steps = 0; T() != -1; ++steps) {
        if (steps >= kMaxWalkSteps)
            return kPrimitiveFalse;
        const auto type = static_cast<uint32_t>(store->GetArrayValue(T(), 0));
        const auto property = static_cast<uint32_t>(store->GetArrayValue(T(), 1));
        if (type > 1 && property >= bound)
            break;
        Write(store->NextArrayId(T()));
    }
    return T() != -1 ? kPrimitiveTrue : kPrimitiveFalse;
}

int32_t cSearch::Run(int32_t kind) {
    Check(kind < 40, kBadSearchKind);
    switch (kind) {
    case 0:
    case 2:
    case 6:
    case 12:
    case 25:
    case 27:
    case 33:
    case 37: return ListKind(kind);
    case 1: return PersonKind();
    case 4:
    case 18: {
        const uint32_t guid = kind == 4 ? Guid32(mOperand, 0) : GuidFromWords(mMe.GetTemp(1), mMe.GetTemp(0));
        cIQHObjectType* type = DefinitionByGuid(guid);
        if (!type)
            return kPrimitiveFalse;
        return VectorKind(mObjects ? mObjects->GetObjectsOfDefinition(type) : nullptr, true);
    }
    case 16: return VectorKind(mObjects ? mObjects->GetType13And18Objects() : nullptr, false);
    case 3: return MultiTileLead();
    case 8: return SameTile();
    case 9: return FourTiles();
    case 34: return AroundCentre();
    case 10: return kPrimitiveFalse;
    case 19: return RegisteredList(false);
    case 20: return RegisteredList(true);
    case 26:
    case 30: {
        cIQHObjectInstance* o = Raw(mFrame->GetStackObjectId());
        const bool ok = o && !IsGone(o) && (kind == 26 || IsPerson(o));
        return ok ? kPrimitiveTrue : kPrimitiveFalse;
    }
    case 5: return NextNeighbour();
    case 7: return NeighbourOfDefinition();
    case 14: return StoredGuidObject(true);
    case 15: return StoredGuidObject(false);
    case 17: return NeighbourOfFamily();
    case 28:
    case 35:
    case 36:
    case 39: return RelationWalk(kind);
    case 29: return Neighbour(mFrame->GetStackObjectId(), 0) ? kPrimitiveTrue : kPrimitiveFalse;
    case 38: return NextDefinition();
    case 13: return KnownObjects();
    case 21: return ParentLinks();
    case 22: return LinkList(false);
    case 23: return LinkList(true);
    case 31: return PartnerLink();
    case 11: {
        cIQHLotTable* lots = QHGetLotTable();
        Write(lots ? lots->NextLotId(T()) : 0);
        return Done();
    }
    case 24: return NearbyObjects();
    case 32: return BindingEntries();
    default: return kPrimitiveFalse;
    }
}

}  // namespace

int32_t cQHPrimitives::SetToNext(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    cSearch search(me, frame, operand);
    return search.Run(operand[4] & 0x7F);
}
