#include "platform/h/PlatMessageBox.h"

#include <atomic>
#include <cstdio>

namespace plat {

namespace {

std::atomic<int32_t> gAnswer{0};
std::atomic<uint32_t> gCount{0};
std::atomic<MessageBoxBackend> gBackend{nullptr};

int32_t HeadlessMessageBox(std::uintptr_t, const char* text, const char* caption, uint32_t type) {
    // One call per line keeps lines of boxes shown by several threads whole.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    const int32_t configured = gAnswer.load(std::memory_order_relaxed);
    return configured != 0 ? configured : DefaultMessageBoxAnswer(type);
}

}  // namespace

int32_t DefaultMessageBoxAnswer(uint32_t type) {
    switch (type & kMbTypeMask) {
    case kMbYesNoCancel:
    case kMbYesNo:
        return kIdYes;
    case kMbAbortRetryIgnore:
    case kMbRetryCancel:
        return kIdRetry;
    case kMbCancelTryContinue:
        return kIdTryAgain;
    default:
        return kIdOk;
    }
}

int32_t MessageBox(std::uintptr_t owner, const char* text, const char* caption, uint32_t type) {
    if (!caption)
        caption = "Error";
    if (!text)
        text = "";
    gCount.fetch_add(1, std::memory_order_relaxed);
    if (MessageBoxBackend backend = gBackend.load(std::memory_order_acquire))
        return backend(owner, text, caption, type);
    return HeadlessMessageBox(owner, text, caption, type);
}

void SetMessageBoxAnswer(int32_t answer) { gAnswer.store(answer, std::memory_order_relaxed); }

int32_t GetMessageBoxAnswer() { return gAnswer.load(std::memory_order_relaxed); }

uint32_t MessageBoxCount() { return gCount.load(std::memory_order_relaxed); }

void SetMessageBoxBackend(MessageBoxBackend backend) {
    gBackend.store(backend, std::memory_order_release);
}

}  // namespace plat
