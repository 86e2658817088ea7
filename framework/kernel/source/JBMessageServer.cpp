#include <atomic>
#include <cstdio>
#include <deque>
#include <list>
#include <map>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"

namespace {

// What the two servers differ in: the message they carry, the receivers'
// interface and the delivery rules.
struct ObjectMessages {
    using Message = cIJBMessage*;
    using Held = cJBRefPtr<cIJBMessage>;
    using Target = cIJBMessageTarget;
    using Queue = cXKMessageQueue;
    // Receivers of id 0 receive every message after those of the exact id.
    static constexpr bool kFanOutToZero = true;
    static constexpr std::size_t kMaxReceivers = ~std::size_t{0};
    // Addressed posts keep their target alive.
    using HeldTarget = cJBRefPtr<cIJBMessageTarget>;

    static uint32_t TypeOf(cIJBMessage* message) { return message ? message->GetType() : 0; }
    static Held Hold(cIJBMessage* message) { return Held(message); }
    static cIJBMessage* Pass(const Held& held) { return held.Get(); }
    static Target* TargetOf(const HeldTarget& target) { return target.Get(); }
    static bool PopFirst(Queue& queue, Held& out) {
        cIJBMessage* message = nullptr;
        if (!queue.PopFirst(&message))
            return false;
        out = Held::Adopt(message);
        return true;
    }
};

struct RecordMessages {
    using Message = const cJBWinMessage&;
    using Held = cJBWinMessage;
    using Target = cIJBWinMessageTarget;
    using Queue = cXKWinMessageQueue;
    static constexpr bool kFanOutToZero = false;
    static constexpr std::size_t kMaxReceivers = kJBWinMessageMaxReceivers;
    // Addressed posts keep a plain pointer: whoever posts to a target cancels
    // before it goes away.
    using HeldTarget = cIJBWinMessageTarget*;

    static uint32_t TypeOf(const cJBWinMessage& record) { return record.kind; }
    static Held Hold(const cJBWinMessage& record) { return record; }
    static const cJBWinMessage& Pass(const Held& held) { return held; }
    static Target* TargetOf(HeldTarget target) { return target; }
    static bool PopFirst(Queue& queue, Held& out) { return queue.PopFirst(out); }
};

// The receiver table, the posted queue and the addressed posts of a server.
//
// Three independent recursive locks guard the subscriptions, the posted
// queue and the addressed posts; no lock is held while a receiver runs. The
// busy count and the pending list catch calls that come back into the table
// on the thread that is changing it (a receiver's destructor, run by a
// Release inside a change, that unsubscribes): those changes are queued and
// applied once the table is consistent again.
template <class Tr>
class MessageServerCore {
public:
    using Target = typename Tr::Target;
    using TargetRef = cJBRefPtr<Target>;

    MessageServerCore() : mPosted(cJBRefPtr<typename Tr::Queue>(new typename Tr::Queue())) {}

    ~MessageServerCore() {
        // Receivers may unsubscribe from their destructors; let them find the
        // table busy and queue the change instead of changing it underfoot.
        ScopedLock lock(mSubscriptionLock);
        ++mBusy;
        std::map<uint32_t, std::vector<TargetRef>> table;
        table.swap(mReceivers);
        table.clear();
        mPending.clear();
        --mBusy;
    }

    bool Send(typename Tr::Message message) {
        std::vector<TargetRef> receivers;
        {
            ScopedLock lock(mSubscriptionLock);
            ++mBusy;
            ApplyPendingDirectly();
            const uint32_t type = Tr::TypeOf(message);
            if (Tr::kFanOutToZero || type != 0)
                Collect(type, receivers);
            if (Tr::kFanOutToZero && type != 0)
                Collect(0, receivers);
            --mBusy;
        }
        for (const TargetRef& receiver : receivers)
            receiver->DoMessage(message);
        // The copies are released here, outside every lock.
        return true;
    }

    bool Post(typename Tr::Message message, bool atFront) {
        ScopedLock lock(mPostLock);
        if (atFront)
            mPosted->PushFront(message);
        else
            mPosted->PushBack(message);
        return true;
    }

    bool Subscribe(Target* receiver, uint32_t id) { return Change(true, receiver, id); }
    bool Unsubscribe(Target* receiver, uint32_t id) { return Change(false, receiver, id); }

    bool PostTo(typename Tr::Message message, Target* target) {
        ScopedLock lock(mTargetLock);
        mAddressed.emplace_back(typename Tr::HeldTarget(target), Tr::Hold(message));
        return true;
    }

    void CancelPostsTo(Target* target) {
        // Released after the lock is left: a last release runs foreign code.
        std::deque<Addressed> removed;
        ScopedLock lock(mTargetLock);
        for (auto it = mAddressed.begin(); it != mAddressed.end();) {
            if (Tr::TargetOf(it->first) == target) {
                removed.push_back(std::move(*it));
                it = mAddressed.erase(it);
            } else {
                ++it;
            }
        }
    }

    bool DeliverPosted() {
        uint64_t limit;
        {
            ScopedLock lock(mPostLock);
            limit = mDelivered + mPosted->GetCount();
        }
        for (;;) {
            typename Tr::Held message;
            {
                ScopedLock lock(mPostLock);
                if (!Tr::PopFirst(*mPosted, message))
                    break;
                ++mDelivered;
            }
            Send(Tr::Pass(message));
            if (!mDrain.load(std::memory_order_relaxed)) {
                ScopedLock lock(mPostLock);
                if (mDelivered >= limit)
                    break;
            }
        }
        DeliverAddressed();
        return true;
    }

    uint32_t GetPostedCount() {
        ScopedLock lock(mPostLock);
        return mPosted->GetCount();
    }

    void SetDrainPosted(bool drain) { mDrain.store(drain, std::memory_order_relaxed); }

private:
    using Addressed = std::pair<typename Tr::HeldTarget, typename Tr::Held>;

    struct Pending {
        bool add;
        TargetRef receiver;
        uint32_t id;
    };

    // With the subscription lock held.
    void Collect(uint32_t id, std::vector<TargetRef>& out) {
        auto it = mReceivers.find(id);
        if (it == mReceivers.end())
            return;
        std::size_t taken = 0;
        for (const TargetRef& receiver : it->second) {
            if (taken++ == Tr::kMaxReceivers) {
                static std::atomic<bool> sReported{false};
                if (!sReported.exchange(true)) {
                    std::fprintf(stderr,
                                 "cJBWinMessageServer::Send: More than %zu receivers of one kind; "
                                 "the rest are skipped.\n",
                                 Tr::kMaxReceivers);
                }
                break;
            }
            out.push_back(receiver);
        }
    }

    // With the subscription lock held and the table busy. Released receivers
    // are dropped only after they are out of the table, so a destructor that
    // calls back finds it consistent (and its change pending).
    void AddToTable(Target* receiver, uint32_t id) {
        std::vector<TargetRef>& list = mReceivers[id];
        for (const TargetRef& r : list)
            if (r.Get() == receiver)
                return;
        list.emplace_back(receiver);
    }

    void RemoveFromTable(Target* receiver, uint32_t id, bool every) {
        auto it = mReceivers.find(id);
        if (it == mReceivers.end())
            return;
        std::vector<TargetRef> removed;
        std::vector<TargetRef>& list = it->second;
        for (auto r = list.begin(); r != list.end();) {
            if (r->Get() == receiver) {
                removed.push_back(std::move(*r));
                r = list.erase(r);
                if (!every)
                    break;
            } else {
                ++r;
            }
        }
        if (list.empty())
            mReceivers.erase(it);
        removed.clear();
    }

    void ApplyPendingDirectly() {
        while (!mPending.empty()) {
            Pending entry = std::move(mPending.front());
            mPending.pop_front();
            if (entry.add)
                AddToTable(entry.receiver.Get(), entry.id);
            else
                RemoveFromTable(entry.receiver.Get(), entry.id, true);
        }
    }

    bool Change(bool add, Target* receiver, uint32_t id) {
        if (!receiver)
            return true;
        ScopedLock lock(mSubscriptionLock);
        if (mBusy != 0) {
            mPending.push_back(Pending{add, TargetRef(receiver), id});
            return true;
        }
        mBusy = 1;
        if (add)
            AddToTable(receiver, id);
        else
            RemoveFromTable(receiver, id, false);
        --mBusy;
        ApplyPending();
        return true;
    }

    // With the subscription lock held.
    void ApplyPending() {
        if (tApplying)
            return;
        tApplying = true;
        while (mBusy == 0 && !mPending.empty()) {
            Pending entry = std::move(mPending.front());
            mPending.pop_front();
            Change(entry.add, entry.receiver.Get(), entry.id);
        }
        tApplying = false;
    }

    void DeliverAddressed() {
        ScopedLock lock(mTargetLock);
        if (mAddressed.empty())
            return;
        if (mBudget <= 0) {
            mBudget = static_cast<int32_t>(mAddressed.size());
            if (mBudget == 0)
                return;
        }
        // A walk delivers the entries present at its start; a tick run from
        // inside a target continues the same walk instead of starting one.
        while (mBudget > 0) {
            --mBudget;
            if (mAddressed.empty()) {
                mBudget = 0;
                break;
            }
            Addressed entry = std::move(mAddressed.front());
            mAddressed.pop_front();
            mTargetLock.Unlock();
            Tr::TargetOf(entry.first)->DoMessage(Tr::Pass(entry.second));
            entry = Addressed();
            mTargetLock.Lock();
        }
        --mBudget;
    }

    cXKCriticalSection mSubscriptionLock;
    cXKCriticalSection mPostLock;
    cXKCriticalSection mTargetLock;
    cJBRefPtr<typename Tr::Queue> mPosted;
    uint64_t mDelivered = 0;
    std::atomic<bool> mDrain{true};
    int32_t mBusy = 0;
    std::list<Pending> mPending;
    std::map<uint32_t, std::vector<TargetRef>> mReceivers;
    int32_t mBudget = 0;
    std::deque<Addressed> mAddressed;

    // Marks that pending changes are being applied, for every server of this
    // kind. Per thread: pending changes come only from the thread that holds
    // a server's subscription lock, and another thread's applying must not
    // make this one skip its own.
    static thread_local bool tApplying;
};

template <class Tr>
thread_local bool MessageServerCore<Tr>::tApplying = false;

// The service life of both servers: ticked while they run.
bool AddToTickList(cIJBSystemService* service) {
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->AddTickService(service);
    return true;
}

bool RemoveFromTickList(cIJBSystemService* service) {
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->RemoveTickService(service);
    return true;
}

class cJBMessageServer final : public cJBSystemService, public cIJBMessageServer {
public:
    cJBMessageServer() : cJBSystemService(kJBSID_MessageServer, kJBMessageServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageServer*>(this), iid, out,
                                 {kJBIID_cIJBMessageServer}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Send(cIJBMessage* message) override { return mCore.Send(message); }
    bool Post(cIJBMessage* message, bool atFront) override {
        return message ? mCore.Post(message, atFront) : true;
    }
    bool Subscribe(cIJBMessageTarget* receiver, uint32_t id) override {
        return mCore.Subscribe(receiver, id);
    }
    bool Unsubscribe(cIJBMessageTarget* receiver, uint32_t id) override {
        return mCore.Unsubscribe(receiver, id);
    }
    bool PostTo(cIJBMessage* message, cIJBMessageTarget* target) override {
        return (message && target) ? mCore.PostTo(message, target) : true;
    }
    void CancelPostsTo(cIJBMessageTarget* target) override { mCore.CancelPostsTo(target); }
    bool DeliverPosted() override { return mCore.DeliverPosted(); }
    uint32_t GetPostedCount() override { return mCore.GetPostedCount(); }
    void SetDrainPosted(bool drain) override { mCore.SetDrainPosted(drain); }
    uint32_t GetRefCount() override { return cJBSystemService::GetRefCount(); }
    bool CreateMessage(uint32_t classId, uint32_t iid, void** out) override {
        return classId == kJBCLSID_cJBMessage && JBCreateMessage(classId, iid, out);
    }

    bool Init() override { return AddToTickList(static_cast<cIJBSystemService*>(this)); }
    bool Shutdown() override { return RemoveFromTickList(static_cast<cIJBSystemService*>(this)); }
    bool OnTick(uint32_t) override { return DeliverPosted(); }
    bool OnIdle(int32_t) override { return true; }

private:
    MessageServerCore<ObjectMessages> mCore;
};

class cJBWinMessageServer final : public cJBSystemService, public cIJBWinMessageServer {
public:
    cJBWinMessageServer() : cJBSystemService(kJBSID_MessageServer2, kJBMessageServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBWinMessageServer*>(this), iid, out,
                                 {kJBIID_cIJBWinMessageServer}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Send(const cJBWinMessage& record) override { return mCore.Send(record); }
    bool Post(const cJBWinMessage& record, bool atFront) override {
        return mCore.Post(record, atFront);
    }
    bool Subscribe(cIJBWinMessageTarget* receiver, uint32_t kind) override {
        return mCore.Subscribe(receiver, kind);
    }
    bool Unsubscribe(cIJBWinMessageTarget* receiver, uint32_t kind) override {
        return mCore.Unsubscribe(receiver, kind);
    }
    bool PostTo(const cJBWinMessage& record, cIJBWinMessageTarget* target) override {
        return target ? mCore.PostTo(record, target) : true;
    }
    void CancelPostsTo(cIJBWinMessageTarget* target) override { mCore.CancelPostsTo(target); }
    bool DeliverPosted() override { return mCore.DeliverPosted(); }
    uint32_t GetPostedCount() override { return mCore.GetPostedCount(); }
    void SetDrainPosted(bool drain) override { mCore.SetDrainPosted(drain); }

    bool Init() override { return AddToTickList(static_cast<cIJBSystemService*>(this)); }
    bool Shutdown() override { return RemoveFromTickList(static_cast<cIJBSystemService*>(this)); }
    bool OnTick(uint32_t) override { return DeliverPosted(); }
    bool OnIdle(int32_t) override { return true; }

private:
    MessageServerCore<RecordMessages> mCore;
};

class cJBMessageQueueRegistry final : public cJBSystemService, public cIJBMessageQueueRegistry {
public:
    cJBMessageQueueRegistry()
        : cJBSystemService(kJBSID_MessageQueueRegistry, kJBMessageServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageQueueRegistry*>(this), iid, out,
                                 {kJBIID_cIJBMessageQueueRegistry}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool GetQueue(uint32_t id, cXKMessageQueue** out) override {
        if (!out)
            return false;
        ScopedLock lock(mLock);
        auto it = mQueues.find(id);
        *out = it != mQueues.end() ? it->second.Get() : nullptr;
        if (!*out)
            return false;
        (*out)->AddRef();
        return true;
    }
    bool AddQueue(uint32_t id, cXKMessageQueue* queue) override {
        if (!queue)
            return false;
        ScopedLock lock(mLock);
        return mQueues.emplace(id, QueueRef(queue)).second;
    }
    // When the id is taken, the new queue's only reference is the one the
    // failed insertion dropped, which deletes it.
    bool CreateQueue(uint32_t id) override { return AddQueue(id, new cXKMessageQueue()); }
    bool RemoveQueueObject(cXKMessageQueue* queue) override {
        QueueRef removed;
        ScopedLock lock(mLock);
        for (auto it = mQueues.begin(); it != mQueues.end(); ++it) {
            if (it->second.Get() == queue) {
                removed = std::move(it->second);
                mQueues.erase(it);
                return true;
            }
        }
        return false;
    }
    bool RemoveQueue(uint32_t id) override {
        QueueRef removed;
        ScopedLock lock(mLock);
        auto it = mQueues.find(id);
        if (it == mQueues.end())
            return false;
        removed = std::move(it->second);
        mQueues.erase(it);
        return true;
    }
    bool RemoveAll() override {
        std::map<uint32_t, QueueRef> removed;
        ScopedLock lock(mLock);
        removed.swap(mQueues);
        return true;
    }
    uint32_t GetQueueCount() override {
        ScopedLock lock(mLock);
        return static_cast<uint32_t>(mQueues.size());
    }

    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    bool OnTick(uint32_t) override { return true; }
    bool OnIdle(int32_t) override { return true; }

private:
    using QueueRef = cJBRefPtr<cXKMessageQueue>;
    cXKCriticalSection mLock;
    std::map<uint32_t, QueueRef> mQueues;
};

template <class T>
bool Answer(T* object, uint32_t iid, void** out) {
    // The count is 0: a failed query's Release deletes the new object.
    cIJBSystemService* service = object;
    service->AddRef();
    const bool ok = object->QueryInterface(iid, out);
    service->Release();
    return ok;
}

}  // namespace

bool JBCreateMessageService(uint32_t classId, uint32_t iid, void** out) {
    if (!out)
        return false;
    switch (classId) {
    case kJBCLSID_cJBMessageServer:
        return Answer(new cJBMessageServer(), iid, out);
    case kJBCLSID_cJBMessageQueueRegistry:
        return Answer(new cJBMessageQueueRegistry(), iid, out);
    case kJBCLSID_cJBWinMessageServer:
        return Answer(new cJBWinMessageServer(), iid, out);
    default:
        return false;
    }
}

cIJBUnknown* JBNewMessageServerObject() {
    return static_cast<cIJBSystemService*>(new cJBMessageServer());
}

cIJBUnknown* JBNewMessageQueueRegistryObject() {
    return static_cast<cIJBSystemService*>(new cJBMessageQueueRegistry());
}

cIJBUnknown* JBNewWinMessageServerObject() {
    return static_cast<cIJBSystemService*>(new cJBWinMessageServer());
}
