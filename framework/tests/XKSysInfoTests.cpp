#include "framework/system/h/XKSysInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatClock.h"

namespace {

TEST(SysInfo, PhysicalMemoryRoundsUpAndHonoursTheOverride) {
    uint32_t total = 0, available = 0;
    ASSERT_TRUE(GetPhysicalMemoryMB(&total, &available));
    EXPECT_GT(total, 0u);
    EXPECT_EQ(total % 4, 0u);
    EXPECT_EQ(available % 4, 0u);
    EXPECT_LE(available, total);

    SetPhysicalMemoryOverride(1023, 13);
    ASSERT_TRUE(GetPhysicalMemoryMB(&total, &available));
    EXPECT_EQ(total, 1023u);  // the pair as it stands
    EXPECT_EQ(available, 13u);
    SetPhysicalMemoryOverride(0, 13);  // a total of 0 means unset
    ASSERT_TRUE(GetPhysicalMemoryMB(&total, &available));
    EXPECT_NE(total, 1023u);
}

TEST(SysInfo, SystemAndNames) {
    cXKString text;
    ASSERT_TRUE(GetOSVersionText(text));
    EXPECT_TRUE(std::regex_match(text.CStr(), std::regex("Linux [0-9]+\\.[0-9]+"))) << text.CStr();

    cXKString user, host;
    GetUserNameText(user, nullptr);
    GetComputerNameText(host, nullptr);
    EXPECT_GT(user.Length(), 0u);
    EXPECT_GT(host.Length(), 0u);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(SysInfo, ProcessorIdentification) {
    ASSERT_TRUE(HasCpuid());
    char vendor[13];
    ASSERT_TRUE(GetCpuVendor(vendor, sizeof vendor));
    EXPECT_EQ(std::strlen(vendor), 12u);
    char cut[5];
    ASSERT_TRUE(GetCpuVendor(cut, sizeof cut));
    EXPECT_EQ(std::string(cut), std::string(vendor, 4));
    cXKString text;
    ASSERT_TRUE(GetCpuVendor(text));
    EXPECT_STREQ(text.CStr(), vendor);

    uint32_t words[4] = {};
    const uint32_t eax = GetCpuSignature(words);
    EXPECT_EQ(eax, words[0]);
    EXPECT_EQ(GetCpuFeatures(), words[3]);
    const uint16_t family = GetCpuFamily();
    EXPECT_EQ(family & 0x7FFF, (eax >> 8) & 0xF);
    EXPECT_EQ((family & 0x8000) != 0, std::strcmp(vendor, "GenuineIntel") != 0);
}

TEST(SysInfo, CpuSpeed) {
    {
        // Cycles follow the virtual clock's nanoseconds: 1000 MHz.
        plat::ScopedVirtualClock clock;
        sXKCpuSpeed r;
        MeasureCpuSpeed(&r, 0);
        if (GetCpuFeatures() & 0x10) {
            EXPECT_EQ(r.mhz, 1000u);
            EXPECT_EQ(r.cycles, 50000000u);
        }
    }
    EXPECT_GT(MeasureCpuSpeed(0), 50u);
    // A given clock times the bit-scan loop instead.
    sXKCpuSpeed given;
    MeasureCpuSpeed(&given, 500);
    EXPECT_EQ(given.cycles, 150u * 4000);
}

TEST(SysInfo, FPUPrecisionSwitch) {
    const int32_t original = GetFPUPrecision();
    struct Case {
        int32_t set, get;
    };
    const Case cases[] = {{1, 1}, {0, 0}, {2, 2}, {7, 0}};
    for (const Case& c : cases) {
        SetFPUPrecision(c.set);
        EXPECT_EQ(GetFPUPrecision(), c.get) << c.set;
    }
    SetFPUPrecision(original);
    EXPECT_EQ(GetFPUPrecision(), original);
}
#endif

TEST(VersionInfo, TheRunningProgramHasTheBuiltInBlock) {
    cXKVersionInfo self;
    cXKString value("junk");
    ASSERT_TRUE(self.GetFileVersion(value));
    EXPECT_TRUE(std::regex_match(value.CStr(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << value.CStr();
    ASSERT_TRUE(self.GetFileDescription(value));
    EXPECT_GT(value.Length(), 0u);
    cXKString path;
    ASSERT_TRUE(self.GetVersionInfoPath(path));
    EXPECT_GT(path.Length(), 0u);

    // Named by its own path (in another letter case) it is still the program.
    cXKString upper(path);
    upper.MakeUpper();
    cXKVersionInfo named(upper.CStr());
    EXPECT_TRUE(named.GetFileVersion(value));

    cXKVersionInfo other("/bin/sh");
    value.SetCStr("junk");
    EXPECT_FALSE(other.GetFileVersion(value));
    EXPECT_EQ(value.Length(), 0u);
    EXPECT_FALSE(other.GetFileDescription(value));
    EXPECT_FALSE(other.GetDebugVersion(value));
    EXPECT_EQ(value.Length(), 0u);
    ASSERT_TRUE(other.GetVersionInfoPath(path));
    EXPECT_STREQ(path.CStr(), "/bin/sh");
}

}  // namespace
