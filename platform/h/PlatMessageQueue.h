#pragma once
// One message queue per thread, shaped like the one the game's pumps expect:
// post to a thread, peek with or without removing, block until input comes,
// and a quit request that is delivered only after the messages already
// posted. Message words are pointer-sized.

#include <cstdint>

#include "platform/h/PlatSync.h"

namespace plat {

// Message numbers the queue itself gives meaning to.
constexpr uint32_t kWmNull = 0x0000;
constexpr uint32_t kWmClose = 0x0010;  // posted to a thread: a request to end the program
constexpr uint32_t kWmQuit = 0x0012;
constexpr uint32_t kWmUser = 0x0400;
constexpr uint32_t kWmApp = 0x8000;

// PeekMessage flags. kPmNoYield is accepted and has no effect.
constexpr uint32_t kPmNoRemove = 0x0000;
constexpr uint32_t kPmRemove = 0x0001;
constexpr uint32_t kPmNoYield = 0x0002;

// Window filter meaning "only messages posted to the thread itself".
constexpr std::uintptr_t kThreadMessagesOnly = ~std::uintptr_t{0};

struct Message {
    std::uintptr_t window = 0;  // 0 for a message posted to the thread
    uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::uintptr_t lParam = 0;
    uint32_t time = 0;  // TickCount() when it was posted
    int32_t x = 0;      // cursor position when it was posted, where known
    int32_t y = 0;
};

// Makes the calling thread's queue when it has none. Every message function
// called on a thread makes its queue too; posting to a thread that has never
// made one fails, as it would for a thread that has ended.
void EnsureMessageQueue();
bool HasMessageQueue(uint32_t threadId);

// Appends a message to a thread's queue and wakes the thread. The time field
// is filled in here. False (last error kErrorInvalidThreadId) when the thread
// has no queue. The window system posts to windows through this.
bool PostQueueMessage(uint32_t threadId, const Message& message);
bool PostThreadMessage(uint32_t threadId, uint32_t message, std::uintptr_t wParam,
                       std::uintptr_t lParam);

// Asks the calling thread's pump to stop: a kWmQuit with wParam = exitCode is
// delivered once no posted message that the filter admits remains. Several
// requests before delivery keep the last code.
void PostQuitMessage(int32_t exitCode);

// Looks at the calling thread's queue. window 0 admits every message,
// kThreadMessagesOnly only those posted to the thread, any other value only
// that window's. filterMin = filterMax = 0 admits every number. Order: posted
// messages oldest first, then the quit request, then what the late source
// (below) makes. With kPmRemove the message is taken out of the queue.
bool PeekMessage(Message& out, std::uintptr_t window, uint32_t filterMin, uint32_t filterMax,
                 uint32_t flags);

// Waits for an admitted message and removes it. Returns 0 for kWmQuit and 1
// for any other message.
int32_t GetMessage(Message& out, std::uintptr_t window, uint32_t filterMin, uint32_t filterMax);

// Blocks until input arrives that the thread has not yet looked at (every
// Peek or Get marks the queue as looked at). Returns at once when such input
// is already there.
void WaitMessage();

// Waits for any of count objects (count + 1 must not exceed
// kMaximumWaitObjects) or for new input. Returns kWaitObject0 + index for an
// object, kWaitObject0 + count for input, kWaitTimeout, kWaitIoCompletion or
// kWaitFailed. With inputAvailable any message already queued ends the wait,
// not only one that arrived since the last look.
uint32_t MsgWaitForMultiple(Waitable* const* objects, uint32_t count, uint32_t milliseconds,
                            bool alertable = false, bool inputAvailable = false);

// Messages posted to the calling thread's queue and not yet removed (the
// quit request is not counted).
uint32_t PendingMessageCount();

// A source of messages that are made when asked for rather than posted
// (paint and timer messages of the window system). It runs on the thread
// that peeks, with no lock held, after posted messages and the quit request.
// It returns true and fills out when it has a message the filter admits;
// remove tells whether the caller takes it. One per process; null for none.
using LateMessageSource = bool (*)(Message& out, std::uintptr_t window, uint32_t filterMin,
                                   uint32_t filterMax, bool remove);
void SetLateMessageSource(LateMessageSource source);

// Marks a thread's queue as having new input without posting anything, so
// that its wait returns and the late source is asked again. False when the
// thread has no queue.
bool WakeMessageQueue(uint32_t threadId);

}  // namespace plat
