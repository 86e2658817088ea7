#pragma once
// Components attached to an object at run time under a 32-bit id (the
// router, the scene object): the object keeps them in attachment order,
// answers interface queries on their behalf and passes a fixed set of
// notifications to each of them.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;
class cIQHTreeNode;
class cQHTreeStackFrame;

constexpr uint32_t kJBIID_cIQHObjectComponent = 0x7A365015;

// A component as its object calls it. Every notification goes to every
// component in list order, even after one has answered true.
class cIQHObjectComponent : public cIJBUnknown {
public:
    virtual void Unused1() = 0;
    virtual void Unused2() = 0;
    // The object is initialised and ready.
    virtual void NotifyReady() = 0;
    // The object is about to be deleted.
    virtual void NotifyDeleting() = 0;
    // True takes the object's reset over.
    virtual uint8_t OfferReset(JBWord flag) = 0;
    virtual uint8_t Notification4(JBWord argument) = 0;
    virtual void NotifyReset() = 0;
    virtual void NotifyResetDone() = 0;
    // A primitive of the object's own dispatch ran.
    virtual void NotifyPrimitiveNotice() = 0;
    virtual void Notification8(JBWord argument) = 0;
    // The object sleeps and its component tick flag is set.
    virtual void TickWhileAsleep() = 0;
    virtual void Notification10(JBWord argument) = 0;
    // True when the component executed the node; it may write the result.
    virtual uint8_t OfferPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result) = 0;
    virtual void AfterPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node) = 0;
    virtual void Notification13() = 0;
    virtual void NotifyStoreLoaded(JBWord context) = 0;
    virtual void NotifyStoreSaved(JBWord context) = 0;

protected:
    ~cIQHObjectComponent() = default;
};

class cIQHComponentVisitor {
public:
    virtual void Visit(cIQHObjectComponent* component, JBWord a, JBWord b) = 0;

protected:
    ~cIQHComponentVisitor() = default;
};

// The object's list of (id, component) pairs, each component held once. It
// lives inside its object: its counting and queries are the object's.
class cQHComponentList final : public cIJBUnknown {
public:
    explicit cQHComponentList(cIQHObjectInstance* owner) : mOwner(owner) {}
    ~cQHComponentList() { RemoveAll(); }
    cQHComponentList(const cQHComponentList&) = delete;
    cQHComponentList& operator=(const cQHComponentList&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // False when a pair with the id exists.
    bool AddAggregate(uint32_t id, cIQHObjectComponent* component);
    bool GetAggregate(uint32_t id, uint32_t iid, void** out);
    bool RemoveAggregateByKey(uint32_t id);
    bool RemoveAggregate(cIQHObjectComponent* component);
    // The first component that answers iid.
    bool QueryAggregates(uint32_t iid, void** out);
    bool VisitAggregates(cIQHComponentVisitor* visitor, JBWord a, JBWord b);
    // Appends each component, with a reference, in list order.
    bool CopyAggregates(std::vector<cIQHObjectComponent*>& out);
    // Removes every pair, then clears the object's tree stack.
    void ResetAggregates();
    void RemoveAll();
    std::size_t Count() const { return mEntries.size(); }

    // The notifications, to every component in list order; the offers
    // answer the OR of the components' answers (0 for an empty list).
    void NotifyReady();
    void NotifyDeleting();
    uint8_t OfferReset(JBWord flag);
    uint8_t Notification4(JBWord argument);
    void NotifyReset();
    void NotifyResetDone();
    void NotifyPrimitiveNotice();
    void Notification8(JBWord argument);
    void TickWhileAsleep();
    void Notification10(JBWord argument);
    uint8_t OfferPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node, int32_t* result);
    void AfterPrimitive(cQHTreeStackFrame* frame, cIQHTreeNode* node);
    void Notification13();
    void NotifyStoreLoaded(JBWord context);
    void NotifyStoreSaved(JBWord context);

private:
    struct Entry {
        uint32_t id;
        cIQHObjectComponent* component;  // held
    };
    bool RemoveAt(std::size_t index);
    // A copy of the list, each held: a component may detach itself (or
    // others) while it is told something.
    template <class F>
    void ForEach(F&& f);

    cIQHObjectInstance* mOwner;
    std::vector<Entry> mEntries;
};
