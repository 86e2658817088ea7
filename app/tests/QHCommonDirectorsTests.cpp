#include <gtest/gtest.h>

#include "app/shell/h/QHProgramDirectors.h"
#include "commandparser/h/JBCommandParser.h"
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

    // The command parser comes from its own director, which the application's
    // director reaches, and not from the common one.
    cJBCOMDirector* parsers = GetParserCOMDirector();
    EXPECT_EQ(parsers->GetDirectorID(), 0x69CFC8F9u);
    void* out = nullptr;
    EXPECT_FALSE(common->GetClassObject(kJBCLSID_cJBCommandParser, kJBIID_cIJBCommandParser, &out));
    cIJBCommandParser* parser = nullptr;
    ASSERT_TRUE(GetAppFWCOMDirector()->GetClassObject(kJBCLSID_cJBCommandParser, kJBIID_cIJBCommandParser,
                                                       reinterpret_cast<void**>(&parser)));
    ASSERT_NE(parser, nullptr);
    parser->Release();
    EXPECT_TRUE(parsers->OnStart(&com));
}

}  // namespace
