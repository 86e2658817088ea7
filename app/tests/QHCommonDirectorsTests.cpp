#include <gtest/gtest.h>

#include "app/shell/h/QHProgramDirectors.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

TEST(QHCommonDirectors, OfferTheSharedClassesAndStartWithoutTheMissingServices) {
    cJBCOMDirector* common = GetCommonCOMDirector();
    cJBCOMDirector* sibling = GetCommonCOMDirectorB();
    EXPECT_EQ(common->GetDirectorID(), 0xC93EF224u);
    EXPECT_EQ(sibling->GetDirectorID(), 0xABE2FC1Du);
    EXPECT_EQ(GetCommonCOMDirector(), common);

    cIQHDataTables* tables = nullptr;
    ASSERT_TRUE(common->GetClassObject(kJBCLSID_cQHDataTables, kJBIID_cIQHDataTables,
                                       reinterpret_cast<void**>(&tables)));
    ASSERT_NE(tables, nullptr);
    tables->Release();

    // The common services are not linked in yet: the start skips them.
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    EXPECT_TRUE(common->OnStart(&com));
    EXPECT_TRUE(sibling->OnStart(&com));
    EXPECT_TRUE(common->OnStart(nullptr));
}

}  // namespace
