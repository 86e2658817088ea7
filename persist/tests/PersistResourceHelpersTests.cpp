#include "persist/game/h/QHResourceHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commandparser/h/JBPathSource.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace resourcehelpertests {

using k2gsystem::cSystemHost;
using k2gsystem::cTypedValue;
using k2gsystem::Key;
using k2gsystem::ReadText;
using k2gsystem::WritePackage;

class ResourceHelpers : public ::testing::Test {
protected:
    void SetUp() override { host.Start(); }
    void TearDown() override { host.Stop(); }
    cIJBPersistDBSegment* Mount(const std::string& rel, const std::map<cJBResourceKey, std::string>& records) {
        WritePackage(host.P(rel), records);
        EXPECT_TRUE(host.system->MountPackageFile(cXKString(host.P(rel).c_str())));
        return host.Mounted(rel);
    }
    cSystemHost host;
};

TEST_F(ResourceHelpers, PackedPathsReadScriptsFromPackages) {
    const cJBResourceKey script = MakeResourceKey("Scripts/Init", kQHPackedPathRenderType, nullptr);
    cJBResourceKey parsed;
    ParseResourceName(parsed, "Scripts/Init", kQHPackedPathRenderType);
    EXPECT_EQ(script, parsed);
    Mount("data0/scripts.package",
          {{script, "echo hi"}, {MakeResourceKey("empty", kQHPackedPathRenderType, nullptr), ""}});

    cJBRefPtr<cIJBPathSource> source(QHCreatePackedPathSource(kQHPackedPathRenderType));
    EXPECT_TRUE(source->IsSupportedPath("packed:/x"));
    EXPECT_FALSE(source->IsSupportedPath("Packed:/x"));
    EXPECT_FALSE(source->IsSupportedPath("/packed:/x"));
    // Extensions name the same resource.
    EXPECT_TRUE(source->Exists("packed:/Scripts/Init.txt"));
    EXPECT_TRUE(source->Exists("packed:/Scripts/Init.cfg"));
    EXPECT_FALSE(source->Exists("packed:/Scripts/Missing.txt"));
    EXPECT_FALSE(source->Exists("Scripts/Init.txt"));
    std::vector<char> bytes;
    ASSERT_TRUE(source->ReadFile("packed:/Scripts/Init.txt", bytes));
    EXPECT_EQ(std::string(bytes.data(), bytes.size()), std::string("echo hi", 8));
    ASSERT_TRUE(source->ReadFile("packed:/empty", bytes));
    EXPECT_EQ(bytes.size(), 1u);
    EXPECT_FALSE(source->ReadFile("packed:/Scripts/Missing.txt", bytes));
    cXKString out;
    source->ResolvePath("b.txt", "packed:/Scripts/a.txt", out);
    EXPECT_STREQ(out.CStr(), "packed:/Scripts/b.txt");
    source->ResolvePath("b.txt", "plain", out);
    EXPECT_STREQ(out.CStr(), "b.txt");
    EXPECT_FALSE(source->NormalizePath("packed:/x", out));
}

TEST_F(ResourceHelpers, TypedObjectsGoToAndComeFromResources) {
    const uint32_t group = host.system->GetLocalGroupId("saves");
    cIJBPersistDBSegment* segment = Mount("user/saves.package", {{Key(9, group, 1), "old bytes, longer"}});
    ASSERT_NE(segment, nullptr);
    cTypedValue value(9, 0xA1B2C3D4);
    ASSERT_TRUE(SaveToResource(value, Key(9, group, 1)));
    EXPECT_EQ(ReadText(*segment, Key(9, group, 1)), std::string("\xd4\xc3\xb2\xa1", 4));
    ASSERT_TRUE(SaveToResource(value, Key(9, group, 2)));
    cTypedValue back(9);
    ASSERT_TRUE(LoadFromResource(back, Key(9, group, 2)));
    EXPECT_EQ(back.value, 0xA1B2C3D4u);
    EXPECT_FALSE(LoadFromResource(back, Key(9, group, 3)));

    cIJBUnknown* codec = nullptr;
    EXPECT_FALSE(GetJpegCodec(&codec));  // no image codec in this program yet
}

}  // namespace resourcehelpertests
