#include "framework/text/h/JBFontDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeUIServices.h"

namespace {

class FontDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    template <class T>
    T* Register(T* service) {
        EXPECT_TRUE(mFrameWork->RegisterService(service));
        return service;
    }
    void RegisterAll() {
        mFonts = Register(new cFakeFontService);
        Register(new cFakeAppWindowService);
        Register(new cFakeWinLibraryService);
    }
    // The calls the description led to; the font is released.
    std::vector<std::string> Create(const char* description, uint32_t* valueOut = nullptr) {
        mFonts->log.clear();
        uint32_t value = 0xDEAD;
        cIJBFont* font = CreateFontFromDescription(cXKString(description), value);
        if (valueOut)
            *valueOut = value;
        EXPECT_NE(font, nullptr) << description;
        if (font)
            font->Release();
        return mFonts->log;
    }

    cJBFrameWork* mFrameWork = nullptr;
    cFakeFontService* mFonts = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(FontDescriptionTest, PlainDescriptionMakesASharedBlackFont) {
    RegisterAll();
    uint32_t value = 1;
    EXPECT_EQ(Create("Arial,12", &value),
              (Log{"create Arial 0 12 0 shared", "colors FF000000 8000000"}));
    EXPECT_EQ(value, 0u);
    Create("Arial,12,,0x1F", &value);
    EXPECT_EQ(value, 31u);
}

TEST_F(FontDescriptionTest, AttributesTable) {
    RegisterAll();
    struct Case {
        const char* description;
        Log expected;
    } cases[] = {
        {"Arial,10,Bold|ITALIC", {"create Arial 0 10 3 shared", "colors FF000000 8000000"}},
        {"Arial,10,under|strikethrough|shadow|private",
         {"create Arial 0 10 28 private", "colors FF000000 8000000"}},
        {"Arial,10,aa=background",
         {"create Arial 0 10 0 shared", "aa 3", "colors FF000000 8000000"}},
        {"Arial,10,aa=sideways", {"create Arial 0 10 0 shared", "colors FF000000 8000000"}},
        {"Arial,10,aa=none|aa=Color",
         {"create Arial 0 10 0 shared", "aa 2", "colors FF000000 8000000"}},
        {"Arial,10,color=255", {"create Arial 0 10 0 shared", "colors FFFF0000 FF000000"}},
        {"\"Times, New\",9,\"bgcolor=1,2,3|gamma=1.5|sharpness=0.25\"",
         {"create Times, New 0 9 0 shared", "colors FF000000 FF010203", "gamma 1.5",
          "sharpness 0.25"}},
        {"Arial,10,xscale=2|linespacing=-3|wobble=1",
         {"create Arial 0 10 0 shared", "colors FF000000 8000000", "scale 2 1",
          "spacing 0 -3"}},
        {"Arial,10,charspacing=4|yscale=0.5",
         {"create Arial 0 10 0 shared", "colors FF000000 8000000", "scale 1 0.5",
          "spacing 4 0"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Create(c.description), c.expected) << c.description;
}

TEST_F(FontDescriptionTest, MissingServices) {
    uint32_t value = 0;
    // No font service: no font, but the value is still read.
    EXPECT_EQ(CreateFontFromDescription(cXKString("Arial,12,,ff"), value), nullptr);
    EXPECT_EQ(value, 255u);

    // A font without the window library gets no set-up; a refused font is null.
    mFonts = Register(new cFakeFontService);
    EXPECT_EQ(Create("Arial,12,\"aa=bg|color=1,2,3\""), (Log{"create Arial 0 12 0 shared"}));
    mFonts->refuse = true;
    EXPECT_EQ(CreateFontFromDescription(cXKString("Arial,12"), value), nullptr);
    mFonts->refuse = false;

    // Without the colour converter colours are packed as they are.
    Register(new cFakeWinLibraryService);
    EXPECT_EQ(Create("Arial,12,\"color=1,2,3\""),
              (Log{"create Arial 0 12 0 shared", "colors 10203 0"}));
    // Unquoted, the commas end the attribute field: only red is read, and
    // the next field is taken as the value.
    uint32_t unquoted = 0;
    EXPECT_EQ(Create("Arial,12,color=1,2,3", &unquoted),
              (Log{"create Arial 0 12 0 shared", "colors 10000 0"}));
    EXPECT_EQ(unquoted, 2u);
}

}  // namespace
