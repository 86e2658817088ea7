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
    // Null while headless: there is then no system clipboard at all.
    std::atomic<ClipboardBackend*> backend{nullptr};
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

ClipboardBackend* Backend() { return State().backend.load(std::memory_order_acquire); }

}  // namespace

ClipboardBackend* SetClipboardBackend(ClipboardBackend* backend) {
    return State().backend.exchange(backend, std::memory_order_acq_rel);
}

void ClipboardTellViewers() {
    ClipboardState& s = State();
    if (!Backend())
        return;
    std::lock_guard<std::recursive_mutex> calling(s.callLock);
    // A copy: a viewer may add or remove viewers while it runs.
    const std::vector<Viewer> viewers = s.viewers;
    for (const Viewer& v : viewers)
        if (std::find(s.viewers.begin(), s.viewers.end(), v) != s.viewers.end())
            v.function(v.user);
}

bool ClipboardSetText(std::string_view text) {
    ClipboardBackend* backend = Backend();
    if (!backend || !backend->SetText(text))
        return false;
    ClipboardTellViewers();
    return true;
}

bool ClipboardEmpty() {
    ClipboardBackend* backend = Backend();
    if (!backend || !backend->Empty())
        return false;
    ClipboardTellViewers();
    return true;
}

bool ClipboardGetText(std::string& out) {
    ClipboardBackend* backend = Backend();
    return backend && backend->GetText(out);
}

bool ClipboardHasText() {
    ClipboardBackend* backend = Backend();
    return backend && backend->HasText();
}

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

}  // namespace plat
