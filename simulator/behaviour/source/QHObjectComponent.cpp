#include "simulator/behaviour/h/QHObjectComponent.h"

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"

bool cQHComponentList::QueryInterface(uint32_t iid, void** out) {
    if (iid == kJBIID_cQHComponentList)
        return JBAnswerInterface(this, iid, out, {kJBIID_cQHComponentList});
    return mOwner && mOwner->QueryInterface(iid, out);
}

uint32_t cQHComponentList::AddRef() {
    return mOwner ? mOwner->AddRef() : 1;
}

uint32_t cQHComponentList::Release() {
    return mOwner ? mOwner->Release() : 1;
}

template <class F>
void cQHComponentList::ForEach(F&& f) {
    const std::size_t count = mEntries.size();
    if (count == 0)
        return;
    // Almost every object has fewer than eight components: their snapshot
    // stays on the stack.
    cIQHObjectComponent* local[8];
    std::vector<cIQHObjectComponent*> spill;
    cIQHObjectComponent** snapshot = local;
    if (count > 8) {
        spill.resize(count);
        snapshot = spill.data();
    }
    for (std::size_t i = 0; i < count; ++i) {
        snapshot[i] = mEntries[i].component;
        snapshot[i]->AddRef();
    }
    struct Releaser {
        cIQHObjectComponent** items;
        std::size_t count;
        ~Releaser() {
            for (std::size_t i = 0; i < count; ++i)
                items[i]->Release();
        }
    } releaser{snapshot, count};
    for (std::size_t i = 0; i < count; ++i)
        f(snapshot[i]);
}

bool cQHComponentList::AddAggregate(uint32_t id, cIQHObjectComponent* component) {
    if (!component)
        return false;
    for (const Entry& e : mEntries)
        if (e.id == id)
            return false;
    component->AddRef();
    mEntries.push_back({id, component});
    return true;
}

bool cQHComponentList::GetAggregate(uint32_t id, uint32_t iid, void** out) {
    for (const Entry& e : mEntries)
        if (e.id == id)
            return e.component->QueryInterface(iid, out);
    return false;
}

bool cQHComponentList::RemoveAt(std::size_t index) {
    cIQHObjectComponent* component = mEntries[index].component;
    mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(index));
    component->Release();
    return true;
}

bool cQHComponentList::RemoveAggregateByKey(uint32_t id) {
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].id == id)
            return RemoveAt(i);
    return false;
}

bool cQHComponentList::RemoveAggregate(cIQHObjectComponent* component) {
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].component == component)
            return RemoveAt(i);
    return false;
}

bool cQHComponentList::QueryAggregates(uint32_t iid, void** out) {
    for (const Entry& e : mEntries)
        if (e.component->QueryInterface(iid, out))
            return true;
    return false;
}

bool cQHComponentList::VisitAggregates(cIQHComponentVisitor* visitor, JBWord a, JBWord b) {
    if (visitor)
        ForEach([&](cIQHObjectComponent* c) { visitor->Visit(c, a, b); });
    return true;
}

bool cQHComponentList::CopyAggregates(std::vector<cIQHObjectComponent*>& out) {
    out.reserve(out.size() + mEntries.size());
    for (const Entry& e : mEntries) {
        e.component->AddRef();
        out.push_back(e.component);
    }
    return true;
}

void cQHComponentList::RemoveAll() {
    while (!mEntries.empty())
        RemoveAt(mEntries.size() - 1);
}

void cQHComponentList::ResetAggregates() {
    RemoveAll();
    if (cQHTreeStack* stack = mOwner ? mOwner->GetTreeStack() : nullptr)
        stack->Clear();
}

void cQHComponentList::NotifyReady() {
    ForEach([](cIQHObjectComponent* c) { c->NotifyReady(); });
}

void cQHComponentList::NotifyDeleting() {
    ForEach([](cIQHObjectComponent* c) { c->NotifyDeleting(); });
}

uint8_t cQHComponentList::OfferReset(JBWord flag) {
    uint8_t taken = 0;
    ForEach([&](cIQHObjectComponent* c) { taken |= c->OfferReset(flag); });
    return taken;
}

uint8_t cQHComponentList::Notification4(JBWord argument) {
    uint8_t answer = 0;
    ForEach([&](cIQHObjectComponent* c) { answer |= c->Notification4(argument); });
    return answer;
}

void cQHComponentList::NotifyReset() {
    ForEach([](cIQHObjectComponent* c) { c->NotifyReset(); });
}

void cQHComponentList::NotifyResetDone() {
    ForEach([](cIQHObjectComponent* c) { c->NotifyResetDone(); });
}

void cQHComponentList::NotifyPrimitiveNotice() {
    ForEach([](cIQHObjectComponent* c) { c->NotifyPrimitiveNotice(); });
}

void cQHComponentList::Notification8(JBWord argument) {
    ForEach([&](cIQHObjectComponent* c) { c->Notification8(argument); });
}

void cQHComponentList::Notification10(JBWord argument) {
    ForEach([&](cIQHObjectComponent* c) { c->Notification10(argument); });
}

void cQHComponentList::TickWhileAsleep() {
    ForEach([](cIQHObjectComponent* c) { c->TickWhileAsleep(); });
}

uint8_t cQHComponentList::OfferPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) {
    uint8_t handled = 0;
    ForEach([&](cIQHObjectComponent* c) { handled |= c->OfferPrimitive(frame, node, result); });
    return handled;
}

void cQHComponentList::AfterPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) {
    ForEach([&](cIQHObjectComponent* c) { c->AfterPrimitive(frame, node); });
}

void cQHComponentList::Notification13() {
    ForEach([](cIQHObjectComponent* c) { c->Notification13(); });
}

void cQHComponentList::NotifyStoreLoaded(JBWord context) {
    ForEach([&](cIQHObjectComponent* c) { c->NotifyStoreLoaded(context); });
}

void cQHComponentList::NotifyStoreSaved(JBWord context) {
    ForEach([&](cIQHObjectComponent* c) { c->NotifyStoreSaved(context); });
}
