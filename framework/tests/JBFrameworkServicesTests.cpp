#include "framework/kernel/h/JBFrameworkServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatClipboard.h"
#include "platform/h/PlatClock.h"

namespace {

// Records the clipboard notifications that reach it: {clipboard id, value}.
class cClipboardWatcher final : public cJBUnknownImplOf<cIJBWinMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBWinMessageTarget) {
            *out = static_cast<cIJBWinMessageTarget*>(this);
            AddRef();
            return true;
        }
        return cJBUnknownImplOf<cIJBWinMessageTarget>::QueryInterface(iid, out);
    }
    bool DoMessage(const cJBWinMessage& record) override {
        if (record.kind == kJBMsgClipboardChanged)
            seen.push_back({record.arg2, record.arg3});
        return true;
    }
    std::vector<std::pair<uint32_t, uint32_t>> seen;
};

using Seen = std::vector<std::pair<uint32_t, uint32_t>>;

template <class T>
cJBRefPtr<T> Find(uint32_t serviceId, uint32_t iid) {
    void* out = nullptr;
    if (!GetFrameWork() || !GetFrameWork()->FindService(serviceId, iid, &out))
        return nullptr;
    return cJBRefPtr<T>::Adopt(static_cast<T*>(out));
}

// A framework with the three framework services and the second message
// server registered and started, as the application has them; the watcher
// hears every clipboard notification.
class FrameworkServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        void* server = nullptr;
        ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBSystemService, &server));
        mServer2 = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(server));
        ASSERT_TRUE(mFrameWork->RegisterService(mServer2.Get()));
        ASSERT_TRUE(JBRegisterFrameworkServices(*mFrameWork));
        for (uint32_t id : {kJBSID_PeriodicService, kJBSID_StringMapService, kJBSID_ClipboardService}) {
            auto service = Find<cIJBSystemService>(id, kJBIID_cIJBSystemService);
            ASSERT_TRUE(service);
            ASSERT_TRUE(service->Init());
            mStarted.push_back(service);
        }
        mClipboards = Find<cIJBClipboardService>(kJBSID_ClipboardService, kJBIID_cIJBClipboardService);
        ASSERT_TRUE(mClipboards);
        mWatcher = cJBRefPtr<cClipboardWatcher>(new cClipboardWatcher);
        ASSERT_TRUE(GetMessageServer2()->Subscribe(mWatcher.Get(), kJBMsgClipboardChanged));
    }
    void TearDown() override {
        if (GetMessageServer2())
            GetMessageServer2()->Unsubscribe(mWatcher.Get(), kJBMsgClipboardChanged);
        mClipboards.Reset();
        for (auto& service : mStarted)
            service->Shutdown();
        mStarted.clear();
        mServer2.Reset();
        FrameWorkShutDown();
        delete mFrameWork;
    }

    cIJBClipboard* Clipboard0() { return mClipboards->GetClipboard(0); }
    // Delivers what was posted and gives what the watcher heard since last.
    Seen Heard() {
        GetMessageServer2()->DeliverPosted();
        Seen out;
        out.swap(mWatcher->seen);
        return out;
    }
    static cJBRefPtr<cIJBClipboardItem> Item(uint32_t format) {
        return cJBRefPtr<cIJBClipboardItem>::Adopt(JBCreateClipboardItem(format, nullptr));
    }

    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cIJBSystemService> mServer2;
    std::vector<cJBRefPtr<cIJBSystemService>> mStarted;
    cJBRefPtr<cIJBClipboardService> mClipboards;
    cJBRefPtr<cClipboardWatcher> mWatcher;
};

// ---------------------------------------------------------------- clipboard

// A headless run has no system clipboard: clipboard 0 keeps its text in the
// process, the mirror writes nothing and nothing comes back from outside.
TEST_F(FrameworkServicesTest, ClipboardZeroKeepsItsTextInProcess) {
    cIJBClipboard* clipboard = Clipboard0();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->GetClipboardID(), 0);
    EXPECT_FALSE(clipboard->GetNotify());
    clipboard->SetNotify(true);

    ASSERT_TRUE(clipboard->SetText(cXKString("copied"), false));
    std::string system = "untouched";
    EXPECT_FALSE(plat::ClipboardGetText(system));
    EXPECT_EQ(system, "untouched");
    EXPECT_FALSE(plat::ClipboardHasText());
    EXPECT_EQ(Heard(), (Seen{{0, kJBClipboardFormatText}}));
    cXKString text;
    ASSERT_TRUE(mClipboards->GetText(text, 0));
    EXPECT_STREQ(text.CStr(), "copied");

    // A copy attempted outside the game reaches nobody and changes nothing.
    ASSERT_TRUE(clipboard->SetFormatItem(Item(7).Get(), false));
    Heard();
    EXPECT_FALSE(plat::ClipboardSetText("from elsewhere"));
    plat::ClipboardTellViewers();
    EXPECT_TRUE(Heard().empty());
    EXPECT_TRUE(clipboard->HasFormat(7));
    ASSERT_TRUE(clipboard->GetText(text));
    EXPECT_STREQ(text.CStr(), "copied");

    // Replacing every item keeps the new text alone.
    EXPECT_TRUE(clipboard->SetText(cXKString("kept"), true));
    EXPECT_FALSE(clipboard->HasFormat(7));
    ASSERT_TRUE(clipboard->GetText(text));
    EXPECT_STREQ(text.CStr(), "kept");
    EXPECT_FALSE(plat::ClipboardHasText());
}

TEST_F(FrameworkServicesTest, OtherClipboardsStayOutOfTheSystemClipboard) {
    auto second = cJBRefPtr<cIJBClipboard>::Adopt(JBCreateClipboard());
    second->SetClipboardID(5);
    ASSERT_TRUE(mClipboards->AddClipboard(second.Get()));
    ASSERT_TRUE(mClipboards->SetText(cXKString("private"), false, 5));
    EXPECT_FALSE(plat::ClipboardHasText());
    ASSERT_TRUE(mClipboards->RemoveClipboard(0));
    EXPECT_EQ(mClipboards->GetClipboardCount(), 1u);
    cXKString text;
    ASSERT_TRUE(mClipboards->GetText(text, kJBClipboardAny));
    EXPECT_STREQ(text.CStr(), "private");
}

TEST_F(FrameworkServicesTest, FormatChangesNotifyOncePerCall) {
    cIJBClipboard* clipboard = Clipboard0();
    for (uint32_t format : {30u, 10u, 20u})
        clipboard->SetFormatItem(Item(format).Get(), false);
    EXPECT_TRUE(Heard().empty());  // notifications are off by default
    EXPECT_EQ(clipboard->GetChangeCount(), 3u);

    uint32_t count = 0;
    EXPECT_EQ(clipboard->GetFormats(nullptr, count), 3u);
    uint32_t formats[3] = {};
    count = 1;
    EXPECT_EQ(clipboard->GetFormats(formats, count), 1u);
    EXPECT_EQ(formats[0], 10u);
    count = 3;
    clipboard->GetFormats(formats, count);
    EXPECT_EQ((std::vector<uint32_t>(formats, formats + 3)), (std::vector<uint32_t>{10, 20, 30}));

    clipboard->SetNotify(true);
    ASSERT_TRUE(clipboard->SetFormatItem(Item(40).Get(), true));
    EXPECT_EQ(Heard(), (Seen{{0, 40}}));
    ASSERT_TRUE(clipboard->SetFormatItem(nullptr, true));
    EXPECT_EQ(Heard(), (Seen{{0, kJBClipboardAllFormats}}));
    EXPECT_FALSE(clipboard->HasFormat(40));
    EXPECT_TRUE(clipboard->SetFormatItem(nullptr, true));  // nothing to do
    EXPECT_TRUE(Heard().empty());

    clipboard->SetFormatItem(Item(1).Get(), false);
    Heard();
    EXPECT_TRUE(clipboard->RemoveFormat(1));
    EXPECT_FALSE(clipboard->RemoveFormat(1));
    EXPECT_EQ(Heard(), (Seen{{0, 1}}));

    // Closing is sent at once; opening again too.
    clipboard->SetFormatItem(Item(2).Get(), false);
    Heard();
    clipboard->Close();
    EXPECT_EQ(mWatcher->seen, (Seen{{0, 0}}));
    EXPECT_EQ(Heard(), (Seen{{0, 0}, {0, kJBClipboardAllFormats}}));
    clipboard->Open();
    EXPECT_EQ(Heard(), (Seen{{0, 1}}));
}

TEST_F(FrameworkServicesTest, ServiceForwardsByClipboardId) {
    for (int32_t id : {7, 3}) {
        auto clipboard = cJBRefPtr<cIJBClipboard>::Adopt(JBCreateClipboard());
        clipboard->SetClipboardID(id);
        ASSERT_TRUE(mClipboards->AddClipboard(clipboard.Get()));
    }
    EXPECT_EQ(mClipboards->GetClipboardCount(), 3u);
    auto item = Item(55);
    ASSERT_TRUE(mClipboards->SetFormatItem(item.Get(), false, 7));
    EXPECT_FALSE(mClipboards->SetFormatItem(item.Get(), false, 4));
    EXPECT_EQ(mClipboards->FindClipboardWithFormat(55), 7);
    EXPECT_EQ(mClipboards->FindClipboardWithFormat(56), kJBClipboardNone);
    EXPECT_TRUE(mClipboards->HasFormat(55, kJBClipboardAny));
    EXPECT_FALSE(mClipboards->HasFormat(55, 3));
    void* out = nullptr;
    ASSERT_TRUE(mClipboards->QueryFormatItem(55, kJBIID_cIJBClipboardItem, &out, kJBClipboardAny));
    EXPECT_EQ(out, item.Get());
    static_cast<cIJBClipboardItem*>(out)->Release();

    // "All" sets every clipboard and answers false.
    EXPECT_FALSE(mClipboards->SetFormatItem(Item(66).Get(), false, kJBClipboardAll));
    uint32_t count = 0;
    EXPECT_EQ(mClipboards->GetFormats(nullptr, count, kJBClipboardAll), 4u);
    uint32_t formats[8] = {};
    count = 3;
    EXPECT_EQ(mClipboards->GetFormats(formats, count, kJBClipboardAll), 3u);
    EXPECT_EQ((std::vector<uint32_t>(formats, formats + 3)), (std::vector<uint32_t>{66, 66, 55}));
    count = 2;
    EXPECT_EQ(mClipboards->GetFormats(formats, count, 99), 2u);
    EXPECT_FALSE(mClipboards->Reserved17(1, 2, 3, kJBClipboardAny));
    EXPECT_FALSE(mClipboards->Reserved19(1, 2, 3, kJBClipboardAll));

    cIJBClipboard* list[4] = {};
    count = 4;
    ASSERT_EQ(mClipboards->GetClipboards(list, count), 3u);
    EXPECT_EQ(list[0]->GetClipboardID(), 0);
    EXPECT_EQ(list[2]->GetClipboardID(), 7);
    for (uint32_t i = 0; i < count; ++i)
        list[i]->Release();

    // A clipboard added under a taken id replaces the old one.
    auto again = cJBRefPtr<cIJBClipboard>::Adopt(JBCreateClipboard());
    again->SetClipboardID(7);
    ASSERT_TRUE(mClipboards->AddClipboard(again.Get()));
    EXPECT_EQ(mClipboards->GetClipboard(7), again.Get());
    EXPECT_EQ(mClipboards->FindClipboardWithFormat(55), kJBClipboardNone);
    EXPECT_TRUE(mClipboards->RemoveClipboardObject(again.Get()));
    EXPECT_FALSE(mClipboards->RemoveClipboardObject(again.Get()));
    EXPECT_FALSE(mClipboards->RemoveClipboard(7));
    EXPECT_TRUE(mClipboards->RemoveClipboard(kJBClipboardAll));
    EXPECT_EQ(mClipboards->GetClipboardCount(), 0u);
}

// ---------------------------------------------------------------- name map

TEST_F(FrameworkServicesTest, NameMapSplitsFindsAndKeepsOrder) {
    auto map = Find<cIJBStringMap>(kJBSID_StringMapService, kJBIID_cIJBStringMap);
    ASSERT_TRUE(map);
    for (const char* text : {"CN_DBSDF://Objects/objects.package/extra", "CN_DBSDF://Objects/second",
                             "CN_DBSDF://Sims/sims.package", "CN_A://only", "noscheme/x"})
        map->AddEntry(cXKString(text));
    EXPECT_FALSE(map->AddEntry(cXKString("noscheme/x")));

    cXKString value;
    ASSERT_TRUE(map->FindValue("CN_DBSDF", cXKString("Objects"), value));
    EXPECT_STREQ(value.CStr(), "objects.package");  // the first added wins
    EXPECT_FALSE(map->FindValue("CN_DBSDF", cXKString("objects"), value));
    ASSERT_TRUE(map->FindValue("CN_A", cXKString("only"), value));
    EXPECT_STREQ(value.CStr(), "");
    EXPECT_FALSE(map->FindValue("CN_", cXKString("only"), value));

    cXKString text;
    ASSERT_TRUE(map->FormatEntry("CN_DBSDF", cXKString("Objects"), cXKString("objects.package"), text));
    EXPECT_STREQ(text.CStr(), "CN_DBSDF://Objects/objects.package");
    EXPECT_FALSE(map->FormatEntry(nullptr, cXKString("a"), cXKString("b"), text));

    std::vector<std::string> listed;
    auto collect = [](const cIJBString& name, const cIJBString& v, JBWord user) {
        reinterpret_cast<std::vector<std::string>*>(user)->push_back(std::string(name.CStr()) + "=" + v.CStr());
    };
    ASSERT_TRUE(map->EnumerateScheme("CN_DBSDF", collect, reinterpret_cast<JBWord>(&listed)));
    EXPECT_EQ(listed, (std::vector<std::string>{"Objects=objects.package", "Objects=second", "Sims=sims.package"}));
    EXPECT_FALSE(map->EnumerateScheme("CN_DBSDF", collect, 0));
    EXPECT_FALSE(map->EnumerateScheme("CN_DBSDF", nullptr, 1));

    ASSERT_TRUE(map->RemoveEntry("CN_DBSDF"));
    ASSERT_TRUE(map->FindValue("CN_DBSDF", cXKString("Objects"), value));
    EXPECT_STREQ(value.CStr(), "second");
    EXPECT_TRUE(map->RemoveEntry("CN_NONE"));
}

// ---------------------------------------------------------------- periodic clock

TEST_F(FrameworkServicesTest, PeriodicClockFollowsTimeButNeverJumps) {
    // Restart under a virtual clock so that the stopwatch reads exact time.
    plat::ScopedVirtualClock clock;
    auto periodic = Find<cIJBPeriodicService>(kJBSID_PeriodicService, kJBIID_cIJBPeriodicService);
    auto service = Find<cIJBPeriodicSystemService>(kJBSID_PeriodicService, kJBIID_cIJBSystemService);
    ASSERT_TRUE(periodic && service);
    ASSERT_TRUE(service->Shutdown());
    ASSERT_TRUE(service->Init());
    EXPECT_EQ(service->GetServicePriority(), kJBPeriodicServicePriority);

    struct Step {
        uint64_t advanceMs;
        uint32_t time, lastStep;
    } const steps[] = {
        {100, 100, 100},
        {2000, 2100, 2000},
        {5000, 4100, 2000},  // a stall: one maximum step, then on from there
        {16, 4116, 16},
    };
    uint32_t ticks = periodic->GetTickCount();
    for (const Step& s : steps) {
        plat::AdvanceVirtualClock(s.advanceMs * 1000000);
        mFrameWork->Tick(0);  // the service ticks with the framework
        EXPECT_EQ(periodic->GetTime(), s.time) << s.advanceMs;
        EXPECT_EQ(periodic->GetLastStep(), s.lastStep) << s.advanceMs;
        EXPECT_EQ(periodic->GetTickCount(), ++ticks);
    }

    // Moved back, the step is "large" and clamped forward.
    service->SetOffset(0);
    periodic->SetMaxStep(50);
    service->OnTick(0);
    EXPECT_EQ(periodic->GetTime(), 4166u);
    EXPECT_EQ(periodic->GetLastStep(), 50u);

    // Once shut down, framework ticks leave it alone.
    ASSERT_TRUE(service->Shutdown());
    plat::AdvanceVirtualClock(10 * 1000000);
    mFrameWork->Tick(0);
    EXPECT_EQ(periodic->GetTickCount(), ticks + 1);
    ASSERT_TRUE(service->Init());
}

// ---------------------------------------------------------------- class director

// A component object that knows the framework class director's classes only.
class cDirectorCOM final : public cIJBCOM {
public:
    cDirectorCOM(cJBCOMDirector* director, cIJBFrameWork* framework) : mDirector(director), mFrameWork(framework) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override {
        ++asked;
        return mDirector->GetClassObject(classId, iid, out);
    }
    cIJBFrameWork* GetFrameWork() override { return mFrameWork; }
    bool AddLibrary(const cIJBString&) override { return false; }
    void FreeUnusedLibraries() override {}
    bool NewUniqueId(uint32_t&) override { return false; }
    bool NewUniqueIds(uint32_t*, uint32_t) override { return false; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void SetServiceRunning(bool) override {}
    void EnumLibraries(JBCOMEnumLibraryFn, JBWord) override {}
    uint32_t GetLibraries(cIJBCOMLibrary**, uint32_t& count) override { return count = 0; }
    int asked = 0;

private:
    cJBCOMDirector* mDirector;
    cIJBFrameWork* mFrameWork;
};

TEST(FrameWorkClassDirector, RegistersTheMessageClassesAndStartsTheServer) {
    cJBCOMDirector* director = GetFrameWorkClassDirector();
    EXPECT_EQ(director, GetFrameWorkClassDirector());
    EXPECT_EQ(director->GetDirectorID(), 0x252EBA2Eu);
    for (uint32_t classId : {kJBCLSID_cJBMessageServer, kJBCLSID_cJBMessageQueueRegistry, kJBCLSID_cJBMessage,
                             kJBCLSID_cJBSerialMessage}) {
        void* out = nullptr;
        ASSERT_TRUE(director->GetClassObject(classId, kJBIID_cIJBUnknown, &out)) << std::hex << classId;
        static_cast<cIJBUnknown*>(out)->Release();
    }
    EXPECT_TRUE(director->OnStart(nullptr));

    // Started three times over, each run's framework gets a message server.
    for (int run = 0; run < 3; ++run) {
        auto* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        cDirectorCOM com(director, framework);
        ASSERT_TRUE(director->OnStart(&com));
        EXPECT_EQ(com.asked, 1);
        cIJBMessageServer* server = GetMessageServer();
        ASSERT_NE(server, nullptr);
        // Started again, the framework keeps the first server.
        ASSERT_TRUE(director->OnStart(&com));
        EXPECT_EQ(GetMessageServer(), server);
        FrameWorkShutDown();
        delete framework;
        EXPECT_EQ(GetMessageServer(), nullptr);
    }
}

}  // namespace
