#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantDataManager.h"

namespace wantdatamanagertests {

using k2gsystem::cSystemHost;
using wantfake::cFakeWantServices;

constexpr uint32_t kDataDir = 0x4DD1E035;
constexpr uint32_t kDefinitionsDir = 0x0D7EB18B;
constexpr uint32_t kTreesDir = 0x0D7EBAF1;

std::string Definition(uint32_t id, const char* name) {
    return std::string("<?xml version=\"1.0\"?><cJBPropertySetString>") +
           "<AnyUint32 key=\"id\" type=\"0xeb61e4f7\">" + std::to_string(id) + "</AnyUint32>" +
           "<AnyString key=\"nodeText\" type=\"0x0b8bea18\">" + name + "</AnyString></cJBPropertySetString>";
}

std::string Tree(uint32_t treeId, uint32_t nodeId, uint32_t wantId) {
    return "<tree version=\"1\"><cJBPropertySetString><AnyUint32 key=\"id\" type=\"0xeb61e4f7\">" +
           std::to_string(treeId) + "</AnyUint32></cJBPropertySetString><wantNode><cJBPropertySetString>" +
           "<AnyUint32 key=\"id\" type=\"0xeb61e4f7\">" + std::to_string(nodeId) + "</AnyUint32>" +
           "<AnyUint32 key=\"wantID\" type=\"0xeb61e4f7\">" + std::to_string(wantId) +
           "</AnyUint32></cJBPropertySetString><children/></wantNode></tree>";
}

void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The persistence system over a temporary data folder holding both
// packages, loose definitions and trees, and the test tree.
struct Fixture {
    cSystemHost host;
    cFakeWantServices services;
    cJBRefPtr<cIQHWantDataManager> manager{QHCreateWantDataManager()};

    Fixture() {
        host.Set(kDataDir, {host.P("wants/")});
        host.Set(kDefinitionsDir, {host.P("wants/definitions/")});
        host.Set(kTreesDir, {host.P("wants/trees/")});
        k2gsystem::WritePackage(host.P("wants/Wants.package"),
                                {{{kQHWantDefinitionType, 1, 1, 0}, Definition(43981, "first")},
                                 {{kQHWantDefinitionType, 1, 2, 0}, Definition(43981, "second")},
                                 {{kQHWantDefinitionType, 1, 3, 0}, Definition(7, "seven")}});
        k2gsystem::WritePackage(host.P("wants/WantTrees.package"),
                                {{{kQHWantTreeType, 1, 1, 0}, Tree(1, 10, 43981)},
                                 {{kQHWantTreeType, 1, 2, 0}, Tree(1, 11, 7)},  // tree 1 again
                                 {{kQHWantTreeType, 1, 3, 0}, Tree(2, 12, 8)}});  // want 8 is loose
        WriteFile(host.P("wants/definitions/eight.xml"), Definition(8, "eight"));
        WriteFile(host.P("wants/trees/three.xml"), Tree(3, 13, 7));
        WriteFile(host.P("wants/Test/test4_tree.xml"), Tree(40, 14, 7));
        services.manager = manager.Get();
        services.persons = {3, 4};
        host.Start();
        // The host's framework has no message server of its own.
        cJBRefPtr<cIJBUnknown> object(JBNewMessageServerObject());
        cJBRefPtr<cIJBSystemService> service;
        EXPECT_TRUE(object->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()));
        EXPECT_TRUE(GetFrameWork()->RegisterService(service.Get()));
    }
    ~Fixture() {
        manager->Unload();
        services.manager = nullptr;
    }
};

TEST(WantDataManager, LoadsPackagesAndFolders) {
    Fixture f;
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(f.manager->Load());
    const QHWantDefinitionMap& definitions = f.manager->GetDefinitionMap();
    ASSERT_EQ(definitions.size(), 3u);
    EXPECT_EQ(definitions.at(43981)->GetName(), "second");  // the last of an id
    EXPECT_EQ(definitions.at(8)->GetName(), "eight");
    const QHWantTreeMap& trees = f.manager->GetTreeMap();
    ASSERT_EQ(trees.size(), 3u);
    EXPECT_EQ(f.manager->GetTree(1)->GetID(), 10u);  // the first root of a tree wins
    EXPECT_EQ(f.manager->GetTree(2)->GetID(), 12u);
    EXPECT_EQ(f.manager->GetTree(3)->GetID(), 13u);
    // A second Load does nothing.
    EXPECT_TRUE(f.manager->Load());
    EXPECT_EQ(trees.size(), 3u);

    ASSERT_TRUE(f.manager->LoadTestTree(4));
    EXPECT_EQ(f.manager->GetTreeMap().size(), 1u);
    EXPECT_NE(f.manager->GetTree(40), nullptr);
    EXPECT_FALSE(f.manager->LoadTestTree(5));
    EXPECT_TRUE(f.manager->GetTreeMap().empty());

    EXPECT_TRUE(f.manager->Unload());
    EXPECT_TRUE(f.manager->GetDefinitionMap().empty());
    EXPECT_TRUE(f.manager->Unload());
    // Loaded again, as a reload does.
    ASSERT_TRUE(f.manager->Load());
    EXPECT_EQ(f.manager->GetTreeMap().size(), 3u);
}

TEST(WantDataManager, ChangesGiveOneReload) {
    Fixture f;
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(f.manager->Load());
    cIJBMessageServer* server = GetMessageServer();
    ASSERT_NE(server, nullptr);
    cJBRefPtr<cIJBMessageTarget> target;
    ASSERT_TRUE(f.manager->QueryInterface(kJBIID_cIJBMessageTarget, target.ReceiveInto()));
    for (int i = 0; i < 3; ++i) {
        auto change = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgWantFolderChanged));
        EXPECT_TRUE(target->DoMessage(change.Get()));
    }
    EXPECT_EQ(f.services.resets, 0);
    while (server->GetPostedCount())
        server->DeliverPosted();
    EXPECT_EQ(f.services.resets, 1);
    EXPECT_EQ(f.services.refreshed, (std::vector<int16_t>{3, 4}));
    EXPECT_EQ(f.manager->GetTreeMap().size(), 3u);
}

TEST(WantDataManager, FactoryMakesDefinitionsOnly) {
    cFakeWantServices services;
    cJBRefPtr<cIQHWantDataManager> manager(QHCreateWantDataManager());
    cJBRefPtr<cIJBResourceFactory> factory;
    ASSERT_TRUE(manager->QueryInterface(kJBIID_cIJBResourceFactory, factory.ReceiveInto()));
    cJBRefPtr<cIQHWantDefinition> definition;
    ASSERT_TRUE(factory->CreateResource(kQHWantDefinitionType, kQHIID_cIQHWantDefinition,
                                        reinterpret_cast<void**>(definition.ReceiveInto()), 0, 0));
    auto resource = JBQueryRef<cIJBPersistResource>(definition.Get(), kJBIID_cIJBPersistResource);
    EXPECT_EQ(resource->GetType(), kQHWantDefinitionType);
    void* other = nullptr;
    EXPECT_FALSE(factory->CreateResource(kQHWantTreeType, kQHIID_cIQHWantDefinition, &other, 0, 0));
    // Without the persistence system Load answers false.
    EXPECT_FALSE(manager->Load());
}

}  // namespace wantdatamanagertests
