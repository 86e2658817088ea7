#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBMemoryReport.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatModule.h"
#include "testsupport/K2GTestSupport.h"

namespace {

class MemoryReportTest : public ::testing::Test, public k2gtest::TempFolder {
protected:
    MemoryReportTest() : k2gtest::TempFolder("memreport") {}
    // Writes a report with no limits.
    bool Write(uint32_t flags, const char* const* filters = nullptr, JBMemoryReportRow* rows = nullptr,
               uint32_t rowCount = 0) {
        return mReport.WriteReport(Path().c_str(), flags, filters, 0, 0, 100, true, rows, rowCount);
    }
    static size_t Count(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // The line of the table that starts with name.
    static std::string LineOf(const std::string& text, const std::string& name, size_t from = 0) {
        const size_t at = text.find("\n" + name, from);
        if (at == std::string::npos)
            return "";
        return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    }
    cJBMemoryReport mReport;
};

// Distinct call sites: each allocates from its own function.
__attribute__((noinline)) void AllocFromA(cJBMemoryReport& r, int32_t slot, uint32_t size, int32_t key) {
    r.RecordAlloc(slot, size, key);
    asm volatile("");
}
__attribute__((noinline)) void AllocFromB(cJBMemoryReport& r, int32_t slot, uint32_t size, int32_t key) {
    r.RecordAlloc(slot, size, key);
    asm volatile("");
}

TEST_F(MemoryReportTest, ParseReportFlagsFollowsTheTokenTable) {
    struct Case {
        const char* text;
        uint32_t flags;
    } cases[] = {
        {"CABD;TAB", 0x6},  // CABD is 0x4 and TAB 0x2
        {"ALL;NONE;CAB", 0x1},
        {"ALL", 0x3F},
        {"AppALL", 0xFC00},
        {"AppCAB;AppTACD", 0x400 | 0x8000},
        {"Objects;tacd", 0x10020},
        {"bogus;;CACD", 0x10},
        {"", 0},
        {nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mReport.ParseReportFlags(c.text), c.flags) << (c.text ? c.text : "(null)");
}

std::string MB(double bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%+16.5fMB", bytes / 1048576.0);
    return text;
}

TEST_F(MemoryReportTest, SecondReportShowsTheChangesSinceTheFirst) {
    int32_t game = -1, plain = -1;
    ASSERT_TRUE(mReport.RegisterModule("Game", &game, true, true, 0, nullptr));
    ASSERT_TRUE(mReport.RegisterModule("Plain", &plain, false, false, 0, nullptr));
    EXPECT_EQ(game, 0);
    EXPECT_EQ(plain, 1);
    mReport.SetAllocatorFrames(0);

    for (int32_t key = 1; key <= 4; ++key)
        AllocFromA(mReport, game, 1048576, key);  // 4 MB from A
    AllocFromB(mReport, game, 524288, 5);         // 0.5 MB from B
    mReport.RecordAlloc(plain, 2097152, 1);
    JBMemoryReportRow extra;
    extra.name = "Textures";
    extra.bytes = 3145728;
    extra.count = 3;
    const uint32_t flags = kJBMemReportCurrentAllocBytes | kJBMemReportTotalAllocCountDeltas | 0x400;
    ASSERT_TRUE(Write(flags, nullptr, &extra, 1));
    EXPECT_EQ(mReport.GetReportNumber(), 1);
    EXPECT_EQ(extra.previousBytes, 3145728);

    const std::string first = Get("MemoryReport1.txt");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.substr(0, 81), std::string(76, '-') + "\nAPP\n");
    EXPECT_EQ(LineOf(first, "Game"), "Game                 " + MB(4718592) + " " + MB(4718592) + "       5   943718.4 " + MB(0));
    EXPECT_EQ(LineOf(first, "Textures"), "Textures             " + MB(3145728) + " " + MB(3145728) + "       3  1048576.0 " + MB(0));
    EXPECT_EQ(LineOf(first, "Totals:"), "Totals:              " + MB(9961472) + " " + MB(9961472) + "       9  1106830.2 " + MB(0));
    for (const char* label : {"MACHINE MEMORY", "Debug Mem Used", "VMem Page Faults", "PMem Total", "Module: Game"})
        EXPECT_NE(first.find(label), std::string::npos) << label;

    // Only the module with stack tracking gets per-kind files.
    const std::string cab = Get("MemoryReport1_Game_CurrentAllocBytes.txt");
    EXPECT_EQ(cab.substr(0, 13), "Module: Game\n");
    const size_t a = cab.find("id: 1, curBytes: 4194304, min/maxBytes: 1048576 1048576, curAlloc: 4, totAlloc: 4, totBytes: 4194304");
    const size_t b = cab.find("id: 5, curBytes: 524288, min/maxBytes: 524288 524288, curAlloc: 1, totAlloc: 1, totBytes: 524288");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);  // the larger site first
    // Listed once without and once with stacks.
    EXPECT_EQ(Count(cab, " #1 Game"), 2u);
    EXPECT_NE(cab.find(" #1 Game" + MB(4194304 + 4 * 36) + " bytes (88% of total, 4 allocations) allocated here:"),
              std::string::npos);
    EXPECT_NE(Get("MemoryReport1_Game_TotalAllocCountDeltas.txt").find("totAlloc: 4"), std::string::npos);
    EXPECT_NE(Get("MemoryReport1_Game_App_CurrentAllocBytes.txt").find("id: 5"), std::string::npos);
    for (const std::string& name : FolderNames())
        EXPECT_EQ(name.find("Plain"), std::string::npos) << name;

    // Changes: A frees 1 MB, B allocates another 0.5 MB.
    mReport.RecordFree(game, 1048576, 1);
    AllocFromB(mReport, game, 524288, 6);
    extra.bytes = 1048576;
    ASSERT_TRUE(Write(kJBMemReportTotalAllocCountDeltas, nullptr, &extra, 1));
    const std::string second = Get("MemoryReport2.txt");
    EXPECT_EQ(LineOf(second, "Game"), "Game                 " + MB(4194304) + " " + MB(-524288) + "       5   838860.8 " + MB(4718592));
    EXPECT_EQ(LineOf(second, "Textures"), "Textures             " + MB(1048576) + " " + MB(-2097152) + "       3   349525.3 " + MB(0));
    const size_t deltas = second.find("Memory Allocation Deltas\n");
    ASSERT_NE(deltas, std::string::npos);
    EXPECT_EQ(LineOf(second, "Game", deltas), "Game                 " + MB(5242880) + " " + MB(524288) + "       6       1");
    // Ordered by new allocations: the new site (called from another line)
    // made one, A none.
    const std::string tacd = Get("MemoryReport2_Game_TotalAllocCountDeltas.txt");
    const size_t bAt = tacd.find("id: 6, curBytes: 524288");
    const size_t aAt = tacd.find("id: 1, curBytes: 3145728");
    ASSERT_NE(bAt, std::string::npos);
    ASSERT_NE(aAt, std::string::npos);
    EXPECT_LT(bAt, aAt);
}

TEST_F(MemoryReportTest, FilteredFramesMergeCallSites) {
    int32_t game = -1;
    ASSERT_TRUE(mReport.RegisterModule("Game", &game, true, false, 16, nullptr));
    mReport.SetAllocatorFrames(0);
    AllocFromA(mReport, game, 100, 1);
    AllocFromB(mReport, game, 300, 2);
    ASSERT_TRUE(Write(kJBMemReportCurrentAllocBytes));
    EXPECT_EQ(Count(Get("MemoryReport1_Game_CurrentAllocBytes.txt"), " #2 Game"), 2u);

    // Every frame's text holds "(": with all frames dropped the two sites
    // are one.
    const char* const filters[] = {"(", nullptr};
    ASSERT_TRUE(Write(kJBMemReportCurrentAllocBytes, filters));
    const std::string merged = Get("MemoryReport2_Game_CurrentAllocBytes.txt");
    EXPECT_EQ(Count(merged, " #2 Game"), 0u);
    EXPECT_NE(merged.find("id: 1, curBytes: 400, min/maxBytes: 100 300, curAlloc: 2, totAlloc: 2, totBytes: 400"),
              std::string::npos);
}

class cCountingDumper final : public cIJBMemoryObjectDumper {
public:
    void DumpObjects(const char* folder) override { folders.push_back(folder); }
    std::vector<std::string> folders;
};

TEST_F(MemoryReportTest, NothingIsWrittenWhenDisabledOrWithoutTheFolder) {
    cCountingDumper dumper;
    int32_t slot = -1;
    ASSERT_TRUE(mReport.RegisterModule("Game", &slot, false, false, 0, &dumper));
    EXPECT_FALSE(mReport.RegisterModule(nullptr, &slot, false, false, 0, nullptr));
    mReport.RecordAlloc(7, 10, 1);  // unknown slots are ignored
    mReport.RecordFree(-1, 10, 1);

    EXPECT_FALSE(mReport.WriteReport(P("missing").c_str(), kJBMemReportAll, nullptr, 0, 0, 10, false, nullptr, 0));
    EXPECT_TRUE(FolderNames().empty());
    EXPECT_FALSE(mReport.IsWritingReport());

    ASSERT_TRUE(Write(kJBMemReportObjects));
    EXPECT_EQ(dumper.folders, std::vector<std::string>{Path()});
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"MemoryReport1.txt"});

    EXPECT_TRUE(mReport.IsEnabled());
    mReport.ClearMemoryReportFlag();
    EXPECT_FALSE(mReport.IsEnabled());
    EXPECT_FALSE(Write(kJBMemReportAll));
    EXPECT_EQ(FolderNames().size(), 1u);
    EXPECT_EQ(mReport.GetReportNumber(), 1);
}

TEST(MemoryReportProcess, ModulesFindTheOneObjectByName) {
    cJBMemoryReport* report = GetMemoryReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report, __export__GetMemoryReport());
    EXPECT_EQ(plat::GetExport(plat::GetProgramModule(), "__export__GetMemoryReport"),
              reinterpret_cast<plat::ExportedFunction>(&__export__GetMemoryReport));
}

TEST(MemoryReportProcess, FormatCallStackWritesOneLinePerFrame) {
    cJBMemoryReport report;
    cXKString all, numbered;
    report.FormatCallStack(all, 0, 3, 0);
    report.FormatCallStack(numbered, 0, 2, kJBMemFormatNumbered);
    const std::string text = all.CStr();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    const std::string lines = numbered.CStr();
    EXPECT_EQ(lines.substr(0, 3), " 0 ");
    EXPECT_NE(lines.find("\n 1 "), std::string::npos);
}

}  // namespace
