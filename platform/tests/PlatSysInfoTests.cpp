#include "platform/h/PlatSysInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/h/PlatClock.h"
#include "platform/h/PlatDebug.h"
#include "platform/h/PlatProcess.h"

namespace {

TEST(PlatSysInfo, TimeStampCounterFollowsTheVirtualClock) {
    const uint64_t a = plat::ReadTimeStampCounter();
    const uint64_t b = plat::ReadTimeStampCounter();
    EXPECT_GT(b, a);

    plat::ScopedVirtualClock clock;
    plat::AdvanceVirtualClock(1234);
    EXPECT_EQ(plat::ReadTimeStampCounter(), 1234u);
}

TEST(PlatSysInfo, CpuidAnswersKnownLeavesOnly) {
    uint32_t regs[4] = {1, 2, 3, 4};
    if (!plat::HasCpuid()) {
        EXPECT_FALSE(plat::Cpuid(0, regs));
        return;
    }
    ASSERT_TRUE(plat::Cpuid(0, regs));
    const uint32_t highest = regs[0];
    EXPECT_GE(highest, 1u);
    uint32_t untouched[4] = {7, 7, 7, 7};
    EXPECT_FALSE(plat::Cpuid(highest + 1, untouched));
    EXPECT_EQ(untouched[0], 7u);
}

TEST(PlatSysInfo, X87ControlWordRoundTrips) {
    if (!plat::HasX87ControlWord())
        GTEST_SKIP() << "no x87 unit";
    const uint16_t original = plat::GetX87ControlWord();
    plat::SetX87ControlWord(static_cast<uint16_t>((original & ~0x0300) | 0x0200));
    EXPECT_EQ(plat::GetX87ControlWord() & 0x0300, 0x0200);
    plat::SetX87ControlWord(original);
    EXPECT_EQ(plat::GetX87ControlWord(), original);
}

TEST(PlatSysInfo, SystemFacts) {
    std::string name;
    uint32_t major = 0, minor = 0;
    ASSERT_TRUE(plat::GetOSVersion(name, major, minor));
    EXPECT_EQ(name, "Linux");
    EXPECT_GE(major, 2u);

    uint64_t total = 0, available = 0;
    ASSERT_TRUE(plat::GetPhysicalMemory(total, available));
    EXPECT_GT(total, 16ull << 20);
    EXPECT_LE(available, total);

    std::string host;
    EXPECT_TRUE(plat::GetComputerName(host));
    EXPECT_FALSE(host.empty());
}

TEST(PlatSysInfo, RunningExecutableIsRecognisedByAnyOfItsNames) {
    std::string self;
    ASSERT_TRUE(plat::GetExecutablePath(self));
    EXPECT_TRUE(plat::IsRunningExecutable(self));
    std::string backslashed = self;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    EXPECT_TRUE(plat::IsRunningExecutable(backslashed));
    EXPECT_FALSE(plat::IsRunningExecutable("/bin/sh"));
    EXPECT_FALSE(plat::IsRunningExecutable(""));
    EXPECT_FALSE(plat::IsRunningExecutable("/no/such/file"));
}

TEST(PlatDebug, DebuggerOutputGoesToStandardError) {
    testing::internal::CaptureStderr();
    plat::DebuggerOutput("line one\n");
    plat::DebuggerOutput(nullptr);
    plat::DebuggerOutput("two");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "line one\ntwo");
}

}  // namespace
