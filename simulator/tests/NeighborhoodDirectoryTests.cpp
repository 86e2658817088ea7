// The neighbourhood directory and the lot registry over the real
// persistence system in a temporary user data folder: ids, groups and
// members, free folder names, removal (files deleted only inside the user
// "Neighborhoods" folder), the directory record, and a registry opening a
// main neighbourhood with its dependent from their packages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHLotRegistry.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/sim/h/QHTuning.h"

namespace neighborhooddirectorytests {

namespace fs = std::filesystem;
using k2gsystem::cSystemHost;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    EXPECT_TRUE(made->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

cJBCOMDirector* Director() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB01) {
            RegisterClassFactory(kQHCLSID_cQHNeighborhood, &QHCreateNeighborhood);
            RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
            RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
        }
    };
    static cDirector director;
    return &director;
}

cJBRefPtr<cIQHDescribedRecord> Descriptor(const char* folder, uint32_t kind, int32_t id, uint32_t group = 0) {
    auto d = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    d->SetFurtherA(folder);
    d->SetName(folder);
    d->SetKind(kind);
    d->SetValueA(id);
    d->SetRecordKey(cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0});
    return d;
}

class NeighborhoodDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        host.extraDirector = Director();
        host.Start();
        directory = Make<cIQHNeighborhoodDirectory>(&QHCreateNeighborhoodDirectory, kJBIID_cIQHNeighborhoodDirectory);
    }
    void TearDown() override {
        if (directory)
            directory->Clear();
        directory.Reset();
        host.Stop();
    }
    std::string User(const std::string& rel) { return host.P("user/Neighborhoods/" + rel); }
    std::vector<int32_t> VisibleIds() {
        std::vector<int32_t> ids;
        for (cIQHDescribedRecord* d = directory->GetFirst(); d; d = directory->GetNext())
            ids.push_back(d->GetValueA());
        return ids;
    }

    cSystemHost host;
    cJBRefPtr<cIQHNeighborhoodDirectory> directory;
};

TEST_F(NeighborhoodDirectory, IdsGroupsAndMembers) {
    auto a = Descriptor("N001", 1, -1);
    auto b = Descriptor("N002", 1, 1);  // id taken: raised until free
    auto tutorial = Descriptor("Tutorial", 1, 0);
    tutorial->SetFlagsMask(kQHDescriptorHidden, true);
    auto suburb = Descriptor("n001", 4, 0);  // id 0 only for the tutorial
    auto college = Descriptor("N001", 2, -1);
    for (auto* d : {a.Get(), b.Get(), tutorial.Get(), suburb.Get(), college.Get()})
        ASSERT_TRUE(directory->AddNeighborhood(d));
    EXPECT_FALSE(directory->AddNeighborhood(a.Get()));  // already in its group
    EXPECT_EQ(a->GetValueA(), 1);
    EXPECT_EQ(b->GetValueA(), 2);
    EXPECT_EQ(tutorial->GetValueA(), 0);
    EXPECT_EQ(suburb->GetValueA(), 3);
    EXPECT_EQ(VisibleIds(), (std::vector<int32_t>{1, 2, 3, 4}));  // the tutorial stays hidden
    EXPECT_EQ(directory->FindByName("n001"), a.Get());
    EXPECT_EQ(directory->FindByDisplayName("n002"), b.Get());
    EXPECT_EQ(directory->CountMembers("N001", 0, -1), 2);
    EXPECT_EQ(directory->CountMembers("N001", 4, -1), 1);
    EXPECT_EQ(directory->CountMembers("N009", 0, -1), 0);
    EXPECT_TRUE(fs::is_directory(User("N001/Lots")));
    EXPECT_TRUE(fs::is_directory(User("N001/Characters")));

    // A second main neighbourhood of the folder takes over as primary.
    auto replacement = Descriptor("N001", 1, -1);
    ASSERT_TRUE(directory->AddNeighborhood(replacement.Get()));
    EXPECT_EQ(directory->FindByName("N001"), replacement.Get());
    std::vector<cIQHDescribedRecord*> members;
    ASSERT_TRUE(directory->GetGroupMembers("N001", members));
    EXPECT_EQ(members.size(), 3u);
    EXPECT_EQ(members.back(), a.Get());

    // A folder name that is not one path component is never registered.
    auto escape = Descriptor("../x", 1, -1);
    EXPECT_FALSE(directory->AddNeighborhood(escape.Get()));
    EXPECT_EQ(directory->FindByName("../x"), nullptr);
    EXPECT_FALSE(fs::exists(host.P("user/x")));
}

TEST_F(NeighborhoodDirectory, FreeNamesSkipGroupsAndFolders) {
    cXKString name;
    directory->FindFreeName(name);
    EXPECT_STREQ(name.CStr(), "N001");
    auto a = Descriptor("N001", 1, -1);
    auto b = Descriptor("N002", 1, -1);
    directory->AddNeighborhood(a.Get());
    directory->AddNeighborhood(b.Get());
    directory->FindFreeName(name);
    EXPECT_STREQ(name.CStr(), "N003");
    fs::create_directories(User("N003"));
    fs::create_directories(User("N004"));
    directory->FindFreeName(name);
    EXPECT_STREQ(name.CStr(), "N005");
}

TEST_F(NeighborhoodDirectory, RemovingMainAndDependent) {
    const uint32_t suburbGroup = host.system->GetLocalGroupId("N001_Suburb1");
    auto main = Descriptor("N001", 1, -1);
    auto suburb = Descriptor("N001", 4, -1, suburbGroup);
    auto other = Descriptor("N002", 1, -1);
    for (auto* d : {main.Get(), suburb.Get(), other.Get()})
        directory->AddNeighborhood(d);
    k2gsystem::WritePackage(User("N001/N001_Neighborhood.package"), {{k2gsystem::Key(1, 1, 1), "x"}});
    k2gsystem::WritePackage(User("N001/N001_Suburb1.package"),
                            {{k2gsystem::Key(kQHTypeNeighborhoodDescriptor, suburbGroup, 1), "x"}});
    ASSERT_TRUE(host.system->MountPackageFile(cXKString(User("N001/N001_Suburb1.package").c_str())));
    std::ofstream(User("N001/N001_Suburb1.png")) << "png";
    std::ofstream(User("N001/Lots/N001_Lot1.package")) << "lot";
    // A link inside the folder that points outside: removed as a link,
    // its target untouched.
    fs::create_directories(host.P("outside"));
    std::ofstream(host.P("outside/keep.txt")) << "keep";
    fs::create_directory_symlink(host.P("outside"), User("N001/Characters/link"));

    // A dependent removes its own package files only.
    ASSERT_TRUE(directory->RemoveNeighborhood(suburb.Get()));
    EXPECT_EQ(directory->FindById(suburb->GetValueA()), nullptr);
    EXPECT_EQ(directory->CountMembers("N001", 0, -1), 0);
    EXPECT_FALSE(fs::exists(User("N001/N001_Suburb1.package")));
    EXPECT_FALSE(fs::exists(User("N001/N001_Suburb1.png")));
    EXPECT_TRUE(fs::exists(User("N001/N001_Neighborhood.package")));
    EXPECT_TRUE(fs::exists(User("N001/Lots/N001_Lot1.package")));

    auto again = Descriptor("N001", 4, -1);
    directory->AddNeighborhood(again.Get());
    ASSERT_TRUE(directory->RemoveNeighborhood(main.Get()));
    EXPECT_EQ(directory->FindByName("N001"), nullptr);
    EXPECT_EQ(directory->FindById(again->GetValueA()), nullptr);
    EXPECT_FALSE(fs::exists(User("N001")));
    EXPECT_TRUE(fs::exists(host.P("outside/keep.txt")));
    EXPECT_EQ(directory->FindByName("N002"), other.Get());
    EXPECT_FALSE(directory->RemoveNeighborhood(nullptr));
}

TEST_F(NeighborhoodDirectory, RecordRefusesALaterContentLevel) {
    cJBRefPtr<cIJBStreamable> record;
    ASSERT_TRUE(directory->QueryInterface(kJBIID_cIJBStreamable, record.ReceiveInto()));
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    ASSERT_TRUE(record->Write(*out));
    EXPECT_EQ(out->GetSize(), 8u);
    EXPECT_TRUE(record->Read(*out));
    for (uint32_t level : {4u, 5u}) {
        cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
        in->WriteUInt32(2);
        in->WriteUInt32(level);
        EXPECT_EQ(record->Read(*in), level == 4) << level;
    }
}

// ---------------------------------------------------------------- registry

class LotRegistry : public NeighborhoodDirectory {
protected:
    void SetUp() override {
        NeighborhoodDirectory::SetUp();
        QHSetLotRegistryDirectory(directory.Get());
        mainGroup = host.system->GetLocalGroupId("N001_Neighborhood");
        suburbGroup = host.system->GetLocalGroupId("N001_Suburb1");
        WriteNeighborhood("N001/N001_Neighborhood.package", mainGroup);
        WriteNeighborhood("N001/N001_Suburb1.package", suburbGroup);
        main = Descriptor("N001", 1, -1, mainGroup);
        suburb = Descriptor("N001", 4, -1, suburbGroup);
        directory->AddNeighborhood(main.Get());
        directory->AddNeighborhood(suburb.Get());
        registry = Make<cIQHLotRegistry>(&QHCreateLotRegistry, kJBIID_cIQHLotRegistry);
    }
    void TearDown() override {
        registry->Close();
        registry.Reset();
        QHSetLotRegistryDirectory(nullptr);
        main.Reset();
        suburb.Reset();
        NeighborhoodDirectory::TearDown();
    }
    void WriteNeighborhood(const std::string& rel, uint32_t group) {
        auto n = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        cJBRefPtr<cXKMemoryStream> bytes(new cXKMemoryStream);
        ASSERT_TRUE(n->Write(*bytes));
        const std::string record(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetSize());
        k2gsystem::WritePackage(User(rel), {{k2gsystem::Key(kQHTypeNeighborhood, group, 1), record}});
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(User(rel).c_str())));
    }
    static void AddLot(cIQHNeighborhood* n, int32_t id) {
        auto lot = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
        lot->SetId(id);
        lot->GetDescription()->SetName(("Lot " + std::to_string(id)).c_str());
        ASSERT_TRUE(n->AddLot(lot.Get()));
    }

    uint32_t mainGroup = 0, suburbGroup = 0;
    cJBRefPtr<cIQHDescribedRecord> main, suburb;
    cJBRefPtr<cIQHLotRegistry> registry;
};

TEST_F(LotRegistry, OpensTheGroupAndIndexesItsLots) {
    EXPECT_EQ(registry->GetNextLotId(0), 0);
    ASSERT_TRUE(registry->OpenGroup(suburb.Get()));
    cIQHNeighborhood* current = registry->GetCurrent();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(registry->GetMain(), nullptr);
    EXPECT_NE(current, registry->GetMain());
    EXPECT_EQ(current->GetMainNeighborhood(), registry->GetMain());
    EXPECT_EQ(registry->GetNeighborhood(suburbGroup), current);

    AddLot(registry->GetMain(), 3);
    AddLot(current, 7);
    AddLot(current, 9);
    registry->RebuildLotIndex();
    EXPECT_EQ(registry->GetNextLotId(0), 3);
    EXPECT_EQ(registry->GetNextLotId(7), 9);
    EXPECT_EQ(registry->GetNextLotId(9), 0);
    EXPECT_EQ(registry->GetNextLotId(5), 0);
    EXPECT_EQ(registry->GetNeighborhoodOfLot(7), current);
    cXKString name;
    EXPECT_TRUE(registry->GetLotName(9, name));
    EXPECT_STREQ(name.CStr(), "Lot 9");

    registry->RebuildLotIndexExcept(7);
    std::vector<int32_t> ids;
    for (cIQHLot* lot = registry->GetFirstLot(); lot; lot = registry->GetNextLot())
        ids.push_back(lot->GetId());
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 9}));

    // A lot record of a lot another neighbourhood holds comes from there.
    EXPECT_EQ(registry->GetMain()->GetLotRecord(9), current->GetLotRecord(9));
    for (cIQHNeighborhood* n : {registry->GetMain(), current}) {
        EXPECT_TRUE(n->Save());
        EXPECT_TRUE(n->SaveLots());
    }
    EXPECT_TRUE(registry->Save());
}

TEST_F(LotRegistry, OpenWithoutADirectoryOpensNothing) {
    QHSetLotRegistryDirectory(nullptr);
    EXPECT_FALSE(registry->OpenGroup(main.Get()));
    EXPECT_EQ(registry->GetMain(), nullptr);
    EXPECT_TRUE(registry->Save());  // nothing to save
}

}  // namespace neighborhooddirectorytests
