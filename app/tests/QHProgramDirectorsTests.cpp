#include "app/shell/h/QHProgramDirectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "persist/game/h/QHPersistSystem.h"

namespace {

TEST(QHProgramDirectors, TheApplicationDirectorBuildsTheTreeInTheProgramsOrder) {
    cJBCOMDirector* app = GetAppFWCOMDirector();
    EXPECT_EQ(GetProgramDirectorTable(), &GetProgramDirectorGetters());
    EXPECT_EQ(app->GetDirectorID(), kQHDirectorID_AppFW);
    const std::vector<cJBCOMDirector*> expected = {
        GetFrameWorkClassDirector(), GetGraphicsDirector(),   GetCommonCOMDirector(),
        GetScriptDirectorB(),        GetKernelDirector(),     GetGeometryDirector(),
        GetGfxLibraryDirector(),     GetDraw2DDirector(),     GetGameUIDirector(),
        GetPersistenceDirector(),    GetKynCOMDirector(),     GetRoutingDirector(),
        GetXMLParserDirector(),      GetWebServicesDirector(), GetCommonCOMDirectorB(),
        GetVideoCaptureDirector(),   GetScriptDirector(),
    };
    // Directors may bring children of their own; only the order of these
    // matters, each once.
    std::vector<cJBCOMDirector*> seen;
    for (cJBCOMDirector* child : app->GetChildren())
        if (std::find(expected.begin(), expected.end(), child) != expected.end())
            seen.push_back(child);
    EXPECT_EQ(seen, expected);
    // Every director answers its own id.
    std::vector<uint32_t> ids;
    for (cJBCOMDirector* d : expected)
        ids.push_back(d->GetDirectorID());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(QHProgramDirectors, TheProgramCreatesFilesThroughTheComponentObject) {
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    GetProgramDirector()->AddDirector(GetAppFWCOMDirector());
    EXPECT_TRUE(GetAppFWCOMDirector()->OnStart(&com));
    EXPECT_EQ(GetAppFWCOMDirector()->GetCOM(), &com);

    cIJBFile* file = nullptr;
    ASSERT_TRUE(com.GetClassObject(kJBCLSID_cXKFile, kJBIID_cIJBFile, reinterpret_cast<void**>(&file)));
    ASSERT_NE(file, nullptr);
    file->Release();
    // Class ids that nobody registered stay unknown.
    void* out = nullptr;
    EXPECT_FALSE(com.GetClassObject(0x7E57FFFE, 1, &out));
    EXPECT_EQ(out, nullptr);
}

}  // namespace
