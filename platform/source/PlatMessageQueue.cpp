#include "platform/h/PlatMessageQueue.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/h/PlatClock.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatThread.h"
#include "platform/source/PlatThreadControl.h"

namespace plat {

namespace {

// A thread's queue. Its state is guarded by the process-wide wait lock, so a
// post and the wake-up of a thread waiting for input are one step. It is
// signalled while it holds input the thread has not looked at yet.
class ThreadQueue final : public Waitable {
public:
    explicit ThreadQueue(uint32_t tid) : threadId(tid) {}
    ~ThreadQueue() override = default;

    void MarkNewInputLocked() {
        newInput = true;
        WakeWaitersLocked();
    }

    const uint32_t threadId;
    std::deque<Message> posted;
    bool quitPending = false;
    int32_t quitCode = 0;
    bool newInput = false;

private:
    bool IsSignalledLocked() const override { return newInput; }
};

// Never destroyed: threads may end (and unregister) after static
// destructors have run.
std::unordered_map<uint32_t, ThreadQueue*>& Registry() {
    static auto* registry = new std::unordered_map<uint32_t, ThreadQueue*>();
    return *registry;
}

// Owns the calling thread's queue and takes it out of the registry when the
// thread ends, so posts to an ended thread fail.
struct QueueOwner {
    std::unique_ptr<ThreadQueue> queue;
    ~QueueOwner() {
        if (!queue)
            return;
        std::lock_guard<std::mutex> lock(WaitMutex());
        Registry().erase(queue->threadId);
        // Destroyed with the lock held so that no post can reach it after
        // it left the registry.
        queue.reset();
    }
};
thread_local QueueOwner tOwner;

std::atomic<LateMessageSource> gLateSource{nullptr};

ThreadQueue& OwnQueue() {
    if (!tOwner.queue) {
        const uint32_t tid = CurrentThreadId();
        auto queue = std::make_unique<ThreadQueue>(tid);
        std::lock_guard<std::mutex> lock(WaitMutex());
        Registry()[tid] = queue.get();
        tOwner.queue = std::move(queue);
    }
    return *tOwner.queue;
}

bool WindowAdmits(std::uintptr_t filter, std::uintptr_t window) {
    if (filter == 0)
        return true;
    if (filter == kThreadMessagesOnly)
        return window == 0;
    return window == filter;
}

bool NumberAdmits(uint32_t filterMin, uint32_t filterMax, uint32_t message) {
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message >= filterMin && message <= filterMax;
}

}  // namespace

void EnsureMessageQueue() { OwnQueue(); }

bool HasMessageQueue(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(WaitMutex());
    return Registry().count(threadId) != 0;
}

bool PostQueueMessage(uint32_t threadId, const Message& message) {
    // Posting to oneself is a use of the queue and makes it.
    if (threadId == CurrentThreadId())
        OwnQueue();
    Message copy = message;
    copy.time = TickCount();
    std::lock_guard<std::mutex> lock(WaitMutex());
    auto it = Registry().find(threadId);
    if (it == Registry().end()) {
        SetLastError(kErrorInvalidThreadId);
        return false;
    }
    it->second->posted.push_back(copy);
    it->second->MarkNewInputLocked();
    return true;
}

bool PostThreadMessage(uint32_t threadId, uint32_t message, std::uintptr_t wParam,
                       std::uintptr_t lParam) {
    Message m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    return PostQueueMessage(threadId, m);
}

void PostQuitMessage(int32_t exitCode) {
    ThreadQueue& queue = OwnQueue();
    std::lock_guard<std::mutex> lock(WaitMutex());
    queue.quitPending = true;
    queue.quitCode = exitCode;
    queue.MarkNewInputLocked();
}

bool PeekMessage(Message& out, std::uintptr_t window, uint32_t filterMin, uint32_t filterMax,
                 uint32_t flags) {
    ThreadQueue& queue = OwnQueue();
    const bool remove = (flags & kPmRemove) != 0;
    {
        std::lock_guard<std::mutex> lock(WaitMutex());
        queue.newInput = false;
        for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
            if (WindowAdmits(window, it->window) && NumberAdmits(filterMin, filterMax, it->message)) {
                out = *it;
                if (remove)
                    queue.posted.erase(it);
                return true;
            }
        }
        // The quit request ignores the number range, so that a pump that
        // filters still sees it; it is never a window's message.
        if (queue.quitPending && (window == 0 || window == kThreadMessagesOnly)) {
            out = Message{};
            out.message = kWmQuit;
            out.wParam = static_cast<std::uintptr_t>(static_cast<intptr_t>(queue.quitCode));
            out.time = 0;
            if (remove)
                queue.quitPending = false;
            return true;
        }
    }
    if (LateMessageSource source = gLateSource.load(std::memory_order_acquire))
        return source(out, window, filterMin, filterMax, remove);
    return false;
}

int32_t GetMessage(Message& out, std::uintptr_t window, uint32_t filterMin, uint32_t filterMax) {
    while (!PeekMessage(out, window, filterMin, filterMax, kPmRemove))
        WaitMessage();
    return out.message == kWmQuit ? 0 : 1;
}

void WaitMessage() {
    ThreadQueue& queue = OwnQueue();
    WaitForSingle(queue, kInfinite);
}

uint32_t MsgWaitForMultiple(Waitable* const* objects, uint32_t count, uint32_t milliseconds,
                            bool alertable, bool inputAvailable) {
    if (count >= kMaximumWaitObjects || (count != 0 && !objects))
        return kWaitFailed;
    ThreadQueue& queue = OwnQueue();
    if (inputAvailable) {
        std::lock_guard<std::mutex> lock(WaitMutex());
        if (!queue.posted.empty() || queue.quitPending)
            queue.newInput = true;
    }
    Waitable* all[kMaximumWaitObjects];
    for (uint32_t i = 0; i < count; ++i)
        all[i] = objects[i];
    all[count] = &queue;
    return WaitForMultiple(all, count + 1, false, milliseconds, alertable);
}

uint32_t PendingMessageCount() {
    ThreadQueue& queue = OwnQueue();
    std::lock_guard<std::mutex> lock(WaitMutex());
    return static_cast<uint32_t>(queue.posted.size());
}

void SetLateMessageSource(LateMessageSource source) {
    gLateSource.store(source, std::memory_order_release);
}

bool WakeMessageQueue(uint32_t threadId) {
    std::lock_guard<std::mutex> lock(WaitMutex());
    auto it = Registry().find(threadId);
    if (it == Registry().end())
        return false;
    it->second->MarkNewInputLocked();
    return true;
}

}  // namespace plat
