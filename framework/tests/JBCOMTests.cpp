#include "framework/kernel/h/JBCOM.h"
#include "framework/diagnostics/h/JBMemoryReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestApplication.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatModule.h"

namespace {

constexpr uint32_t kIID_Thing = 0x7E57C001;

// A created object that says which factory made it and counts destructions.
class cThing final : public cJBUnknownImpl {
public:
    static std::atomic<int> sDestroyed;
    explicit cThing(int maker) : mMaker(maker) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kIID_Thing) {
            *out = static_cast<cIJBUnknown*>(this);
            AddRef();
            return true;
        }
        return cJBUnknownImpl::QueryInterface(iid, out);
    }
    int Maker() const { return mMaker; }

private:
    ~cThing() override { ++sDestroyed; }
    int mMaker;
};
std::atomic<int> cThing::sDestroyed{0};

template <int N>
cIJBUnknown* MakeThing() {
    return new cThing(N);
}

cThing* AsThing(void* out) { return static_cast<cThing*>(static_cast<cIJBUnknown*>(out)); }

// Records what the component object and the framework tell it.
class cTestDirector : public cJBPlainDirector {
public:
    using cJBPlainDirector::cJBPlainDirector;
    bool OnStart(cIJBCOM* com) override {
        ++starts;
        lastStartCOM = com;
        return startResult;
    }
    int starts = 0;
    cIJBCOM* lastStartCOM = nullptr;
    bool startResult = true;
};

std::string PathOf(cIJBCOMDirector& director) {
    cXKString path;
    director.GetLibraryPath(path);
    return path.CStr();
}

// ---- Directors

TEST(JBCOMDirector, AddDirectorEntersDescendantsBeforeTheirHolder) {
    cTestDirector parent(1), child(2), grandchild(3), greatGrandchild(4);
    grandchild.AddDirector(&greatGrandchild);
    child.AddDirector(&grandchild);
    EXPECT_EQ(child.GetChildren(), (std::vector<cJBCOMDirector*, JBAllocator<cJBCOMDirector*>>{
                                       &greatGrandchild, &grandchild}));
    parent.AddDirector(&child);
    parent.AddDirector(&child);  // a second addition changes nothing
    parent.AddDirector(&parent);
    EXPECT_EQ(parent.GetChildren(), (std::vector<cJBCOMDirector*, JBAllocator<cJBCOMDirector*>>{
                                        &greatGrandchild, &grandchild, &child}));
}

TEST(JBCOMDirector, InitializeCOMReachesEveryChildAndAddDirectorPassesItOn) {
    cJBCOM com;
    cTestDirector parent(1), child(2), late(3);
    parent.AddDirector(&child);
    EXPECT_FALSE(parent.InitializeCOM(nullptr, cXKString("x")));
    EXPECT_EQ(parent.GetCOM(), nullptr);

    EXPECT_TRUE(parent.InitializeCOM(&com, cXKString("/games/lib.so")));
    for (cTestDirector* d : {&parent, &child}) {
        EXPECT_EQ(d->GetCOM(), &com);
        EXPECT_EQ(d->GetFrameWork(), nullptr);  // the COM object has none yet
        EXPECT_EQ(PathOf(*d), "/games/lib.so");
    }
    parent.AddDirector(&late);
    EXPECT_EQ(late.GetCOM(), &com);
    EXPECT_EQ(PathOf(late), "/games/lib.so");
}

TEST(JBCOMDirector, ClassObjectsComeFromTheFirstChildThenTheDirectorsOwnFactories) {
    cTestDirector parent(1), first(2), second(3);
    first.RegisterClassFactory(0x100, &MakeThing<1>);
    second.RegisterClassFactory(0x100, &MakeThing<2>);
    second.RegisterClassFactory(0x200, &MakeThing<2>);
    parent.RegisterClassFactory(0x200, &MakeThing<9>);
    parent.RegisterClassFactory(0x300, &MakeThing<9>);
    parent.RegisterClassFactory(0x300, &MakeThing<8>);  // the first registration stays
    parent.AddDirector(&first);
    parent.AddDirector(&second);

    struct Case {
        uint32_t classId;
        int maker;
    } cases[] = {{0x100, 1}, {0x200, 2}, {0x300, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classId);
        void* out = nullptr;
        ASSERT_TRUE(parent.GetClassObject(c.classId, kIID_Thing, &out));
        EXPECT_EQ(AsThing(out)->Maker(), c.maker);
        EXPECT_EQ(AsThing(out)->GetRefCount(), 1u);
        AsThing(out)->Release();
    }

    void* untouched = &parent;
    EXPECT_FALSE(parent.GetClassObject(0x999, kIID_Thing, &untouched));
    EXPECT_EQ(untouched, &parent);
}

TEST(JBCOMDirector, ObjectsThatRefuseTheInterfaceAreDestroyed) {
    cTestDirector director(1);
    director.RegisterClassFactory(0x100, &MakeThing<1>);
    const int before = cThing::sDestroyed;
    void* out = nullptr;
    EXPECT_FALSE(director.GetClassObject(0x100, 0x7E57DEAD, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(cThing::sDestroyed, before + 1);
}

int gCallbackObject = 0;
bool CallbackAnswer(uint32_t iid, void** out) {
    if (iid != kIID_Thing)
        return false;
    *out = &gCallbackObject;
    return true;
}

TEST(JBCOMDirector, CallbacksAnswerForThemselves) {
    cTestDirector director(1);
    director.RegisterClassCallback(0x100, &CallbackAnswer);
    director.RegisterClassFactory(0x100, &MakeThing<1>);  // id taken: ignored
    void* out = nullptr;
    EXPECT_TRUE(director.GetClassObject(0x100, kIID_Thing, &out));
    EXPECT_EQ(out, &gCallbackObject);
    EXPECT_FALSE(director.GetClassObject(0x100, 0x7E57DEAD, &out));
}

TEST(JBCOMDirector, EnumClassObjectsWalksChildrenFirstWithVersionZero) {
    cTestDirector parent(1), child(2);
    child.RegisterClassFactory(0x10, &MakeThing<1>);
    parent.RegisterClassFactory(0x20, &MakeThing<1>);
    parent.AddDirector(&child);
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    parent.EnumClassObjects(
        [](uint32_t classId, uint32_t version, JBWord user) {
            reinterpret_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->emplace_back(classId,
                                                                                              version);
        },
        reinterpret_cast<JBWord>(&seen));
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0x10, 0}, {0x20, 0}}));
}

TEST(JBCOMDirector, IdentityCountingAndUnloading) {
    cTestDirector parent(0x1234), child(2);
    parent.AddDirector(&child);
    EXPECT_EQ(parent.GetDirectorID(), 0x1234u);

    void* out = nullptr;
    ASSERT_TRUE(parent.QueryInterface(kJBIID_cIJBCOMDirector, &out));
    EXPECT_EQ(out, static_cast<cIJBCOMDirector*>(&parent));
    ASSERT_TRUE(parent.QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, static_cast<cIJBCOMDirector*>(&parent));
    ASSERT_TRUE(parent.QueryInterface(kJBIID_cIJBFrameWorkHook, &out));
    EXPECT_EQ(out, static_cast<cIJBFrameWorkHook*>(&parent));
    EXPECT_TRUE(static_cast<cIJBFrameWorkHook*>(out)->OnAppStarted());
    EXPECT_FALSE(parent.QueryInterface(0x7E57DEAD, &out));
    EXPECT_EQ(parent.GetRefCount(), 3u);

    // A held director, or one whose child is held, cannot go.
    EXPECT_FALSE(parent.CanUnloadNow());
    EXPECT_EQ(parent.Release(), 2u);
    EXPECT_EQ(parent.RemoveRef(), 1u);
    EXPECT_EQ(parent.Release(), 0u);
    EXPECT_EQ(parent.Release(), 0u);  // never below 0, never deleted
    EXPECT_TRUE(parent.CanUnloadNow());
    child.AddRef();
    EXPECT_FALSE(parent.CanUnloadNow());
    child.Release();
    EXPECT_TRUE(parent.Reserved8());
    EXPECT_EQ(parent.Reserved15(), 0u);
}

// ---- The component object

TEST(JBCOM, InterfacesAndTheServicePart) {
    cJBCOM com;
    void* out = nullptr;
    ASSERT_TRUE(com.QueryInterface(kJBIID_cIJBCOM, &out));
    EXPECT_EQ(out, static_cast<cIJBCOM*>(&com));

    cIJBSystemService* service = nullptr;
    ASSERT_TRUE(com.QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)));
    EXPECT_EQ(service->GetServiceID(), kJBServiceID_COM);
    EXPECT_EQ(service->GetServicePriority(), 10000000);
    EXPECT_EQ(service->GetServiceTickPriority(), 10000000);
    EXPECT_FALSE(service->IsServiceRunning());
    com.SetServiceRunning(true);
    EXPECT_TRUE(service->IsServiceRunning());
    // Both faces lead to each other and share one count.
    ASSERT_TRUE(service->QueryInterface(kJBIID_cIJBCOM, &out));
    EXPECT_EQ(out, static_cast<cIJBCOM*>(&com));
    ASSERT_TRUE(com.QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(com.QueryInterface(0x7E57DEAD, &out));
    EXPECT_EQ(com.AddRef(), 5u);
    for (int i = 0; i < 8; ++i)
        com.Release();  // never deletes; stops at 0
    EXPECT_EQ(com.AddRef(), 1u);
    com.Release();
    EXPECT_STREQ(GetModuleName(), "monolithic");
}

TEST(JBCOM, InitTiesTheProgramDirectorToTheObject) {
    // Static: the program director keeps its children for the whole run.
    static cTestDirector director(0x7E57D001);
    director.RegisterClassFactory(0x7E57C100, &MakeThing<5>);
    {
        cJBCOM com;
        EXPECT_TRUE(com.Init());
        EXPECT_TRUE(com.IsInitialized());
        EXPECT_TRUE(com.Init());
        EXPECT_EQ(GetCOM(), &com);
        EXPECT_EQ(JBDllGetJBCOMDirector(), static_cast<cIJBCOMDirector*>(GetProgramDirector()));
        EXPECT_EQ(GetProgramDirector()->GetDirectorID(), kJBDirectorID_Program);
        // The executable's path is the program director's library path.
        EXPECT_NE(PathOf(*GetProgramDirector()), "");
        // Look-up by name finds the executable's entry point.
        EXPECT_EQ(plat::GetExport(plat::GetProgramModule(), "JBDllGetJBCOMDirector"),
                  reinterpret_cast<plat::ExportedFunction>(&JBDllGetJBCOMDirector));

        // Class ids no library provides go to the program director's tree.
        GetProgramDirector()->AddDirector(&director);
        EXPECT_EQ(director.GetCOM(), &com);
        void* out = nullptr;
        ASSERT_TRUE(com.GetClassObject(0x7E57C100, kIID_Thing, &out));
        EXPECT_EQ(AsThing(out)->Maker(), 5);
        AsThing(out)->Release();
        // Without a framework, class id 1000 has nothing to give.
        void* untouched = &director;
        EXPECT_FALSE(com.GetClassObject(kJBCLSID_FrameWork, kJBIID_cIJBFrameWork, &untouched));
        EXPECT_FALSE(com.GetClassObject(0x7E57FFFF, kIID_Thing, &untouched));
        EXPECT_EQ(untouched, &director);

        com.Shutdown();
        EXPECT_FALSE(com.IsInitialized());
    }
    // A destroyed component object is not handed out any more.
    EXPECT_EQ(GetCOM(), nullptr);
}

// ---- Component libraries, offered as built-in modules.

// Offers its classes with a version, so it can take class ids over.
class cVersionedDirector final : public cTestDirector {
public:
    cVersionedDirector(uint32_t id, uint32_t version) : cTestDirector(id), mVersion(version) {}
    void EnumClassObjects(JBCOMEnumClassFn function, JBWord user) override {
        function(0x7E57CA01, mVersion, user);
        function(0x7E57CA02, 0, user);
    }

private:
    uint32_t mVersion;
};

cTestDirector* gDirectorA = nullptr;
cTestDirector* gDirectorB = nullptr;
cIJBCOMDirector* EntryA() { return gDirectorA; }
cIJBCOMDirector* EntryB() { return gDirectorB; }
cIJBCOMDirector* EntryNull() { return nullptr; }

class cRefusingDirector final : public cTestDirector {
public:
    using cTestDirector::cTestDirector;
    bool InitializeCOM(cIJBCOM*, const cIJBString&) override { return false; }
};
cRefusingDirector gRefusing(0xF);
cIJBCOMDirector* EntryRefusing() { return &gRefusing; }

plat::ExportedFunction Fn(cIJBCOMDirector* (*f)()) { return reinterpret_cast<plat::ExportedFunction>(f); }

class JBCOMLibraries : public ::testing::Test {
protected:
    void SetUp() override {
        mA.RegisterClassFactory(0x7E57CA01, &MakeThing<10>);
        mA.RegisterClassFactory(0x7E57CA02, &MakeThing<10>);
        mB.RegisterClassFactory(0x7E57CA01, &MakeThing<20>);
        mB.RegisterClassFactory(0x7E57CA02, &MakeThing<20>);
        gDirectorA = &mA;
        gDirectorB = &mB;
        static const plat::BuiltinExport a[] = {{"JBDllGetJBCOMDirector", Fn(&EntryA)}};
        static const plat::BuiltinExport b[] = {{"JBDllGetJBCOMDirector", Fn(&EntryB)}};
        static const plat::BuiltinExport none[] = {{"SomethingElse", Fn(&EntryA)}};
        static const plat::BuiltinExport null[] = {{"JBDllGetJBCOMDirector", Fn(&EntryNull)}};
        static const plat::BuiltinExport refusing[] = {{"JBDllGetJBCOMDirector", Fn(&EntryRefusing)}};
        plat::RegisterBuiltinModule("k2gcomA.dll", a, 1);
        plat::RegisterBuiltinModule("k2gcomB.dll", b, 1);
        plat::RegisterBuiltinModule("k2gcomNoEntry.dll", none, 1);
        plat::RegisterBuiltinModule("k2gcomNull.dll", null, 1);
        plat::RegisterBuiltinModule("k2gcomRefusing.dll", refusing, 1);
        ASSERT_TRUE(mCOM.Init());
    }
    void TearDown() override {
        for (const char* name : {"k2gcomA.dll", "k2gcomB.dll", "k2gcomNoEntry.dll", "k2gcomNull.dll",
                                 "k2gcomRefusing.dll"})
            plat::UnregisterBuiltinModule(name);
    }

    int MakerOf(uint32_t classId) {
        void* out = nullptr;
        if (!mCOM.GetClassObject(classId, kIID_Thing, &out))
            return -1;
        int maker = AsThing(out)->Maker();
        AsThing(out)->Release();
        return maker;
    }

    std::vector<std::string> Paths() {
        std::vector<std::string> paths;
        mCOM.EnumLibraries(
            [](cIJBCOMLibrary* library, JBWord user) {
                cXKString path;
                library->GetPath(path);
                reinterpret_cast<std::vector<std::string>*>(user)->push_back(path.CStr());
                return true;
            },
            reinterpret_cast<JBWord>(&paths));
        return paths;
    }

    cTestDirector mA{0xA};
    cVersionedDirector mB{0xB, 0};
    cJBCOM mCOM;
};

TEST_F(JBCOMLibraries, AddedLibrariesProvideTheirClassesAndStartOnce) {
    ASSERT_TRUE(mCOM.AddLibrary(cXKString("libs/k2gcomA.dll")));
    EXPECT_EQ(mA.starts, 1);
    EXPECT_EQ(mA.lastStartCOM, &mCOM);
    EXPECT_EQ(mA.GetCOM(), &mCOM);
    EXPECT_EQ(PathOf(mA), "libs/k2gcomA.dll");
    EXPECT_EQ(MakerOf(0x7E57CA01), 10);

    // The same text again adds nothing; another letter case is another path.
    EXPECT_TRUE(mCOM.AddLibrary(cXKString("libs/k2gcomA.dll")));
    EXPECT_EQ(mA.starts, 1);
    EXPECT_TRUE(mCOM.AddLibrary(cXKString("libs/K2GCOMA.DLL")));
    EXPECT_EQ(Paths(), (std::vector<std::string>{"libs/K2GCOMA.DLL", "libs/k2gcomA.dll"}));

    uint32_t count = 0;
    EXPECT_EQ(mCOM.GetLibraries(nullptr, count), 2u);
    EXPECT_EQ(count, 2u);
    cIJBCOMLibrary* libraries[2] = {};
    count = 1;
    EXPECT_EQ(mCOM.GetLibraries(libraries, count), 1u);
    ASSERT_NE(libraries[0], nullptr);
    EXPECT_EQ(libraries[1], nullptr);
    EXPECT_TRUE(libraries[0]->IsLoaded());
    EXPECT_EQ(libraries[0]->GetDirector(), static_cast<cIJBCOMDirector*>(&mA));
    EXPECT_NE(libraries[0]->GetModule(), nullptr);
    // The reference GetLibraries took is the only one.
    EXPECT_EQ(libraries[0]->Release(), 0u);
    EXPECT_EQ(libraries[0]->Release(), 0u);
    void* out = nullptr;
    EXPECT_TRUE(libraries[0]->QueryInterface(kJBIID_cIJBCOMLibrary, &out));
    libraries[0]->Release();

    // EnumLibraries stops when the function says so.
    int visits = 0;
    mCOM.EnumLibraries(
        [](cIJBCOMLibrary*, JBWord user) {
            ++*reinterpret_cast<int*>(user);
            return false;
        },
        reinterpret_cast<JBWord>(&visits));
    EXPECT_EQ(visits, 1);
}

TEST_F(JBCOMLibraries, ALaterLibraryTakesClassesOverOnlyWithAHigherVersion) {
    ASSERT_TRUE(mCOM.AddLibrary(cXKString("k2gcomA.dll")));
    ASSERT_TRUE(mCOM.AddLibrary(cXKString("k2gcomB.dll")));
    EXPECT_EQ(MakerOf(0x7E57CA01), 10);
    EXPECT_EQ(MakerOf(0x7E57CA02), 10);

    cJBCOM other;
    cVersionedDirector newer(0xB, 3);
    gDirectorB = &newer;
    newer.RegisterClassFactory(0x7E57CA01, &MakeThing<30>);
    newer.RegisterClassFactory(0x7E57CA02, &MakeThing<30>);
    ASSERT_TRUE(other.AddLibrary(cXKString("k2gcomA.dll")));
    ASSERT_TRUE(other.AddLibrary(cXKString("k2gcomB.dll")));
    void* out = nullptr;
    ASSERT_TRUE(other.GetClassObject(0x7E57CA01, kIID_Thing, &out));
    EXPECT_EQ(AsThing(out)->Maker(), 30);
    AsThing(out)->Release();
    ASSERT_TRUE(other.GetClassObject(0x7E57CA02, kIID_Thing, &out));
    EXPECT_EQ(AsThing(out)->Maker(), 10);
    AsThing(out)->Release();
}

TEST_F(JBCOMLibraries, LibrariesThatCannotLoadStayKnownAndUnloaded) {
    for (const char* path : {"k2gcomNoEntry.dll", "k2gcomNull.dll", "k2gcomRefusing.dll",
                             "/no/such/folder/k2gcomMissing.so"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(mCOM.AddLibrary(cXKString(path)));
        EXPECT_TRUE(mCOM.AddLibrary(cXKString(path)));  // known now: not loaded again
    }
    EXPECT_EQ(gRefusing.starts, 0);
    cIJBCOMLibrary* libraries[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(mCOM.GetLibraries(libraries, count), 4u);
    for (cIJBCOMLibrary* library : libraries) {
        EXPECT_FALSE(library->IsLoaded());
        EXPECT_EQ(library->GetDirector(), nullptr);
        EXPECT_EQ(library->GetModule(), nullptr);
        library->Release();
    }
}

TEST_F(JBCOMLibraries, UnloadedLibrariesLoadAgainOnDemand) {
    ASSERT_TRUE(mCOM.AddLibrary(cXKString("k2gcomA.dll")));
    cIJBCOMLibrary* library = nullptr;
    uint32_t count = 1;
    ASSERT_EQ(mCOM.GetLibraries(&library, count), 1u);

    // A director someone holds keeps its library.
    mA.AddRef();
    mCOM.FreeUnusedLibraries();
    EXPECT_TRUE(library->IsLoaded());
    mA.Release();
    mCOM.FreeUnusedLibraries();
    EXPECT_FALSE(library->IsLoaded());
    EXPECT_EQ(MakerOf(0x7E57CA01), 10);
    EXPECT_TRUE(library->IsLoaded());

    mCOM.Shutdown();
    EXPECT_FALSE(library->IsLoaded());
    EXPECT_EQ(MakerOf(0x7E57CA02), 10);
    EXPECT_TRUE(library->IsLoaded());
    EXPECT_EQ(mA.starts, 1);  // loading on demand does not start it again

    // A library whose file went away since makes its classes fail.
    mCOM.FreeUnusedLibraries();
    plat::UnregisterBuiltinModule("k2gcomA.dll");
    EXPECT_EQ(MakerOf(0x7E57CA01), -1);
    library->Release();
}

// ---- Unique ids

constexpr int64_t kWall2000 = 946684800;  // 2000-01-01 00:00:00 UTC
// 1063 days after 2 February 1997.
constexpr uint32_t kSeconds2000 = 1063u * 86400u;

TEST(JBCOMUniqueIds, BatchesCountSecondsAndEightIdsPerSecond) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(kWall2000 + 3600 + 2 * 60 + 5);
    cJBCOM com;
    EXPECT_TRUE(com.NewUniqueIds(nullptr, 0));
    uint32_t ids[9] = {};
    ASSERT_TRUE(com.NewUniqueIds(ids, 9));
    const uint32_t s = kSeconds2000 + 3600 + 125;
    for (uint32_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ids[i] >> 29, i % 8);
        EXPECT_EQ(ids[i] & 0x1FFFFFFF, i < 8 ? s : s + 1);
    }

    // The next id can be had two seconds later at the earliest.
    std::atomic<bool> done{false};
    uint32_t next = 0;
    std::thread waiter([&] {
        com.NewUniqueId(next);
        done = true;
    });
    plat::AdvanceVirtualClock(1000000000ull);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(done);
    plat::AdvanceVirtualClock(1000000000ull);
    waiter.join();
    EXPECT_EQ(next & 0x1FFFFFFF, s + 2);

    // One id per call and second: the second call waits for the next second.
    uint32_t again = 0;
    std::thread second([&] { com.NewUniqueId(again); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    plat::AdvanceVirtualClock(1000000000ull);
    second.join();
    EXPECT_EQ(again & 0x1FFFFFFF, s + 3);
}

TEST(JBCOMUniqueIds, ConcurrentCallersNeverShareAnId) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(kWall2000);
    cJBCOM com;
    std::vector<uint32_t> got(4);
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            com.NewUniqueId(got[i]);
            ++finished;
        });
    // Each waiting caller needs the clock to move on by a second.
    while (finished < 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        plat::AdvanceVirtualClock(1000000000ull);
    }
    for (auto& t : threads)
        t.join();
    std::sort(got.begin(), got.end(), [](uint32_t a, uint32_t b) {
        return (a & 0x1FFFFFFF) < (b & 0x1FFFFFFF);
    });
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(got[i] & 0x1FFFFFFF, got[i - 1] & 0x1FFFFFFF);
}

// ---- With the framework

cTestDirector gAudio(0x7E57A0D1);
cTestDirector gScene(0x7E57A0D2);
cTestDirector gUI(0x7E57A0D3);
cJBCOMDirector* GetTestAudio() { return &gAudio; }
cJBCOMDirector* GetTestScene() { return &gScene; }
cJBCOMDirector* GetTestUI() { return &gUI; }

TEST(JBCOMWithFrameWork, StartsWithTheFrameworkThreeTimes) {
    static const sJBProgramDirectorTable table = [] {
        sJBProgramDirectorTable t;
        t.getAudioCOMDirector = &GetTestAudio;
        t.getGraphicsDirector = &GetTestScene;
        t.getGameUIDirector = &GetTestUI;
        return t;
    }();
    const sJBProgramDirectorTable* previousTable = GetProgramDirectorTable();
    SetProgramDirectorTable(&table);
    static cTestDirector appDirector(0x7E57A0D0);
    appDirector.RegisterClassFactory(0x7E57C200, &MakeThing<7>);
    gAudio.starts = gScene.starts = gUI.starts = 0;

    cJBFrameWork* framework = new cJBFrameWork;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SetGlobalFrameWork(framework);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->registerPathsService = false;
        app->onCall = [&](cTestApplication&, const std::string& hook) {
            if (hook != "StartDirectors")
                return;
            // What the application's own director does at start.
            AddPersonSceneDirector(appDirector);
            AddProgramDirectors(appDirector);
            GetProgramDirector()->AddDirector(&appDirector);
            StartProgramDirectors(GetCOM());
            AddAudioDirectorUnlessNoSound();
        };
        cIJBApplication* iface = nullptr;
        ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        SetGlobalApp(iface);
        iface->Release();

        const bool quiet = round == 2;
        ASSERT_TRUE(FrameWorkStartUp(cJBCommandLine(quiet ? "game.exe -nosound" : "game.exe"), false));
        cIJBCOM* com = framework->GetCOMObject();
        EXPECT_EQ(GetCOM(), com);
        EXPECT_EQ(appDirector.GetCOM(), com);
        EXPECT_EQ(appDirector.GetFrameWork(), static_cast<cIJBFrameWork*>(framework));

        // Class id 1000 stands for the framework itself.
        void* out = nullptr;
        ASSERT_TRUE(com->GetClassObject(kJBCLSID_FrameWork, kJBIID_cIJBFrameWork, &out));
        EXPECT_EQ(out, static_cast<cIJBFrameWork*>(framework));
        static_cast<cIJBFrameWork*>(out)->Release();
        ASSERT_TRUE(com->GetClassObject(0x7E57C200, kIID_Thing, &out));
        AsThing(out)->Release();

        // The tree stays as it was built the first time. (Directors may bring
        // children of their own; only the order of these matters.)
        const std::vector<cJBCOMDirector*> expected = {&gScene, GetKernelDirector(),
                                                       GetGeometryDirector(), &gUI,
                                                       GetXMLParserDirector()};
        std::vector<cJBCOMDirector*> seen;
        for (cJBCOMDirector* child : appDirector.GetChildren())
            if (std::find(expected.begin(), expected.end(), child) != expected.end())
                seen.push_back(child);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(gScene.starts, round + 1);
        EXPECT_EQ(gUI.starts, round + 1);
        // "nosound" keeps the audio director out.
        EXPECT_EQ(gAudio.starts, quiet ? 2 : round + 1);

        EXPECT_TRUE(FrameWorkRun());
        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_FALSE(static_cast<cJBCOM*>(com)->IsInitialized());
    }
    delete framework;
    EXPECT_EQ(GetCOM(), nullptr);
    SetProgramDirectorTable(previousTable);
}

// Found only among the executable's dynamic symbols: the test binary is
// linked like the program.
extern "C" __attribute__((visibility("default"), used)) int K2GFrameworkTestsExportedProbe() { return 42; }

// The program's entry points are exported: look-up by name finds them among
// the executable's dynamic symbols, and a component library loaded from a
// file resolves them from the executable as it loads.
TEST(ProgramExports, ComponentLibrariesResolveTheProgramsEntryPoints) {
    const plat::ExportedFunction probe = plat::GetExport(plat::GetProgramModule(), "K2GFrameworkTestsExportedProbe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(42, reinterpret_cast<int (*)()>(probe)());

    std::string error;
    plat::Module* component = plat::LoadModule(K2G_TEST_COMPONENT, &error);
    ASSERT_NE(component, nullptr) << error;
    using Getter = void* (*)();
    const auto director = reinterpret_cast<Getter>(plat::GetExport(component, "K2GTestComponentProgramDirector"));
    const auto report = reinterpret_cast<Getter>(plat::GetExport(component, "K2GTestComponentMemoryReport"));
    ASSERT_NE(director, nullptr);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(director(), static_cast<void*>(static_cast<cIJBCOMDirector*>(GetProgramDirector())));
    EXPECT_EQ(report(), static_cast<void*>(GetMemoryReport()));
    EXPECT_TRUE(plat::FreeModule(component));
}

}  // namespace
