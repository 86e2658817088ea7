// The scene hooks: the object tells its components of every turn, move and
// containment change, and asks them what only the model knows. Each hook
// walks a snapshot of the component list, so a component may attach or
// detach components while it is told something.
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneComponents.h"
#include "simulator/behaviour/h/QHVMServices.h"

namespace {

// Calls f on each component answering I, in list order, until f answers
// true. True when one did.
template <class I, class F>
bool EachAnswering(cQHComponentList& list, uint32_t iid, F&& f) {
    std::vector<cIQHObjectComponent*> snapshot;
    list.CopyAggregates(snapshot);
    bool done = false;
    for (cIQHObjectComponent* component : snapshot) {
        if (!done) {
            cJBRefPtr<I> answer;
            if (component->QueryInterface(iid, answer.ReceiveInto()) && answer)
                done = f(answer.Get());
        }
        component->Release();
    }
    return done;
}

template <class F>
void Notify(cQHComponentList& list, F&& f) {
    EachAnswering<cIQHSceneNotifications>(list, kJBIID_cIQHSceneNotifications,
                                          [&](cIQHSceneNotifications* n) {
                                              f(n);
                                              return false;
                                          });
}

// The first component answering the query interface.
template <class F>
bool AskFirst(cQHComponentList& list, F&& f) {
    return EachAnswering<cIQHSceneQueries>(list, kJBIID_cIQHSceneQueries, [&](cIQHSceneQueries* q) {
        f(q);
        return true;
    });
}

}  // namespace

void cQHObjectInstance::FaceDirection(int32_t rotationIndex, int32_t argument) {
    Notify(mComponents, [&](cIQHSceneNotifications* n) { n->FaceDirection(rotationIndex, argument); });
}

void cQHObjectInstance::PlaceAtPosition(const cJBVector3& position, float value, bool flag) {
    Notify(mComponents, [&](cIQHSceneNotifications* n) { n->PlaceAtPosition(position, value, flag); });
}

void cQHObjectInstance::AttachToSlot(cIQHObjectInstance* container, int32_t slot, uint32_t flags) {
    Notify(mComponents, [&](cIQHSceneNotifications* n) { n->AttachToSlot(container, slot, flags); });
}

void cQHObjectInstance::DetachFromWorld() {
    Notify(mComponents, [](cIQHSceneNotifications* n) { n->DetachFromWorld(); });
}

void cQHObjectInstance::OnSceneRoomChanged() {
    Notify(mComponents, [](cIQHSceneNotifications* n) { n->OnSceneRoomChanged(); });
}

bool cQHObjectInstance::GetSceneFacing(int32_t* rotationIndex) {
    bool answer = false;
    AskFirst(mComponents, [&](cIQHSceneQueries* q) { answer = q->GetSceneFacing(rotationIndex); });
    return answer;
}

cJBVector3& cQHObjectInstance::GetBonePosition(cJBVector3& out, const cIJBString& boneName, float distance) {
    out = {0.0f, 0.0f, 0.0f};
    AskFirst(mComponents, [&](cIQHSceneQueries* q) { q->GetBonePosition(out, boneName, distance); });
    return out;
}

int32_t cQHObjectInstance::GetBoneFacing(const cIJBString& boneName) {
    int32_t facing = 2;
    AskFirst(mComponents, [&](cIQHSceneQueries* q) { facing = q->GetBoneFacing(boneName); });
    return facing;
}

bool cQHObjectInstance::HasPostTransformBone() {
    bool answer = false;
    AskFirst(mComponents, [&](cIQHSceneQueries* q) { answer = q->HasPostTransformBone(); });
    return answer;
}

bool cQHObjectInstance::GetSceneCentre(float* xyz) {
    return EachAnswering<cIQHSceneQueries>(mComponents, kJBIID_cIQHSceneQueries,
                                           [&](cIQHSceneQueries* q) { return q->GetSceneCentre(xyz); });
}

bool cQHObjectInstance::GetSceneFootprint(int32_t selector, JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) {
    bool answer = false;
    AskFirst(mComponents, [&](cIQHSceneQueries* q) { answer = q->GetSceneFootprint(selector, a, b, c, d, e); });
    return answer;
}

bool cQHObjectInstance::GetOwnSceneFootprint(JBWord a, JBWord b, JBWord c, JBWord d, JBWord e) {
    return GetSceneFootprint(mData[kQHDataFootprintSelector], a, b, c, d, e);
}

float cQHObjectInstance::GetSceneValueA(int32_t n) {
    float value = 0.0f;
    EachAnswering<cIQHSceneValues>(mComponents, kJBIID_cIQHSceneValues, [&](cIQHSceneValues* v) {
        value = v->GetSceneValueA(n);
        return true;
    });
    return value;
}

float cQHObjectInstance::GetSceneValueB(int32_t n) {
    float value = 0.0f;
    EachAnswering<cIQHSceneValues>(mComponents, kJBIID_cIQHSceneValues, [&](cIQHSceneValues* v) {
        value = v->GetSceneValueB(n);
        return true;
    });
    return value;
}

cJBVector3& cQHObjectInstance::GetCentre(cJBVector3& out) {
    float xyz[3] = {};
    if (GetSceneCentre(xyz)) {
        out = {xyz[0], xyz[1], xyz[2]};
        return out;
    }
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    GetLocationVector(&x, &y, &level);
    const cJBVector3 location{x, y, static_cast<float>(level)};
    out = location;
    if (cIQHLotWorld* world = QHGetLotWorld())
        world->LocationVectorToWorldPoint(location, out);
    return out;
}
