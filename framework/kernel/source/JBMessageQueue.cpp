#include <algorithm>
#include <map>

#include "framework/kernel/h/JBMessage.h"

// How long one wait for a push lasts before the queue is tried again.
static constexpr uint32_t kQueueWaitMilliseconds = 1000;

// ---------------------------------------------------------------- cXKMessageQueue

cXKMessageQueue::cXKMessageQueue() : mEvent(false, false) {}

cXKMessageQueue::~cXKMessageQueue() = default;

bool cXKMessageQueue::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKMessageQueue});
}

void cXKMessageQueue::Push(cIJBMessage* message, bool atFront) {
    if (!message)
        return;
    ScopedLock lock(mLock);
    const bool wasEmpty = mItems.empty();
    if (atFront)
        mItems.emplace_front(message);
    else
        mItems.emplace_back(message);
    if (wasEmpty)
        mEvent.Set();
}

void cXKMessageQueue::PushBack(cIJBMessage* message) { Push(message, false); }
void cXKMessageQueue::PushFront(cIJBMessage* message) { Push(message, true); }

// Removed references are released after the lock is left: a message's last
// release may run foreign destructors that use this queue again.
bool cXKMessageQueue::RemoveFirstOfType(uint32_t type) {
    Item removed;
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [type](const Item& m) { return m->GetType() == type; });
    if (it == mItems.end())
        return false;
    removed = std::move(*it);
    mItems.erase(it);
    return true;
}

bool cXKMessageQueue::RemoveFirstLike(cIJBMessage* like) {
    Item removed;
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [like](const Item& m) { return m->IsSameType(like); });
    if (it == mItems.end())
        return false;
    removed = std::move(*it);
    mItems.erase(it);
    return true;
}

bool cXKMessageQueue::RemoveLastOfType(uint32_t type) {
    Item removed;
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.rbegin(), mItems.rend(),
                           [type](const Item& m) { return m->GetType() == type; });
    if (it == mItems.rend())
        return false;
    removed = std::move(*it);
    mItems.erase(std::next(it).base());
    return true;
}

bool cXKMessageQueue::RemoveLastLike(cIJBMessage* like) {
    Item removed;
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.rbegin(), mItems.rend(),
                           [like](const Item& m) { return m->IsSameType(like); });
    if (it == mItems.rend())
        return false;
    removed = std::move(*it);
    mItems.erase(std::next(it).base());
    return true;
}

uint32_t cXKMessageQueue::RemoveAllOfType(uint32_t type) {
    Items removed;
    ScopedLock lock(mLock);
    for (auto it = mItems.begin(); it != mItems.end();) {
        auto next = std::next(it);
        if ((*it)->GetType() == type)
            removed.splice(removed.end(), mItems, it);
        it = next;
    }
    return static_cast<uint32_t>(removed.size());
}

uint32_t cXKMessageQueue::RemoveAllLike(cIJBMessage* like) {
    Items removed;
    ScopedLock lock(mLock);
    for (auto it = mItems.begin(); it != mItems.end();) {
        auto next = std::next(it);
        if ((*it)->IsSameType(like))
            removed.splice(removed.end(), mItems, it);
        it = next;
    }
    return static_cast<uint32_t>(removed.size());
}

uint32_t cXKMessageQueue::Clear() {
    Items removed;
    ScopedLock lock(mLock);
    removed.swap(mItems);
    return static_cast<uint32_t>(removed.size());
}

uint32_t cXKMessageQueue::PeekFirstType() {
    ScopedLock lock(mLock);
    return mItems.empty() ? 0 : mItems.front()->GetType();
}

uint32_t cXKMessageQueue::PeekLastType() {
    ScopedLock lock(mLock);
    return mItems.empty() ? 0 : mItems.back()->GetType();
}

bool cXKMessageQueue::ContainsType(uint32_t type) {
    ScopedLock lock(mLock);
    return std::any_of(mItems.begin(), mItems.end(),
                       [type](const Item& m) { return m->GetType() == type; });
}

static bool GiveOut(cIJBMessage* message, cIJBMessage** out) {
    if (!out)
        return false;
    *out = message;
    if (!message)
        return false;
    message->AddRef();
    return true;
}

bool cXKMessageQueue::PeekFirst(cIJBMessage** out) {
    ScopedLock lock(mLock);
    return GiveOut(mItems.empty() ? nullptr : mItems.front().Get(), out);
}

bool cXKMessageQueue::PeekLast(cIJBMessage** out) {
    ScopedLock lock(mLock);
    return GiveOut(mItems.empty() ? nullptr : mItems.back().Get(), out);
}

bool cXKMessageQueue::FindFirstLike(cIJBMessage* like, cIJBMessage** out) {
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [like](const Item& m) { return m->IsSameType(like); });
    return GiveOut(it == mItems.end() ? nullptr : it->Get(), out);
}

bool cXKMessageQueue::PopFirst(cIJBMessage** out) {
    if (!out)
        return false;
    ScopedLock lock(mLock);
    if (mItems.empty()) {
        *out = nullptr;
        return false;
    }
    *out = mItems.front().Detach();  // the queue's reference becomes the caller's
    mItems.pop_front();
    return true;
}

bool cXKMessageQueue::PopLast(cIJBMessage** out) {
    if (!out)
        return false;
    ScopedLock lock(mLock);
    if (mItems.empty()) {
        *out = nullptr;
        return false;
    }
    *out = mItems.back().Detach();
    mItems.pop_back();
    return true;
}

bool cXKMessageQueue::PopFirstLike(cIJBMessage* like, cIJBMessage** out) {
    if (!out)
        return false;
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [like](const Item& m) { return m->IsSameType(like); });
    if (it == mItems.end()) {
        *out = nullptr;
        return false;
    }
    *out = it->Detach();
    mItems.erase(it);
    return true;
}

bool cXKMessageQueue::WaitPop(cIJBMessage** out, bool first) {
    // The event is set only by a push onto an empty queue; the timed wait
    // covers a push that two poppers raced for.
    while (!(first ? PopFirst(out) : PopLast(out)))
        plat::WaitForSingle(mEvent, kQueueWaitMilliseconds);
    return true;
}

bool cXKMessageQueue::WaitPopFirst(cIJBMessage** out) { return out && WaitPop(out, true); }
bool cXKMessageQueue::WaitPopLast(cIJBMessage** out) { return out && WaitPop(out, false); }

uint32_t cXKMessageQueue::GetCount() {
    ScopedLock lock(mLock);
    return static_cast<uint32_t>(mItems.size());
}

// ---------------------------------------------------------------- cXKWinMessageQueue

cXKWinMessageQueue::cXKWinMessageQueue() : mEvent(false, false) {}

cXKWinMessageQueue::~cXKWinMessageQueue() = default;

bool cXKWinMessageQueue::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(this, iid, out, {kJBIID_cIJBUnknown, kJBIID_cXKWinMessageQueue});
}

void cXKWinMessageQueue::Push(const cJBWinMessage& record, bool atFront) {
    ScopedLock lock(mLock);
    const bool wasEmpty = mItems.empty();
    if (atFront)
        mItems.push_front(record);
    else
        mItems.push_back(record);
    if (wasEmpty)
        mEvent.Set();
}

void cXKWinMessageQueue::PushBack(const cJBWinMessage& record) { Push(record, false); }
void cXKWinMessageQueue::PushFront(const cJBWinMessage& record) { Push(record, true); }

bool cXKWinMessageQueue::RemoveFirstOfType(uint32_t kind) {
    ScopedLock lock(mLock);
    auto it = std::find_if(mItems.begin(), mItems.end(),
                           [kind](const cJBWinMessage& r) { return r.kind == kind; });
    if (it == mItems.end())
        return false;
    mItems.erase(it);
    return true;
}

bool cXKWinMessageQueue::RemoveFirstLike(const cJBWinMessage& record) {
    ScopedLock lock(mLock);
    auto it = std::find(mItems.begin(), mItems.end(), record);
    if (it == mItems.end())
        return false;
    mItems.erase(it);
    return true;
}

bool cXKWinMessageQueue::RemoveLastOfType(uint32_t) { return false; }
bool cXKWinMessageQueue::RemoveLastLike(const cJBWinMessage&) { return false; }

uint32_t cXKWinMessageQueue::RemoveAllOfType(uint32_t kind) {
    ScopedLock lock(mLock);
    return static_cast<uint32_t>(
        mItems.remove_if([kind](const cJBWinMessage& r) { return r.kind == kind; }));
}

uint32_t cXKWinMessageQueue::RemoveAllLike(const cJBWinMessage& record) {
    ScopedLock lock(mLock);
    return static_cast<uint32_t>(mItems.remove(record));
}

uint32_t cXKWinMessageQueue::Clear() {
    ScopedLock lock(mLock);
    const uint32_t n = static_cast<uint32_t>(mItems.size());
    mItems.clear();
    return n;
}

uint32_t cXKWinMessageQueue::PeekFirstType() {
    ScopedLock lock(mLock);
    return mItems.empty() ? 0 : mItems.front().kind;
}

uint32_t cXKWinMessageQueue::PeekLastType() {
    ScopedLock lock(mLock);
    return mItems.empty() ? 0 : mItems.back().kind;
}

bool cXKWinMessageQueue::ContainsType(uint32_t kind) {
    ScopedLock lock(mLock);
    return std::any_of(mItems.begin(), mItems.end(),
                       [kind](const cJBWinMessage& r) { return r.kind == kind; });
}

const cJBWinMessage* cXKWinMessageQueue::PeekFirst() {
    ScopedLock lock(mLock);
    return mItems.empty() ? nullptr : &mItems.front();
}

const cJBWinMessage* cXKWinMessageQueue::PeekLast() {
    ScopedLock lock(mLock);
    return mItems.empty() ? nullptr : &mItems.back();
}

bool cXKWinMessageQueue::ContainsLike(const cJBWinMessage& record) {
    ScopedLock lock(mLock);
    return std::find(mItems.begin(), mItems.end(), record) != mItems.end();
}

uint32_t cXKWinMessageQueue::PopFirstType() {
    cJBWinMessage record;
    return PopFirst(record) ? record.kind : 0;
}

uint32_t cXKWinMessageQueue::PopLastType() {
    cJBWinMessage record;
    return PopLast(record) ? record.kind : 0;
}

bool cXKWinMessageQueue::RemoveFirstOfTypeAgain(uint32_t kind) { return RemoveFirstOfType(kind); }

bool cXKWinMessageQueue::PopFirst(cJBWinMessage& out) {
    ScopedLock lock(mLock);
    if (mItems.empty())
        return false;
    out = mItems.front();
    mItems.pop_front();
    return true;
}

bool cXKWinMessageQueue::PopLast(cJBWinMessage& out) {
    ScopedLock lock(mLock);
    if (mItems.empty())
        return false;
    out = mItems.back();
    mItems.pop_back();
    return true;
}

bool cXKWinMessageQueue::RemoveFirstLikeAgain(const cJBWinMessage& record) {
    return RemoveFirstLike(record);
}

void cXKWinMessageQueue::WaitForPush() { plat::WaitForSingle(mEvent, kQueueWaitMilliseconds); }

// A record of kind 0 pops like any other but cannot end a wait for a kind.
uint32_t cXKWinMessageQueue::WaitPopFirstType() {
    for (;;) {
        if (uint32_t kind = PopFirstType())
            return kind;
        WaitForPush();
    }
}

uint32_t cXKWinMessageQueue::WaitPopLastType() {
    for (;;) {
        if (uint32_t kind = PopLastType())
            return kind;
        WaitForPush();
    }
}

bool cXKWinMessageQueue::WaitPopFirst(cJBWinMessage& out) {
    while (!PopFirst(out))
        WaitForPush();
    return true;
}

bool cXKWinMessageQueue::WaitPopLast(cJBWinMessage& out) {
    while (!PopLast(out))
        WaitForPush();
    return true;
}

uint32_t cXKWinMessageQueue::GetCount() {
    ScopedLock lock(mLock);
    return static_cast<uint32_t>(mItems.size());
}
