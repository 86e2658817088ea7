#include "platform/h/PlatClipboard.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {

struct Viewer {
    ClipboardViewer function;
    void* user;
    bool operator==(const Viewer&) const = default;
};

struct ClipboardState {
    std::mutex lock;
    std::string text;
    bool hasText = false;
    bool busy = false;
    std::atomic<uint32_t> sequence{0};
    // Held while viewers run, so that removing a viewer waits for its call
    // to end; recursive because a viewer may change the clipboard again.
    std::recursive_mutex callLock;
    std::vector<Viewer> viewers;  // guarded by callLock
};

ClipboardState& State() {
    // Never destroyed: objects torn down at exit may still leave the chain.
    static ClipboardState* const state = new ClipboardState;
    return *state;
}

void TellViewers() {
    ClipboardState& s = State();
    std::lock_guard<std::recursive_mutex> calling(s.callLock);
    // A copy: a viewer may add or remove viewers while it runs.
    const std::vector<Viewer> viewers = s.viewers;
    for (const Viewer& v : viewers)
        if (std::find(s.viewers.begin(), s.viewers.end(), v) != s.viewers.end())
            v.function(v.user);
}

bool Change(std::string_view text, bool hasText) {
    ClipboardState& s = State();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.busy)
            return false;
        s.text.assign(text.data(), text.size());
        s.hasText = hasText;
        s.sequence.fetch_add(1, std::memory_order_relaxed);
    }
    TellViewers();
    return true;
}

}  // namespace

bool ClipboardSetText(std::string_view text) { return Change(text, true); }

bool ClipboardEmpty() { return Change({}, false); }

bool ClipboardGetText(std::string& out) {
    ClipboardState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.busy || !s.hasText)
        return false;
    out = s.text;
    return true;
}

bool ClipboardHasText() {
    ClipboardState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.hasText;
}

uint32_t ClipboardSequenceNumber() { return State().sequence.load(std::memory_order_relaxed); }

void ClipboardAddViewer(ClipboardViewer viewer, void* user) {
    if (!viewer)
        return;
    ClipboardState& s = State();
    std::lock_guard<std::recursive_mutex> calling(s.callLock);
    s.viewers.push_back({viewer, user});
}

void ClipboardRemoveViewer(ClipboardViewer viewer, void* user) {
    ClipboardState& s = State();
    std::lock_guard<std::recursive_mutex> calling(s.callLock);
    auto it = std::find(s.viewers.begin(), s.viewers.end(), Viewer{viewer, user});
    if (it != s.viewers.end())
        s.viewers.erase(it);
}

void ClipboardSetBusy(bool busy) {
    ClipboardState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    s.busy = busy;
}

}  // namespace plat
