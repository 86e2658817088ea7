#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/io/h/JBRefPack.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKDate.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPersistSpecLoader.h"
#include "persist/game/h/QHSharedServicesHub.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "platform/h/PlatClock.h"
#include "testsupport/K2GTestSupport.h"

namespace persist_spec_loader_tests {

using namespace k2gsystem;

constexpr uint32_t kBlob = 0x7E570B10;
constexpr uint32_t kSpec = 0x7E570B11;
constexpr uint32_t kGroup = 0x7F000123;
constexpr uint32_t kBlobFactoryClass = 0x7E570B1F;

// A resource holding the bytes its record had.
class cBlob final : public cJBPersistResource {
public:
    std::string bytes;
};

// What the factory built, in order, by instance.
std::vector<uint32_t>& Built() {
    static std::vector<uint32_t> built;
    return built;
}

// Makes blobs from records; each build can advance the virtual clock.
class cBlobFactory final : public cJBResourceFactory {
public:
    uint64_t advanceNs = 0;

    using cJBResourceFactory::CreateFromRecord;
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t, uint32_t) override {
        cJBRefPtr<cIJBPersistDBSerialRecord> serial;
        if (!record || !record->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto()))
            return false;
        cJBRefPtr<cBlob> blob(new cBlob);
        blob->bytes.resize(serial->GetSize());
        serial->SetPosition(0);
        if (!blob->bytes.empty() && !serial->ReadBytes(blob->bytes.data(), static_cast<uint32_t>(blob->bytes.size())))
            return false;
        Built().push_back(record->GetKey()->instance);
        if (advanceNs)
            plat::AdvanceVirtualClock(advanceNs);
        return blob->QueryInterface(iid, out);
    }

protected:
    bool DoCreateResource(uint32_t, uint32_t, void**) override { return false; }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

// A spec record: count, then per entry an unused word, instance and type
// (with flags, the marker word first and instance-high after the instance).
std::string Spec(const std::vector<cJBResourceKey>& entries, bool withHigh = false) {
    std::string bytes;
    auto word = [&bytes](uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    if (withHigh)
        word(0xFFFF0001);
    word(static_cast<uint32_t>(entries.size()));
    for (const cJBResourceKey& key : entries) {
        word(0xDEAD);
        word(key.instance);
        if (withHigh)
            word(key.instanceHigh);
        word(key.type);
    }
    return bytes;
}

cJBResourceKey Blob(uint32_t instance, uint32_t high = 0) { return Key(kBlob, kGroup, instance, high); }
cJBResourceKey SpecKey(uint32_t instance) { return Key(kSpec, kGroup, instance); }

class PersistSpecLoader : public ::testing::Test {
protected:
    void SetUp() override {
        Built().clear();
        host.Start();
        factory = cJBRefPtr<cBlobFactory>(new cBlobFactory);
        ASSERT_TRUE(host.system->RegisterFactory(kBlobFactoryClass, kBlob, factory.Get()));
        ASSERT_TRUE(host.system->RegisterFactory(kBlobFactoryClass, kSpec, factory.Get()));
        loader = cJBRefPtr<cIQHPersistSpecLoader>::Adopt(Made());
    }
    void TearDown() override {
        loader->Stop();
        loader.Reset();
    }
    static cIQHPersistSpecLoader* Made() {
        cIQHPersistSpecLoader* made = nullptr;
        QHCreatePersistSpecLoader()->QueryInterface(kJBIID_cIQHPersistSpecLoader, reinterpret_cast<void**>(&made));
        return made;
    }
    void Mount(const std::map<cJBResourceKey, std::string>& records, bool compress = false,
               const char* name = "loads.package") {
        const std::string path = host.P(std::string("data0/") + name);
        WritePackage(path, records, compress);
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(path.c_str())));
    }
    bool Request(const cJBResourceKey& key, uint32_t priority = 0, bool dependency = false, bool isPrivate = false,
                 uint32_t maxWait = 60000) {
        return loader->Request(key, isPrivate, dependency, priority, maxWait, maxWait);
    }
    // The kept result's bytes, "<none>" without one.
    std::string Take(const cJBResourceKey& key) {
        bool found = false;
        cJBRefPtr<cIJBPersistResource> out;
        if (!loader->Take(key, kJBIID_cIJBPersistResource, out.ReceiveInto(), 0, 0, &found) || !found)
            return "<none>";
        return static_cast<cBlob*>(out.Get())->bytes;
    }
    // Ticks until the key's result was built, with the worker running.
    bool TickUntilAvailable(const cJBResourceKey& key) {
        return k2gtest::Eventually([&] {
            loader->Tick();
            return loader->IsAvailable(key);
        });
    }
    std::vector<uint32_t> Counters() {
        uint32_t counters[4];
        loader->GetStatistics(counters);
        return {counters[0], counters[1], counters[2], counters[3]};
    }

    plat::ScopedVirtualClock clock;
    cSystemHost host;
    cJBRefPtr<cBlobFactory> factory;
    cJBRefPtr<cIQHPersistSpecLoader> loader;
};

// ---------------------------------------------------------------- queueing

TEST_F(PersistSpecLoader, ServesTheMostUrgentAndNewestFirstAndMergesRequestsOfAKey) {
    Mount({{Blob(1), "a"}, {Blob(2), "b"}, {Blob(3), "c"}, {Blob(4), "d"}});
    EXPECT_TRUE(Request(Blob(1), 5));
    EXPECT_TRUE(Request(Blob(2), 3));
    EXPECT_TRUE(Request(Blob(3), 3));
    EXPECT_TRUE(Request(Blob(1), 3));  // one node for the key, priority 3
    EXPECT_TRUE(Request(Blob(4), 3));
    EXPECT_TRUE(Request(Blob(4), 7));  // absorbed: stays 3
    QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
    loader->Tick();
    // Read 4, 1, 3, 2; each newest of its priority goes first on the
    // finished list as well.
    EXPECT_EQ(Built(), (std::vector<uint32_t>{2, 3, 1, 4}));
    EXPECT_EQ(Take(Blob(2)), "b");
    EXPECT_EQ(Take(Blob(2)), "<none>");  // taken once; then loaded directly
    EXPECT_EQ(Counters(), (std::vector<uint32_t>{1, 0, 0, 1}));

    // A key the resource manager holds queues nothing.
    EXPECT_TRUE(host.system->IsResourceLoaded(Blob(3)));
    Built().clear();
    EXPECT_TRUE(Request(Blob(3)));
    EXPECT_FALSE(loader->IsQueued(Blob(3)));
    EXPECT_TRUE(loader->IsAvailable(Blob(3)));
}

TEST_F(PersistSpecLoader, CancelsAndClearsWhatIsQueued) {
    Mount({{Blob(1), "a"}, {Blob(2), "b"}});
    Request(Blob(1));
    Request(Blob(2));
    Request(Blob(9));
    EXPECT_TRUE(loader->IsQueued(Blob(1)));
    EXPECT_TRUE(loader->Cancel(Blob(1)));
    EXPECT_FALSE(loader->IsQueued(Blob(1)));
    EXPECT_FALSE(loader->Cancel(Blob(1)));
    Request(Blob(1));
    EXPECT_TRUE(loader->IsQueued(Blob(1)));
    EXPECT_TRUE(loader->Cancel(Blob(1)));
    // A miss that cancels a queued request is counted apart.
    EXPECT_EQ(Take(Blob(9)), "<none>");
    EXPECT_FALSE(loader->IsQueued(Blob(9)));
    QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
    EXPECT_TRUE(loader->IsQueued(Blob(2)));  // read, not built yet
    loader->Clear();
    EXPECT_FALSE(loader->IsQueued(Blob(2)));
    loader->Tick();
    EXPECT_TRUE(Built().empty());
    EXPECT_EQ(Counters(), (std::vector<uint32_t>{0, 0, 1, 0}));
}

// ---------------------------------------------------------------- the worker

TEST_F(PersistSpecLoader, ReadsOnItsThreadAndBuildsInTheTick) {
    const std::string big(5000, 'z');
    Mount({{Blob(1), "plain"}, {Blob(2), big}}, true);
    {
        // Stored bytes that claim another size after expansion.
        cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
        package->Init();
        const std::string path = host.P("data0/bad.package");
        std::ofstream(path, std::ios::binary).flush();
        package->SetPath(cXKString(path.c_str()));
        ASSERT_TRUE(package->Open(true, true));
        cXKRefPackCodec codec;
        std::vector<uint8_t> block(codec.GetMaxCompressedSize(static_cast<uint32_t>(big.size())));
        uint32_t n = 0;
        ASSERT_TRUE(codec.Compress(big.data(), static_cast<uint32_t>(big.size()), block.data(), &n));
        ASSERT_TRUE(package->WriteRecordRaw(Blob(3), block.data(), n));
        ASSERT_TRUE(package->SetRecordCompressed(Blob(3), true, 4000));
        ASSERT_TRUE(package->Flush());
        package->Close();
        package->Shutdown();
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(path.c_str())));
    }
    ASSERT_TRUE(loader->Start());
    Request(Blob(1), 0, false, true);  // private: kept by the loader only
    Request(Blob(2));
    Request(Blob(3));
    ASSERT_TRUE(TickUntilAvailable(Blob(1)));
    ASSERT_TRUE(TickUntilAvailable(Blob(2)));
    EXPECT_TRUE(k2gtest::Eventually([&] {
        loader->Tick();
        return !loader->IsQueued(Blob(3));
    }));
    EXPECT_FALSE(loader->IsAvailable(Blob(3)));
    EXPECT_FALSE(host.system->IsResourceLoaded(Blob(1)));
    EXPECT_TRUE(host.system->IsResourceLoaded(Blob(2)));
    EXPECT_EQ(Take(Blob(1)), "plain");
    EXPECT_EQ(Take(Blob(2)), big);
    EXPECT_EQ(Built().size(), 2u);

    // A key no segment holds fails quietly.
    Request(Blob(77));
    EXPECT_TRUE(k2gtest::Eventually([&] { return !loader->IsQueued(Blob(77)); }));
    EXPECT_TRUE(loader->Stop());
}

TEST_F(PersistSpecLoader, SpendsAShareOfTheFrameAndDropsWhatExpired) {
    std::map<cJBResourceKey, std::string> records;
    for (uint32_t i = 1; i <= 8; ++i)
        records[Blob(i)] = "x";
    Mount(records);
    Request(Blob(1), 0, false, true);  // private: only the loader keeps it
    for (uint32_t i = 2; i <= 6; ++i)
        Request(Blob(i));
    Request(Blob(7), 9, false, false, 100);
    Request(Blob(8), 9, false, false, 0);  // no limit, nothing kept: built, then let go
    QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
    factory->advanceNs = 4'000'000;  // 4 ms a build
    // Before any frame was measured the budget is 10 ms: the third build
    // passes it. Frames of no time bring the mean down to a budget of 6.
    loader->Tick();
    EXPECT_EQ(Built().size(), 3u);
    loader->Tick();
    EXPECT_EQ(Built().size(), 5u);
    plat::AdvanceVirtualClock(200'000'000);
    factory->advanceNs = 0;
    loader->Tick();
    // Blob 7 waited past its limit; blob 8 was built and not kept.
    EXPECT_EQ(Built().size(), 7u);
    EXPECT_EQ(Counters()[1], 1u);
    EXPECT_FALSE(loader->IsAvailable(Blob(7)));
    EXPECT_TRUE(host.system->IsResourceLoaded(Blob(8)));
    EXPECT_FALSE(loader->IsQueued(Blob(8)));

    // Kept results go once their limit is past.
    EXPECT_TRUE(loader->IsAvailable(Blob(1)));
    plat::AdvanceVirtualClock(60'001'000'000);
    loader->Tick();
    EXPECT_FALSE(loader->IsAvailable(Blob(1)));
}

// ---------------------------------------------------------------- specs

TEST_F(PersistSpecLoader, BuildsASpecOnceEveryEntryWasRead) {
    Mount({{SpecKey(1), Spec({Blob(1), Blob(2)})},
           {SpecKey(2), Spec({Blob(3, 5)}, true)},
           {Blob(1), "one"},
           {Blob(2), "two"},
           {Blob(3, 5), "three"}});
    ASSERT_TRUE(loader->Start());
    Request(SpecKey(1), 0, true);
    Request(SpecKey(2), 0, true);
    for (const cJBResourceKey& key : {SpecKey(1), SpecKey(2), Blob(1), Blob(2), Blob(3, 5)})
        EXPECT_TRUE(TickUntilAvailable(key)) << key.type << " " << key.instance;
    EXPECT_EQ(Take(Blob(3, 5)), "three");
    EXPECT_EQ(Take(SpecKey(2)), Spec({Blob(3, 5)}, true));
}

TEST_F(PersistSpecLoader, ExpandsEntriesInTheSpecsGroupAndLinksTheLastToIt) {
    struct sQueue final : cIQHSpecQueue {
        std::vector<sQHSpecRequest> queued;
        std::vector<cJBResourceKey> waiting;
        bool IsWaiting(const cJBResourceKey& key) override {
            return std::find(waiting.begin(), waiting.end(), key) != waiting.end();
        }
        void Insert(sQHSpecRequest&& r) override { queued.push_back(std::move(r)); }
    };
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<cJBResourceKey> waiting;
        uint32_t depth;
        int32_t result;
        std::vector<cJBResourceKey> keys;  // the last carries the spec's key
    };
    const std::vector<Case> cases = {
        {"entries take the spec's group", Spec({Key(kBlob, 99, 1), Key(kSpec, 98, 2)}), {}, 0, 2,
         {Key(kBlob, kGroup, 1), Key(kSpec, kGroup, 2)}},
        {"flags 1 carry the high word", Spec({Key(kBlob, 0, 1, 7)}, true), {}, 0, 1, {Key(kBlob, kGroup, 1, 7)}},
        {"the spec itself and waiting specs are passed over",
         Spec({Key(kBlob, 0, 1), Key(kSpec, 0, 3), Key(kSpec, 0, 102)}), {Key(kSpec, kGroup, 3)}, 0, 1,
         {Key(kBlob, kGroup, 1)}},
        {"deeper than the limit", Spec({Key(kBlob, 0, 1)}), {}, kQHSpecMaxDepth, 0, {}},
        {"an empty spec", Spec({}), {}, 0, 0, {}},
        {"a count the record cannot hold", Spec({Key(kBlob, 0, 1)}).replace(0, 4, std::string("\x02\0\0\0", 4)), {},
         0, -1, {}},
        {"a huge count", std::string("\xFF\xFF\xFF\x7F", 4), {}, 0, -1, {}},
        {"a cut entry", Spec({Key(kBlob, 0, 1)}).substr(0, 10), {}, 0, -1, {}},
        {"no count at all", "ab", {}, 0, -1, {}},
    };
    // Case i is the spec of instance 100 + i.
    std::map<cJBResourceKey, std::string> records;
    for (std::size_t i = 0; i < cases.size(); ++i)
        records[Key(kSpec, kGroup, 100 + static_cast<uint32_t>(i))] = cases[i].bytes;
    Mount(records);
    uint32_t instance = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const cJBResourceKey self = Key(kSpec, kGroup, instance++);
        cIJBPersistDBRecord* record = nullptr;
        ASSERT_TRUE(host.system->OpenRecord(self, &record, false));
        cJBRefPtr<cIJBPersistDBSerialRecord> serial;
        ASSERT_TRUE(record->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto()));
        sQHSpecRequest spec;
        spec.key = self;
        spec.priority = 4;
        spec.depth = c.depth;
        sQueue queue;
        queue.waiting = c.waiting;
        EXPECT_EQ(QHExpandSpec(*serial, spec, queue), c.result);
        EXPECT_EQ(serial->GetPosition(), 0u);
        std::vector<cJBResourceKey> keys;
        for (const sQHSpecRequest& r : queue.queued) {
            keys.push_back(r.key);
            EXPECT_TRUE(r.dependency);
            EXPECT_EQ(r.priority, 4u);
            EXPECT_EQ(r.depth, c.depth + 1);
            EXPECT_EQ(r.parent, &r == &queue.queued.back() ? self : cJBResourceKey{});
        }
        EXPECT_EQ(keys, c.keys);
        serial.Reset();
        host.system->CloseRecord(self, record);
    }
}

TEST_F(PersistSpecLoader, CyclesAndDeepChainsOfSpecsEnd) {
    // 0 lists itself and 1; 1 lists 0; 2 -> 3 -> ... -> 40.
    std::map<cJBResourceKey, std::string> records = {{SpecKey(0), Spec({SpecKey(0), SpecKey(1)})},
                                                     {SpecKey(1), Spec({SpecKey(0)})}};
    for (uint32_t i = 2; i < 40; ++i)
        records[SpecKey(i)] = Spec({SpecKey(i + 1)});
    records[SpecKey(40)] = Spec({});
    Mount(records);
    Request(SpecKey(0), 0, true);
    Request(SpecKey(2), 0, true);
    QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
    loader->Tick();
    EXPECT_TRUE(loader->IsAvailable(SpecKey(0)));
    EXPECT_TRUE(loader->IsAvailable(SpecKey(1)));
    EXPECT_TRUE(loader->IsAvailable(SpecKey(2 + kQHSpecMaxDepth)));
    EXPECT_FALSE(loader->IsAvailable(SpecKey(3 + kQHSpecMaxDepth)));
    EXPECT_FALSE(loader->IsQueued(SpecKey(3 + kQHSpecMaxDepth)));
    EXPECT_EQ(Built().size(), 2u + kQHSpecMaxDepth + 1);
}

// ---------------------------------------------------------------- textures

// Names a texture for every blob it is asked about.
class cHubDouble final : public cJBSystemService, public cIQHSharedServicesHub {
public:
    cHubDouble() : cJBSystemService(kJBSID_SharedServicesHub, -999999) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSharedServicesHub*>(this), iid, out, {kQHIID_cIQHSharedServicesHub}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    JBWord Reserved3() override { return 0; }
    JBWord Reserved4() override { return 0; }
    JBWord Reserved5() override { return 0; }
    bool GetTextureKeys(cIJBUnknown* object, std::vector<cJBResourceKey>& out) override {
        cJBRefPtr<cIJBPersistResource> resource;
        if (!object || !object->QueryInterface(kJBIID_cIJBPersistResource, resource.ReceiveInto()))
            return false;
        out.push_back(Key(0x7E57C0DE, kGroup, resource->GetInstance() + 1000));
        return true;
    }
};

TEST(PersistSpecLoaderTextures, DependencyResultsAskForTheirTextures) {
    plat::ScopedVirtualClock clock;
    Doubles() = sDoubles{true, false, false, 0};  // the system forwards to a recording loader
    Calls().clear();
    Built().clear();
    {
        cSystemHost host;
        host.Start();
        cJBRefPtr<cBlobFactory> factory(new cBlobFactory);
        ASSERT_TRUE(host.system->RegisterFactory(kBlobFactoryClass, kBlob, factory.Get()));
        ASSERT_TRUE(host.system->RegisterFactory(kBlobFactoryClass, kSpec, factory.Get()));
        cJBRefPtr<cHubDouble> hub(new cHubDouble);
        ASSERT_TRUE(host.FrameWork()->RegisterService(hub.Get()));
        const std::string path = host.P("data0/tex.package");
        WritePackage(path, {{SpecKey(1), Spec({Blob(2)})}, {Blob(2), "b"}, {Blob(3), "c"}});
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(path.c_str())));

        cIQHPersistSpecLoader* made = nullptr;
        QHCreatePersistSpecLoader()->QueryInterface(kJBIID_cIQHPersistSpecLoader, reinterpret_cast<void**>(&made));
        cJBRefPtr<cIQHPersistSpecLoader> loader = cJBRefPtr<cIQHPersistSpecLoader>::Adopt(made);
        loader->Request(SpecKey(1), false, true, 0, 500, 500);
        loader->Request(Blob(3), false, false, 0, 500, 500);  // no dependency: no textures
        QHRunSpecLoaderPasses(loader.Get(), GetClockTicks());
        Calls().clear();
        loader->Tick();
        std::vector<std::string> calls = Calls();
        std::sort(calls.begin(), calls.end());
        // Only a spec that waited for entries keeps its dependency flag.
        EXPECT_EQ(calls, (std::vector<std::string>{"loader Request 1001 00 0 500 500"}));
    }
    Doubles() = sDoubles{};
}

}  // namespace persist_spec_loader_tests
