#include <gtest/gtest.h>

#include "app/shell/h/QHProgramDirectors.h"
#include "commandparser/cheats/h/QHCheatConsole.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/glue/h/QHConfigurationManager.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHContentPackage.h"
#include "persist/game/h/QHContentRegistry.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "persist/game/h/QHSoundNameLookup.h"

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

    // So is the graphics configuration manager.
    cIQHConfigurationManager* configuration = nullptr;
    ASSERT_TRUE(common->GetClassObject(kJBCLSID_ConfigurationManager, kJBIID_cIQHConfigurationManager,
                                       reinterpret_cast<void**>(&configuration)));
    ASSERT_NE(configuration, nullptr);
    configuration->Release();

    // The cheat console and the cheat manager are offered too.
    for (uint32_t classId : {kJBCLSID_cQHCheatConsole, kJBCLSID_cQHCheatSystem}) {
        cIJBSystemService* service = nullptr;
        ASSERT_TRUE(common->GetClassObject(classId, kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)));
        service->Release();
    }

    // Of the common services only the cheat manager is linked in: the start
    // hands it to the framework and skips the others.
    // The component object finds them through the program's director tree,
    // as the application builds it.
    GetProgramDirector()->AddDirector(GetAppFWCOMDirector());
    cJBFrameWork framework;
    SetGlobalFrameWork(&framework);
    cJBCOM com;
    ASSERT_TRUE(com.Init());
    EXPECT_TRUE(common->OnStart(&com));
    EXPECT_TRUE(sibling->OnStart(&com));
    EXPECT_TRUE(common->OnStart(nullptr));
    cJBRefPtr<cIJBSystemService> cheats;
    EXPECT_TRUE(framework.FindService(kJBSID_CheatManager, kJBIID_cIJBSystemService, cheats.ReceiveInto()));
    cheats.Reset();
    // So is the content registry, which the framework's accessor finds.
    cJBRefPtr<cIQHContentRegistry> registry;
    EXPECT_TRUE(framework.FindService(kQHSID_ContentRegistry, kQHIID_cIQHContentRegistry, registry.ReceiveInto()));
    EXPECT_EQ(GetArgumentValueService(), registry.Get());
    registry.Reset();
    // The exchanged-content classes of the common director and the
    // application director's property-set factory and sound name lookup.
    const struct {
        cJBCOMDirector* director;
        uint32_t classId;
        uint32_t iid;
    } offered[] = {
        {common, kQHCLSID_cQHPackager, kQHIID_cIQHPackager},
        {common, kQHCLSID_cQHPackReader, kQHIID_cIQHPackReader},
        {common, kQHCLSID_cQHSaveGameInfo, kQHIID_cIQHSaveGameInfo},
        {GetAppFWCOMDirector(), kQHCLSID_cQHPropertySetResourceFactory, kJBIID_cIJBResourceFactory},
        {GetAppFWCOMDirector(), kQHCLSID_cQHSoundNameLookup, kQHIID_cIQHSoundNameLookup},
    };
    for (const auto& o : offered) {
        cIJBUnknown* object = nullptr;
        ASSERT_TRUE(o.director->GetClassObject(o.classId, o.iid, reinterpret_cast<void**>(&object))) << o.classId;
        object->Release();
    }
    FrameWorkShutDown();
    SetGlobalFrameWork(nullptr);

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
