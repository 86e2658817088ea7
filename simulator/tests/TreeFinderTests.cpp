#include "simulator/behaviour/h/QHTreeFinder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHTreeNames.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace findertests {

using namespace behaviourrecords;
using behaviourtests::Make;

TEST(TreeFinder, ScopesAndTheirIds) {
    auto finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    const struct {
        int16_t id;
        int32_t scope;
    } ids[] = {{255, 0}, {256, 1}, {4095, 1}, {4096, 2}, {8191, 2}, {8192, 3}, {10000, 3}, {10001, 0}, {-1, 0}};
    for (auto c : ids)
        EXPECT_EQ(finder->ScopeOfId(c.id), c.scope) << c.id;
    const struct {
        int32_t scope;
        int32_t first, last;
        const char* name;
    } scopes[] = {{0, 0, 0, "Primitives"}, {1, 256, 4095, "Global"}, {2, 4096, 8191, "Private"},
                  {3, 8192, 10000, "Semi-global"}, {4, 0, 0, "unknown"}, {-1, 0, 0, "unknown"}};
    for (auto c : scopes) {
        EXPECT_EQ(finder->FirstIdOfScope(c.scope), c.first);
        EXPECT_EQ(finder->LastIdOfScope(c.scope), c.last);
        cXKString name;
        finder->ScopeName(c.scope, name);
        EXPECT_STREQ(name.CStr(), c.name);
    }
    cXKString name("stale");
    finder->GetTreeName(0x7FFF, name);
    EXPECT_STREQ(name.CStr(), "***error***");
    finder->GetTreeName(4096, name);
    EXPECT_STREQ(name.CStr(), "");
    EXPECT_EQ(finder->GetTree(4096), nullptr);
    EXPECT_FALSE(finder->GetPrivateSourceName(name));
}

// Three packages as the global, private and semi-global sources; trees are
// loaded by the resource manager through the typed-resource factory.
class FinderFiles : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHTypedResourceFactory, kQHTypeBHAV, nullptr));
        system = new simfake::cFakeSimulatorSystem;
        system->loadThroughPersistence = true;
        ASSERT_TRUE(host.FrameWork()->RegisterService(system));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile,
                                                 files[i].ReceiveInto()));
            const char* names[] = {"Global.package", "Private.package", "SemiGlobal.package"};
            ASSERT_EQ(files[i]->Open(cXKString(host.P(std::string("user/") + names[i]).c_str()), 1), 0);
        }
        finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    }
    void TearDown() override {
        QHClearBreakpoints();
        finder.Reset();
        for (auto& file : files)
            file.Reset();
        system->Clear();
        host.Stop();
    }
    // A tree record whose record name is the tree's name.
    void PutTree(cIQHResourceFile* file, uint16_t id, const char* name, int nodes) {
        std::vector<Node> list(static_cast<std::size_t>(nodes), Node{1, 0xFFFD, 0xFFFE, 0, {}});
        const std::string record = Tree(name, 0x8009, list).substr(64);
        cJBRefPtr<cIQHMemoryRecord> memory = k2gsystem::MemoryRecordOf(record);
        ASSERT_EQ(file->WriteResource(memory.Get(), kQHTypeBHAV, id, cXKString(name), 1), 0);
        ASSERT_EQ(file->SaveResource(memory.Get()), 0);
    }

    k2gsystem::cSystemHost host;
    simfake::cFakeSimulatorSystem* system = nullptr;
    cJBRefPtr<cIQHResourceFile> files[3];
    cJBRefPtr<cIQHTreeFinder> finder;
};

TEST_F(FinderFiles, FindsTreesAndNamesInTheirScopes) {
    PutTree(files[0].Get(), 300, "shared walk", 1);
    PutTree(files[1].Get(), 4096, "own walk", 2);
    PutTree(files[2].Get(), 8200, "walk", 3);
    PutTree(files[1].Get(), 4097, "walk", 1);
    PutTree(files[0].Get(), 301, "global only", 1);
    finder->Init(7, nullptr, files[0].Get(), files[1].Get(), files[2].Get());
    EXPECT_EQ(finder->GetOwnerId(), 7);
    EXPECT_EQ(finder->GetPrivateGroup(), files[1]->GetGroup());
    EXPECT_EQ(finder->GroupForId(8200), files[2]->GetGroup());
    EXPECT_EQ(finder->GroupForScope(1), files[0]->GetGroup());
    EXPECT_EQ(finder->SourceForId(100), nullptr);

    cIQHBehaviorTree* tree = finder->GetTree(8200);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->GetNodeCount(), 3);
    EXPECT_EQ(finder->GetTree(4200), nullptr);
    cXKString name;
    finder->GetTreeName(4096, name);
    EXPECT_STREQ(name.CStr(), "own walk");

    EXPECT_EQ(finder->FindTreeByName(cXKString("walk"), false, false), 4097);
    EXPECT_EQ(finder->FindTreeByName(cXKString("global only"), false, false), 301);
    EXPECT_EQ(finder->FindTreeByName(cXKString("global only"), true, false), 0);
    EXPECT_EQ(finder->FindTreeByName(cXKString("shared walk"), true, true), 0);
    ASSERT_TRUE(finder->GetPrivateSourceName(name));
    EXPECT_GT(name.Length(), 0u);
}

// The engine asks for its trees by fixed names: found only when spelled
// exactly, capitals and spaces included; a missing tree is id 0.
TEST_F(FinderFiles, EngineCalledTreesAreFoundByTheirExactNames) {
    PutTree(files[1].Get(), 4100, std::string(kQHTreeResetLot).c_str(), 1);
    PutTree(files[0].Get(), 310, std::string(kQHTreeHandleObjectIdChange).c_str(), 1);
    finder->Init(7, nullptr, files[0].Get(), files[1].Get(), files[2].Get());
    EXPECT_EQ(finder->FindTreeByName(cXKString(std::string(kQHTreeResetLot).c_str()), false, false), 4100);
    EXPECT_EQ(finder->FindTreeByName(cXKString(std::string(kQHTreeHandleObjectIdChange).c_str()), false, false), 310);
    for (const char* near : {"Reset Lot", "reset lot ", "ct - handle object id change", "CT - Handle Object ID"})
        EXPECT_EQ(finder->FindTreeByName(cXKString(near), false, false), 0) << near;
    EXPECT_EQ(finder->FindTreeByName(cXKString(std::string(kQHTreeRouteBlocked).c_str()), false, false), 0);
}

TEST_F(FinderFiles, BreakpointsFollowTheirFileAndTheTreesSize) {
    PutTree(files[1].Get(), 4096, "main", 3);
    finder->Init(0, nullptr, nullptr, files[1].Get(), nullptr);
    cXKString source;
    ASSERT_TRUE(finder->GetPrivateSourceName(source));
    const std::string path = host.P("breakpoints.txt");
    {
        std::ofstream out(path, std::ios::binary);
        // Three records announced, two present; node 9 lies past the tree.
        out << "3\r\n" << source.CStr() << "\r\n4096\r\n1\r\n" << source.CStr() << "\r\n4096\r\n9\r\n";
    }
    finder->LoadBreakpoints(cXKString(path.c_str()));
    EXPECT_EQ(QHBreakpointCount(), 2u);
    finder->ApplyAllBreakpoints();
    cIQHBehaviorTree* tree = finder->GetTree(4096);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->GetNode(1)->GetBreakpoint());
    EXPECT_EQ(QHBreakpointCount(), 1u);

    finder->SetBreakpoint(4096, 2, true);
    EXPECT_TRUE(tree->GetNode(2)->GetBreakpoint());
    EXPECT_EQ(tree->GetNode(2)->GetOpcode(), 1);
    finder->SetBreakpoint(4096, 1, false);
    EXPECT_FALSE(tree->GetNode(1)->GetBreakpoint());
    EXPECT_EQ(QHBreakpointCount(), 1u);
    finder->SetBreakpoint(4096, 200, true);  // past the tree: gone at once
    EXPECT_EQ(QHBreakpointCount(), 1u);

    // A missing file empties the list.
    finder->LoadBreakpoints(cXKString(host.P("missing.txt").c_str()));
    EXPECT_EQ(QHBreakpointCount(), 0u);
}

TEST_F(FinderFiles, CreatesSavesAndReloadsTrees) {
    finder->Init(0, nullptr, nullptr, files[1].Get(), nullptr);
    cJBRefPtr<cIQHBehaviorTree> made;
    ASSERT_TRUE(finder->CreateTree(4300, kJBIID_cIQHBehaviorTree, made.ReceiveInto(), cXKString("fresh")));
    cJBRefPtr<cIQHBehaviorTree> none;
    EXPECT_FALSE(finder->CreateTree(100, kJBIID_cIQHBehaviorTree, none.ReceiveInto(), cXKString("primitive")));
    ASSERT_TRUE(made);
    made->AddNode(1, 0xFFFD, 0xFFFD, nullptr);
    made->AddNode(2, 0, 0xFFFE, nullptr);
    EXPECT_EQ(finder->GetTree(4300), made.Get());
    ASSERT_TRUE(finder->SaveTree(4300));

    // Dropped everywhere, then read back from the package.
    system->Drop(behaviourtests::Key(kQHTypeBHAV, files[1]->GetGroup(), 4300));
    EXPECT_TRUE(finder->DiscardTree(4300));
    ASSERT_TRUE(finder->ReloadTree(4300));
    cIQHBehaviorTree* again = finder->GetTree(4300);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, made.Get());
    EXPECT_EQ(again->GetNodeCount(), 2);
    EXPECT_STREQ(again->NameString()->CStr(), "fresh");
    EXPECT_FALSE(finder->SaveTree(4301));
}

}  // namespace findertests
