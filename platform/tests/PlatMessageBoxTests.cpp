#include "platform/h/PlatMessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct AnswerReset {
    ~AnswerReset() {
        plat::SetMessageBoxAnswer(0);
        plat::SetMessageBoxBackend(nullptr);
    }
};

TEST(PlatMessageBox, HeadlessBoxPrintsAndGivesTheAnswerThatGoesOn) {
    AnswerReset reset;
    struct Case {
        uint32_t type;
        int32_t answer;
    };
    const Case cases[] = {
        {plat::kMbOk | plat::kMbIconError, plat::kIdOk},
        {plat::kMbOkCancel, plat::kIdOk},
        {plat::kMbYesNo | plat::kMbIconQuestion, plat::kIdYes},
        {plat::kMbYesNoCancel, plat::kIdYes},
        {plat::kMbAbortRetryIgnore | plat::kMbTaskModal, plat::kIdRetry},  // assert boxes
        {plat::kMbRetryCancel, plat::kIdRetry},
        {plat::kMbCancelTryContinue, plat::kIdTryAgain},
    };
    for (const Case& c : cases) {
        const uint32_t before = plat::MessageBoxCount();
        testing::internal::CaptureStderr();
        const int32_t answer = plat::MessageBox(0, "Disk full", "Save", c.type);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << "type " << c.type;
        EXPECT_EQ(printed, "Save: Disk full\n");
        EXPECT_EQ(plat::MessageBoxCount(), before + 1);
    }

    testing::internal::CaptureStderr();
    plat::MessageBox(0, nullptr, nullptr, plat::kMbOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: \n");
}

TEST(PlatMessageBox, ConfiguredAnswerAndBackendTakeOver) {
    AnswerReset reset;
    plat::SetMessageBoxAnswer(plat::kIdIgnore);
    EXPECT_EQ(plat::GetMessageBoxAnswer(), plat::kIdIgnore);
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::MessageBox(0, "t", "c", plat::kMbAbortRetryIgnore), plat::kIdIgnore);
    EXPECT_EQ(plat::MessageBox(0, "t", "c", plat::kMbYesNo), plat::kIdIgnore);  // as set
    testing::internal::GetCapturedStderr();

    static std::string seen;
    plat::SetMessageBoxBackend([](std::uintptr_t owner, const char* text, const char* caption,
                                  uint32_t type) -> int32_t {
        seen = std::string(caption) + "|" + text + "|" + std::to_string(owner) + "|" +
               std::to_string(type);
        return plat::kIdNo;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(plat::MessageBox(42, "body", nullptr, plat::kMbYesNo), plat::kIdNo);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen, "Error|body|42|4");
}

}  // namespace
