// The neighbourhood package loader and the view-transition worker over the
// sample neighbourhood in a temporary user data folder: the loader's modes,
// lot packages left open or let go, content of an uninstalled location put
// out of sight with its files kept, the view transition's answer, and a
// save interrupted at any byte keeping the last one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHFamily.h"
#include "platform/h/PlatFile.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/source/QHWorkerSupport.h"
#include "simulator/sim/h/QHFamilyDirectory.h"
#include "simulator/tests/FakePropertiesService.h"
#include "simulator/tests/NeighborhoodWorkerSupport.h"
#include "tools/samplegen/h/QHSampleNeighborhood.h"

namespace neighborhoodloadtests {

namespace fs = std::filesystem;
using namespace neighborhoodworkers;
using qhworkers::eEntry;

constexpr uint32_t kReply = 0x7E570020;

cJBCOMDirector* FamilyDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB08) {
            RegisterClassFactory(kQHCLSID_cQHFamilyDirectory, &QHCreateFamilyDirectory);
        }
    };
    static cDirector director;
    return &director;
}

bool gUniversityInstalled = true;
bool ContentLocation(uint32_t location) { return location != 1 || gUniversityInstalled; }

class NeighborhoodLoad : public ::testing::Test {
protected:
    void SetUp() override { Begin("game.exe"); }
    void Begin(const char* commandLine) {
        host.Start(commandLine);
        static const bool added = [] {
            GetProgramDirector()->AddDirector(FamilyDirector());
            return true;
        }();
        (void)added;
        ASSERT_TRUE(host.host.FrameWork()->RegisterService(properties.Get()));
        ASSERT_TRUE(QHWriteSampleNeighborhood(host.host.P("user/Neighborhoods"), &sample));
        Mount(sample.neighborhoodPackage);
        directory = cJBRefPtr<cIQHNeighborhoodDirectory>(
            static_cast<cIQHNeighborhoodDirectory*>(qhworkers::Create(kQHCLSID_cQHNeighborhoodDirectory,
                                                                       kJBIID_cIQHNeighborhoodDirectory)));
        directory->Release();
        qhworkers::SetEntry(eEntry::NeighborhoodDirectory, directory.Get());
        directory->Refresh();
        host.Worker(&QHCreateNeighborhoodPackageLoader);
        host.Worker(&QHCreateViewTransitionWorker);
    }
    void TearDown() override { End(); }
    void End() {
        if (cIQHLotRegistry* registry = Registry())
            registry->Close();
        QHSetLotRegistryDirectory(nullptr);
        QHClearComponentEntries();
        if (directory)
            directory->Clear();
        directory.Reset();
        host.host.FrameWork()->UnregisterService(properties.Get());
        host.Stop();
        SetContentLocationTest(nullptr);
    }
    void Mount(const std::string& path) {
        ASSERT_TRUE(host.host.system->MountPackageFile(cXKString(path.c_str())));
    }
    static cIQHLotRegistry* Registry() {
        return qhworkers::As<cIQHLotRegistry>(qhworkers::GetEntry(eEntry::LotRegistry), kJBIID_cIQHLotRegistry);
    }
    static cIQHNeighborhood* Current() {
        return qhworkers::As<cIQHNeighborhood>(qhworkers::GetEntry(eEntry::CurrentNeighborhood), kJBIID_cIQHNeighborhood);
    }

    // Posts the request with a reply in data4 and pumps until the reply
    // came: its data2, or -1 when it never came.
    int Run(uint32_t type, uint32_t data1, uint32_t data2, cIJBUnknown* slot) {
        cJBRefPtr<cIJBMessage> reply = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kReply));
        cJBRefPtr<cIJBMessage> request = Request(type, data1, data2);
        request->SetInterface(slot);
        request->SetData4Owned(reply.Get());
        host.all->seen.clear();
        host.Post(request.Get());
        request.Reset();
        if (!host.PumpUntil(kReply, 200))
            return -1;
        return static_cast<int>(host.all->Last(kReply)->Get()->GetData2());
    }
    int Load(uint32_t mode) {
        return Run(kQHMsgPackageLoaderRequest, 0, mode, directory->FindByName("N001"));
    }

    cWorkerHost host;
    cJBRefPtr<simfake::cPropertiesService> properties{new simfake::cPropertiesService};
    sQHSampleNeighborhood sample;
    cJBRefPtr<cIQHNeighborhoodDirectory> directory;
};

TEST_F(NeighborhoodLoad, ModesLoadTheNeighborhoodAndItsPersons) {
    struct Case {
        uint32_t mode;
        bool persons;
    };
    for (const Case& c : {Case{1, false}, Case{2, true}, Case{3, true}}) {
        SCOPED_TRACE(c.mode);
        qhworkers::SetEntry(eEntry::FamilyRegistry, nullptr);
        ASSERT_EQ(Load(c.mode), 1);
        ASSERT_NE(Registry(), nullptr);
        ASSERT_NE(Current(), nullptr);
        EXPECT_NE(Current()->GetLot(1), nullptr);
        EXPECT_EQ(qhworkers::GetEntry(eEntry::FamilyRegistry) != nullptr, c.persons);
        // The neighbourhood's name went out before the registry opened it.
        const cJBRefPtr<cIJBMessage>* loading = host.all->Last(kQHMsgNeighborhoodLoading);
        ASSERT_NE(loading, nullptr);
        cJBRefPtr<cIJBString> name;
        ASSERT_TRUE((*loading)->GetString(kJBIID_cIJBString, reinterpret_cast<void**>(name.ReceiveInto())));
        EXPECT_STREQ(name->CStr(), "N001");
        Registry()->Close();
    }
    // A request without a neighbourhood descriptor loads nothing and says so.
    cJBRefPtr<cIJBMessage> notADescriptor = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(1));
    EXPECT_EQ(Run(kQHMsgPackageLoaderRequest, 0, 3, notADescriptor.Get()), 0);
}

// Lot packages are let go right after opening (they open again at their
// next use) unless the property says not to.
TEST_F(NeighborhoodLoad, NoUnlockingKeepsLotPackagesOpen) {
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        properties->props->SetProperty("noStupidIFFUnlocking", AnyBoolean(keep));
        cJBRefPtr<cIJBMessage> reply = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kReply));
        cJBRefPtr<cIJBMessage> request = Request(kQHMsgPackageLoaderRequest, 0, 3);
        request->SetInterface(directory->FindByName("N001"));
        request->SetData4Owned(reply.Get());
        host.all->seen.clear();
        host.Post(request.Get());
        // The request, then the steps of states 0, 1 and 2.
        while (host.all->Types({kQHMsgPackageLoaderStep}).size() < 3)
            host.Pump(1);
        cIJBPersistDBSegment* lot = host.host.Mounted("N001_Lot1.package");
        ASSERT_NE(lot, nullptr);
        EXPECT_EQ(lot->IsOpen(), keep);
        ASSERT_TRUE(host.PumpUntil(kReply, 200));
        EXPECT_EQ(host.all->Last(kReply)->Get()->GetData2(), 1u);
        Registry()->Close();
    }
}

TEST_F(NeighborhoodLoad, UninstalledContentIsLeftOutButItsFilesStay) {
    // A university of N001 in a package of its own.
    const uint32_t group = host.host.system->GetLocalGroupId("N001_University001");
    cJBRefPtr<cIQHDescribedRecord> university(static_cast<cIQHDescribedRecord*>(
        qhworkers::Create(kQHCLSID_cQHDescribedRecord, kJBIID_cIQHDescribedRecord)));
    university->Release();
    university->SetRecordKey(cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0});
    university->SetFurtherA("N001");
    university->SetKind(2);
    university->SetValueA(2);
    cJBRefPtr<cXKMemoryStream> bytes(new cXKMemoryStream);
    ASSERT_TRUE(university->Write(*bytes));
    const std::string path = host.host.P("user/Neighborhoods/N001/N001_University001.package");
    k2gsystem::WritePackage(path, {{k2gsystem::Key(kQHTypeNeighborhoodDescriptor, group, 1),
                                    std::string(reinterpret_cast<const char*>(bytes->GetBuffer()), bytes->GetSize())}});
    Mount(path);
    directory->Refresh();
    ASSERT_EQ(directory->CountMembers("N001", 2, -1), 1);

    for (bool installed : {true, false}) {
        SCOPED_TRACE(installed);
        gUniversityInstalled = installed;
        SetContentLocationTest(&ContentLocation);
        ASSERT_EQ(Load(1), 1);
        EXPECT_EQ(directory->CountMembers("N001", 2, -1), installed ? 1 : 0);
        EXPECT_NE(directory->FindByName("N001"), nullptr);
        EXPECT_TRUE(fs::exists(path));
        EXPECT_TRUE(fs::exists(sample.lotPackage));
        Registry()->Close();
    }
    // Installed again, it is found again.
    gUniversityInstalled = true;
    SetContentLocationTest(&ContentLocation);
    directory->Refresh();
    EXPECT_EQ(directory->CountMembers("N001", 2, -1), 1);
}

// The stored NGBH record of the sample, read straight from its file.
std::string StoredNeighborhood(const std::string& path, uint32_t group) {
    cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
    package->Init();
    package->SetPath(cXKString(path.c_str()));
    std::string text = "<unreadable>";
    if (package->Open(true, false))
        text = k2gsystem::ReadText(*package, k2gsystem::Key(kQHTypeNeighborhood, group, 1));
    package->Close();
    package->Shutdown();
    return text;
}

TEST_F(NeighborhoodLoad, ViewTransitionSavesInEveryModeAndAnswers) {
    ASSERT_EQ(Load(3), 1);
    const std::string before = StoredNeighborhood(sample.neighborhoodPackage, sample.group);
    for (uint32_t mode : {0u, 2u}) {
        SCOPED_TRACE(mode);
        Current()->SetValue(0, static_cast<uint16_t>(40 + mode));
        EXPECT_EQ(Run(kQHMsgViewTransition, mode, 0, directory->FindByName("N001")), 1);
        EXPECT_NE(StoredNeighborhood(sample.neighborhoodPackage, sample.group), before);
    }
    // A request without its reply word is dropped.
    cJBRefPtr<cIJBMessage> bare = Request(kQHMsgViewTransition, 0, 0);
    bare->SetInterface(directory->FindByName("N001"));
    host.all->seen.clear();
    host.Post(bare.Get());
    host.Pump(5);
    EXPECT_EQ(host.all->Types({kQHMsgViewTransitionStep}).size(), 0u);
}

// Whatever byte the commit dies at, the package holds either the last save
// or the new one, never a mix. Each limit starts from a fresh run.
TEST_F(NeighborhoodLoad, InterruptedSaveKeepsTheLastSave) {
    int tripped = 0;
    bool written = false;
    for (uint64_t limit = 0; limit < 1 << 16 && !written; limit = limit * 2 + 7) {
        SCOPED_TRACE(limit);
        if (limit != 0) {
            End();
            Begin("game.exe");
        }
        ASSERT_EQ(Load(3), 1);
        ASSERT_EQ(Run(kQHMsgViewTransition, 2, 0, directory->FindByName("N001")), 1);
        const std::string saved = StoredNeighborhood(sample.neighborhoodPackage, sample.group);
        ASSERT_NE(saved, "<none>");
        Current()->SetValue(0, static_cast<uint16_t>(limit + 1));
        plat::ArmWriteFault(limit);
        const int answer = Run(kQHMsgViewTransition, 2, 0, directory->FindByName("N001"));
        const bool failed = plat::WriteFaultTripped();
        plat::DisarmWriteFault();
        EXPECT_EQ(answer, 1);  // the answer says the last step was reached
        const std::string stored = StoredNeighborhood(sample.neighborhoodPackage, sample.group);
        if (failed) {
            ++tripped;
            EXPECT_EQ(stored, saved);
        } else {
            EXPECT_NE(stored, saved);
            written = true;
        }
    }
    EXPECT_GT(tripped, 2);
    EXPECT_TRUE(written);
}

}  // namespace neighborhoodloadtests
