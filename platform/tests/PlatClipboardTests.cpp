#include "platform/h/PlatClipboard.h"

#include <gtest/gtest.h>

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

TEST(PlatClipboard, ViewersHearEveryChangeAndMayReadIt) {
    Watch watch;
    plat::ClipboardAddViewer(&Record, &watch);
    const uint32_t before = plat::ClipboardSequenceNumber();
    ASSERT_TRUE(plat::ClipboardSetText("first"));
    ASSERT_TRUE(plat::ClipboardSetText(std::string("with\0nul", 8)));
    ASSERT_TRUE(plat::ClipboardEmpty());
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"first", std::string("with\0nul", 8), "<none>"}));
    EXPECT_EQ(plat::ClipboardSequenceNumber(), before + 3);
    EXPECT_FALSE(plat::ClipboardHasText());

    // Held elsewhere: nothing changes and nobody hears anything.
    plat::ClipboardSetText("kept");
    plat::ClipboardSetBusy(true);
    std::string text = "untouched";
    EXPECT_FALSE(plat::ClipboardSetText("refused"));
    EXPECT_FALSE(plat::ClipboardEmpty());
    EXPECT_FALSE(plat::ClipboardGetText(text));
    EXPECT_EQ(text, "untouched");
    plat::ClipboardSetBusy(false);
    ASSERT_TRUE(plat::ClipboardGetText(text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(watch.seen.size(), 4u);

    plat::ClipboardRemoveViewer(&Record, &watch);
    plat::ClipboardEmpty();
    EXPECT_EQ(watch.seen.size(), 4u);
}

// A viewer that removes itself while it runs, and changes from another thread.
TEST(PlatClipboard, ViewersMayLeaveWhileTheyRun) {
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
