#include "platform/h/PlatClipboard.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Watch {
    std::vector<std::string> seen;  // the text each call found
};

void Record(void* user) {
    std::string text;
    static_cast<Watch*>(user)->seen.push_back(plat::ClipboardGetText(text) ? text : "<none>");
}

// A system clipboard in memory, as an interactive backend would offer one;
// "busy" stands for another program holding it open.
class FakeSystemClipboard final : public plat::ClipboardBackend {
public:
    bool SetText(std::string_view text) override {
        std::lock_guard<std::mutex> hold(mLock);
        if (busy)
            return false;
        mText.assign(text.data(), text.size());
        mHasText = true;
        return true;
    }
    bool GetText(std::string& out) override {
        std::lock_guard<std::mutex> hold(mLock);
        if (busy || !mHasText)
            return false;
        out = mText;
        return true;
    }
    bool HasText() override {
        std::lock_guard<std::mutex> hold(mLock);
        return mHasText;
    }
    bool Empty() override {
        std::lock_guard<std::mutex> hold(mLock);
        if (busy)
            return false;
        mText.clear();
        mHasText = false;
        return true;
    }
    bool busy = false;  // set only while no other thread uses the clipboard

private:
    std::mutex mLock;
    std::string mText;
    bool mHasText = false;
};

// Installs the fake for one test and restores headless after it.
class ScopedBackend {
public:
    explicit ScopedBackend(plat::ClipboardBackend* backend) : mPrevious(plat::SetClipboardBackend(backend)) {}
    ~ScopedBackend() { plat::SetClipboardBackend(mPrevious); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;

private:
    plat::ClipboardBackend* mPrevious;
};

TEST(PlatClipboard, HeadlessHasNoSystemClipboardAndNeverCallsViewers) {
    Watch watch;
    plat::ClipboardAddViewer(&Record, &watch);
    std::string text = "untouched";
    EXPECT_FALSE(plat::ClipboardSetText("first"));
    EXPECT_FALSE(plat::ClipboardGetText(text));
    EXPECT_EQ(text, "untouched");
    EXPECT_FALSE(plat::ClipboardHasText());
    EXPECT_FALSE(plat::ClipboardEmpty());
    plat::ClipboardTellViewers();
    EXPECT_TRUE(watch.seen.empty());
    plat::ClipboardRemoveViewer(&Record, &watch);
}

TEST(PlatClipboard, ABackendsViewersHearEveryChangeAndMayReadIt) {
    FakeSystemClipboard system;
    ScopedBackend installed(&system);
    Watch watch;
    plat::ClipboardAddViewer(&Record, &watch);
    ASSERT_TRUE(plat::ClipboardSetText("first"));
    ASSERT_TRUE(plat::ClipboardSetText(std::string("with\0nul", 8)));
    ASSERT_TRUE(plat::ClipboardEmpty());
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"first", std::string("with\0nul", 8), "<none>"}));
    EXPECT_FALSE(plat::ClipboardHasText());

    // Held elsewhere: nothing changes and nobody hears anything.
    plat::ClipboardSetText("kept");
    system.busy = true;
    std::string text = "untouched";
    EXPECT_FALSE(plat::ClipboardSetText("refused"));
    EXPECT_FALSE(plat::ClipboardEmpty());
    EXPECT_FALSE(plat::ClipboardGetText(text));
    EXPECT_EQ(text, "untouched");
    system.busy = false;
    ASSERT_TRUE(plat::ClipboardGetText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(watch.seen.size(), 4u);

    // A change made by another program, reported by the backend.
    system.SetText("outside");
    plat::ClipboardTellViewers();
    EXPECT_EQ(watch.seen.back(), "outside");

    plat::ClipboardRemoveViewer(&Record, &watch);
    plat::ClipboardEmpty();
    EXPECT_EQ(watch.seen.size(), 5u);
}

// A viewer that removes itself while it runs, and changes from another thread.
TEST(PlatClipboard, ViewersMayLeaveWhileTheyRun) {
    FakeSystemClipboard system;
    ScopedBackend installed(&system);
    struct Once {
        int calls = 0;
        static void Fn(void* user) {
            auto* self = static_cast<Once*>(user);
            ++self->calls;
            plat::ClipboardRemoveViewer(&Fn, user);
        }
    } once;
    plat::ClipboardAddViewer(&Once::Fn, &once);
    std::thread other([] { plat::ClipboardSetText("from a thread"); });
    other.join();
    plat::ClipboardSetText("again");
    EXPECT_EQ(once.calls, 1);
    plat::ClipboardEmpty();
}

}  // namespace
