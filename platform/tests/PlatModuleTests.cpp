#include "platform/h/PlatModule.h"

#include <gtest/gtest.h>

#include <string>

namespace {

int AnswerSeven() { return 7; }
int AnswerNine() { return 9; }

template <class F>
F As(plat::ExportedFunction f) {
    return reinterpret_cast<F>(f);
}

TEST(PlatModule, BuiltinModuleIsFoundByFileNameInAnyCaseAndFolder) {
    static const plat::BuiltinExport exports[] = {
        {"AnswerSeven", reinterpret_cast<plat::ExportedFunction>(&AnswerSeven)},
    };
    plat::RegisterBuiltinModule("K2GTest.dll", exports, 1);

    for (const char* path : {"K2GTest.dll", "k2gtest.DLL", "C:\\Some\\Folder\\k2gtest.dll",
                             "/no/such/folder/K2GTEST.dll"}) {
        SCOPED_TRACE(path);
        std::string error;
        plat::Module* module = plat::LoadModule(path, &error);
        ASSERT_NE(module, nullptr) << error;
        plat::ExportedFunction f = plat::GetExport(module, "AnswerSeven");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(As<int (*)()>(f)(), 7);
        // Export names are exact.
        EXPECT_EQ(plat::GetExport(module, "answerseven"), nullptr);
        EXPECT_EQ(plat::GetModulePath(module), path);
        EXPECT_TRUE(plat::FreeModule(module));
    }

    plat::UnregisterBuiltinModule("k2gtest.dll");
    std::string error;
    EXPECT_EQ(plat::LoadModule("K2GTest.dll", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(PlatModule, ProgramExportsAreFoundThroughTheProgramModule) {
    plat::Module* program = plat::GetProgramModule();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(plat::GetExport(program, "K2GTestProgramExport"), nullptr);

    plat::RegisterProgramExport("K2GTestProgramExport",
                                reinterpret_cast<plat::ExportedFunction>(&AnswerSeven));
    plat::RegisterProgramExport("K2GTestProgramExport",
                                reinterpret_cast<plat::ExportedFunction>(&AnswerNine));
    plat::ExportedFunction f = plat::GetExport(program, "K2GTestProgramExport");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(As<int (*)()>(f)(), 9);
    // The program module is never really freed.
    EXPECT_TRUE(plat::FreeModule(program));
    EXPECT_EQ(plat::GetExport(plat::GetProgramModule(), "K2GTestProgramExport"), f);
    EXPECT_FALSE(plat::GetModulePath(program).empty());
}

TEST(PlatModule, SharedLibrariesLoadFromTheSystemSearch) {
    std::string error;
    plat::Module* module = plat::LoadModule("libm.so.6", &error);
    ASSERT_NE(module, nullptr) << error;
    plat::ExportedFunction f = plat::GetExport(module, "cos");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(As<double (*)(double)>(f)(0.0), 1.0);
    EXPECT_EQ(plat::GetExport(module, "no_such_function_here"), nullptr);
    EXPECT_TRUE(plat::FreeModule(module));
}

TEST(PlatModule, FailuresAnswerNull) {
    std::string error;
    EXPECT_EQ(plat::LoadModule("/no/such/folder/libnothing.so", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(plat::LoadModule("", &error), nullptr);
    EXPECT_EQ(plat::LoadModule("libno-such-library-k2g.so"), nullptr);
    EXPECT_FALSE(plat::FreeModule(nullptr));
    EXPECT_EQ(plat::GetExport(nullptr, "cos"), nullptr);
    EXPECT_EQ(plat::GetModulePath(nullptr), "");
}

}  // namespace
