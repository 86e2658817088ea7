#include "persist/framework/h/JBPersistService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/h/JBMarkupReader.h"
#include "framework/io/h/JBRefPack.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKCursor.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBDBSegmentPackedFolder.h"
#include "persist/framework/h/JBPersistDirectors.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBRawDataResource.h"
#include "persist/framework/h/JBResourceCache.h"
#include "persist/framework/h/XKStringResource.h"
#include "persist/tests/PersistFolderTestSupport.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_service_tests {

using namespace k2gpersist;

int gLiveResources = 0;

class cTextResource final : public cJBPersistResource {
public:
    cTextResource() { ++gLiveResources; }
    std::string text;

private:
    ~cTextResource() override { --gLiveResources; }
};

cTextResource* AsText(cIJBPersistResource* resource) { return static_cast<cTextResource*>(resource); }

// Texts stored as record strings.
class cTextFactory final : public cJBResourceFactory {
public:
    bool writes = true;
    int madeWithOptions = 0;

    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t a, uint32_t b) override {
        if (a || b)
            ++madeWithOptions;
        return DoCreateResource(type, iid, out);
    }

protected:
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        cJBRefPtr<cIJBPersistResource> resource(new cTextResource);
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cXKString text;
        if (!record->ReadString(text))
            return false;
        AsText(resource)->text = Text(text);
        return true;
    }
    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        return writes && record->WriteString(cXKString(AsText(resource)->text));
    }
};

Bytes Stored(const std::string& text) {
    cJBRefPtr<cJBDBRecordWriteBuffer> record(new cJBDBRecordWriteBuffer({}, kJBRecordAccessWrite));
    record->WriteString(cXKString(text));
    return Bytes(record->GetBytes().begin(), record->GetBytes().end());
}

constexpr uint32_t kTextType = 0x54455854;
constexpr uint32_t kTextFactoryClass = 0x7E570001;

class PersistServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = cJBRefPtr<cJBPersistService>(new cJBPersistService);
        factory = cJBRefPtr<cTextFactory>(new cTextFactory);
        ASSERT_TRUE(service->RegisterFactory(kTextFactoryClass, kTextType, factory.Get()));
    }
    void TearDown() override {
        service->Shutdown();
        service.Reset();
        factory.Reset();
        EXPECT_EQ(gLiveResources, 0);
    }

    cJBRefPtr<cTestSegment> SegmentWith(uint32_t id, const std::string& text, uint32_t instance = 1) {
        auto segment = NewSegment(id);
        segment->stored[Key(kTextType, 0, instance)] = Stored(text);
        return segment;
    }
    std::string Get(const cJBResourceKey& key, cIJBPersistDBSegment* segment = nullptr) {
        cJBRefPtr<cIJBPersistResource> resource;
        if (!service->GetResourceFromSegment(key, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0,
                                             segment))
            return "<none>";
        return AsText(resource.Get())->text;
    }

    cJBRefPtr<cJBPersistService> service;
    cJBRefPtr<cTextFactory> factory;
};

// ---------------------------------------------------------------- keys, resources, factories

TEST(PersistKeys, SortByTypeGroupHighThenInstanceAndHashAllWords) {
    std::vector<cJBResourceKey> keys = {Key(2, 0, 0), Key(1, 2, 5, 0), Key(1, 2, 1, 1), Key(1, 1, 9, 9),
                                        Key(1, 2, 0, 1)};
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<cJBResourceKey>{Key(1, 1, 9, 9), Key(1, 2, 5, 0), Key(1, 2, 0, 1),
                                                 Key(1, 2, 1, 1), Key(2, 0, 0)}));
    const cJBResourceKeyHash hash;
    EXPECT_EQ(hash(Key(1, 2, 3, 4)), hash(Key(1, 2, 3, 4)));
    EXPECT_NE(hash(Key(1, 2, 3, 0)), hash(Key(1, 2, 3, 1)));
    EXPECT_NE(hash(Key(1, 2, 3)), hash(Key(2, 1, 3)));
}

TEST(PersistResources, AResourceIsDestroyedOnceAndFactoriesLeaveNothingBehindOnFailure) {
    gLiveResources = 0;
    cJBRefPtr<cTextFactory> factory(new cTextFactory);
    cTextResource* resource = nullptr;
    ASSERT_TRUE(factory->CreateResource(kTextType, kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource),
                                        0, 0));
    EXPECT_EQ(resource->GetRefCount(), 1u);
    resource->AddRef();
    EXPECT_EQ(resource->Release(), 1u);
    EXPECT_EQ(gLiveResources, 1);
    EXPECT_EQ(resource->Release(), 0u);
    EXPECT_EQ(gLiveResources, 0);

    // Read from a record: keyed by the record, options reaching CreateResource.
    auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(Stored("text"), Key(kTextType, 3, 4)));
    cIJBPersistResource* made = nullptr;
    ASSERT_TRUE(factory->CreateFromRecord(record->GetRecord(), kJBIID_cIJBPersistResource,
                                          reinterpret_cast<void**>(&made), 0, 7));
    EXPECT_EQ(factory->madeWithOptions, 1);
    EXPECT_EQ(AsText(made)->text, "text");
    EXPECT_EQ(made->GetGroup(), 3u);
    EXPECT_EQ(made->GetInstance(), 4u);
    made->Release();

    // A record without the typed view, or with bad bytes, makes nothing.
    auto plain = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord({9, 0, 0, 0}));
    EXPECT_FALSE(factory->CreateFromRecord(plain->GetRecord(), kJBIID_cIJBPersistResource,
                                           reinterpret_cast<void**>(&made)));
    EXPECT_EQ(gLiveResources, 0);
    EXPECT_FALSE(factory->ReadResource(nullptr, nullptr));
}

TEST(PersistResources, StringAndRawDataFactoriesKeepTextsAndBytes) {
    cJBRefPtr<cIJBResourceFactory> strings;
    cJBRefPtr<cIJBResourceFactory> raw;
    ASSERT_TRUE(cJBRefPtr<cIJBUnknown>(JBCreateStringResourceFactory())
                    ->QueryInterface(kJBIID_cIJBResourceFactory, strings.ReceiveInto()));
    ASSERT_TRUE(cJBRefPtr<cIJBUnknown>(JBCreateRawDataResourceFactory())
                    ->QueryInterface(kJBIID_cIJBResourceFactory, raw.ReceiveInto()));

    // A string resource of any type starts empty and round-trips its text.
    cJBRefPtr<cIJBString> text;
    ASSERT_TRUE(strings->CreateResource(0xDEAD, kJBIID_cIJBString, text.ReceiveInto(), 0, 0));
    EXPECT_EQ(text->Length(), 0u);
    text->SetCStr("Hallo");
    cJBRefPtr<cIJBPersistResource> asResource;
    ASSERT_TRUE(text->QueryInterface(kJBIID_cIJBPersistResource, asResource.ReceiveInto()));
    auto record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord(Key(0xDEAD, 0, 1)));
    ASSERT_TRUE(strings->WriteResource(asResource.Get(), record->GetRecord()));
    EXPECT_EQ(ContentOf(*record), Stored("Hallo"));
    ASSERT_TRUE(record->SetPosition(0));
    cJBRefPtr<cIJBString> copy;
    ASSERT_TRUE(strings->CreateFromRecord(record->GetRecord(), kJBIID_cIJBString, copy.ReceiveInto()));
    EXPECT_EQ(Text(*copy), "Hallo");

    // Raw data: an empty record gives no buffer, saving it writes nothing.
    auto empty = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord({}));
    cJBRefPtr<cIJBRawDataResource> bytes;
    ASSERT_TRUE(raw->CreateFromRecord(empty->GetRecord(), kJBIID_cIJBRawDataResource, bytes.ReceiveInto()));
    EXPECT_EQ(bytes->GetData(), nullptr);
    EXPECT_EQ(bytes->GetSize(), 0u);
    cJBRefPtr<cIJBPersistResource> rawResource;
    ASSERT_TRUE(bytes->QueryInterface(kJBIID_cIJBPersistResource, rawResource.ReceiveInto()));
    auto target = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    EXPECT_TRUE(raw->WriteResource(rawResource.Get(), target->GetRecord()));
    EXPECT_EQ(target->GetSize(), 0u);
    // A smaller size keeps the larger buffer.
    ASSERT_TRUE(bytes->SetData("abcdef", 6));
    const uint8_t* buffer = bytes->GetData();
    ASSERT_TRUE(bytes->SetData("xy", 2));
    EXPECT_EQ(bytes->GetData(), buffer);
    EXPECT_EQ(bytes->GetSize(), 2u);
    EXPECT_TRUE(raw->WriteResource(rawResource.Get(), target->GetRecord()));
    EXPECT_EQ(ContentOf(*target), BytesOf("xy"));
    // The other factory's resources are refused, the record untouched.
    EXPECT_FALSE(raw->ReadResource(asResource.Get(), record->GetRecord()));
    EXPECT_FALSE(strings->WriteResource(rawResource.Get(), target->GetRecord()));
    EXPECT_EQ(ContentOf(*target), BytesOf("xy"));
}

// ---------------------------------------------------------------- segments

cJBRefPtr<cTestSegment> SegmentWithText() {
    auto segment = NewSegment();
    segment->stored[Key(1, 1, 1)] = BytesOf("abc");
    segment->stored[Key(2, 1, 1)] = BytesOf("de");
    return segment;
}

TEST(PersistSegments, PublicOperationsHoldTheLockAndMayReenter) {
    auto segment = SegmentWithText();
    int heldInside = -1;
    int otherThreadGot = -1;
    int32_t reentered = 0;
    segment->inDo = [&](cTestSegment& self) {
        heldInside = self.GetLock().GetLockCount();
        std::thread other([&] {
            otherThreadGot = self.GetLock().TryLock();
            if (otherThreadGot)
                self.GetLock().Unlock();
        });
        other.join();
        reentered = self.GetRecordSize(Key(1, 1, 1));  // a Do op calling a public one
    };
    EXPECT_TRUE(segment->HasRecord(Key(1, 1, 1)));
    EXPECT_GE(heldInside, 1);
    EXPECT_EQ(otherThreadGot, 0);
    EXPECT_EQ(reentered, 3);
    segment->inDo = nullptr;

    // Defaults of the base: stamps of 0 for known keys, a held translator.
    uint32_t stamp = 99;
    EXPECT_TRUE(segment->GetRecordStamp(Key(1, 1, 1), stamp));
    EXPECT_EQ(stamp, 0u);
    EXPECT_FALSE(segment->GetRecordStamp(Key(1, 1, 2), stamp));
    EXPECT_EQ(segment->GetFileStamp(), 0u);
    cIJBPersistDBKeyTranslator* translator = nullptr;
    EXPECT_FALSE(segment->GetKeyTranslator(&translator));
    cJBRefPtr<cJBDBKeyTypeFilter> types(new cJBDBKeyTypeFilter(1));
    EXPECT_EQ(segment->GetRecordCount(types.Get()), 1u);
    EXPECT_EQ(segment->GetRecordCount(nullptr), 2u);
}


// ---------------------------------------------------------------- the service

TEST_F(PersistServiceTest, TheFrontSegmentAnswersAndEachSegmentIsListedOnce) {
    auto older = SegmentWith(1, "older");
    auto newer = SegmentWith(2, "newer");
    ASSERT_TRUE(service->AddSegment(older.Get()));
    ASSERT_TRUE(service->AddSegment(newer.Get()));
    EXPECT_EQ(service->GetSegmentByIndex(0), newer.Get());
    EXPECT_TRUE(service->HasRecord(Key(kTextType, 0, 1)));
    EXPECT_FALSE(service->HasRecord(Key(kTextType, 0, 2)));
    cIJBPersistDBSegment* found = nullptr;
    ASSERT_TRUE(service->FindSegmentWithRecord(Key(kTextType, 0, 1), &found));
    EXPECT_EQ(found, newer.Get());
    found->Release();
    EXPECT_EQ(Get(Key(kTextType, 0, 1), older.Get()), "older");  // uncached: the asked segment
    EXPECT_TRUE(service->ReleaseResource(Key(kTextType, 0, 1)));
    EXPECT_EQ(Get(Key(kTextType, 0, 1)), "newer");
    // Cached now: the answer stays whatever segment is named.
    EXPECT_EQ(Get(Key(kTextType, 0, 1), older.Get()), "newer");

    // Added again at the back, a segment moves there.
    ASSERT_TRUE(service->AddSegmentBack(newer.Get()));
    EXPECT_EQ(service->GetSegmentCount(), 2u);
    EXPECT_EQ(service->GetSegmentByIndex(0), older.Get());
    EXPECT_EQ(service->GetSegmentByIndex(2), nullptr);
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(service->OpenRecord(Key(kTextType, 0, 1), &record, false));
    EXPECT_EQ(ContentOf(*record), Stored("older"));
    EXPECT_TRUE(service->CloseRecord(Key(kTextType, 0, 1), record));
    EXPECT_EQ(record, nullptr);

    ASSERT_TRUE(service->FindSegmentByID(2, &found));
    EXPECT_EQ(found, newer.Get());
    found->Release();
    JBResourceKeyList keys;
    EXPECT_EQ(service->GetRecordKeys(keys, nullptr), 2u);  // listed by both
    EXPECT_EQ(service->GetRecordKeysOfType(keys, 0x1234), 0u);
    cIJBPersistDBSegment* first[1] = {};
    uint32_t count = 1;
    EXPECT_EQ(service->GetSegments(first, count), 2u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(first[0], older.Get());
    first[0]->Release();
    std::vector<uint32_t> visited;
    EXPECT_FALSE(service->ForEachSegment(
        [](cIJBPersistDBSegment* segment, JBWord user) {
            reinterpret_cast<std::vector<uint32_t>*>(user)->push_back(segment->GetSegmentID());
            return false;
        },
        reinterpret_cast<JBWord>(&visited)));
    EXPECT_EQ(visited, (std::vector<uint32_t>{1}));

    EXPECT_TRUE(service->RemoveSegment(older.Get()));
    EXPECT_FALSE(service->RemoveSegment(older.Get()));
    EXPECT_FALSE(service->HasSegment(older.Get()));
}

TEST_F(PersistServiceTest, LoadsAreCachedUnlessAskedOtherwise) {
    auto segment = SegmentWith(1, "text");
    service->AddSegment(segment.Get());
    cJBRefPtr<cIJBPersistResource> a, b;
    ASSERT_TRUE(service->LoadResourceUncached(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, a.ReceiveInto(), 0, 0));
    ASSERT_TRUE(service->LoadResourceUncached(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, b.ReceiveInto(), 0, 0));
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_FALSE(service->IsResourceLoaded(Key(kTextType, 0, 1)));
    EXPECT_FALSE(service->ReleaseResource(Key(kTextType, 0, 1)));

    cJBRefPtr<cIJBPersistResource> c, d;
    ASSERT_TRUE(service->GetResource(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, c.ReceiveInto(), 0, 0));
    ASSERT_TRUE(service->GetResource(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, d.ReceiveInto(), 0, 0));
    EXPECT_EQ(c.Get(), d.Get());
    EXPECT_TRUE(service->IsResourceLoaded(Key(kTextType, 0, 1)));
    // A cached resource outlives the record it came from.
    segment->stored.clear();
    EXPECT_EQ(Get(Key(kTextType, 0, 1)), "text");
    // Missing records, unknown types and wrong interfaces give nothing.
    EXPECT_EQ(Get(Key(kTextType, 0, 9)), "<none>");
    segment->stored[Key(0x99, 0, 1)] = Stored("x");
    EXPECT_EQ(Get(Key(0x99, 0, 1)), "<none>");
    cJBRefPtr<cIJBString> wrong;
    EXPECT_FALSE(service->GetResource(Key(kTextType, 0, 1), kJBIID_cIJBString, wrong.ReceiveInto(), 0, 0));

    JBResourceKeyList keys;
    EXPECT_EQ(service->GetLoadedResourceKeysOfType(keys, kTextType), 1u);
    EXPECT_EQ(keys, (JBResourceKeyList{Key(kTextType, 0, 1)}));
}

TEST_F(PersistServiceTest, TheEarliestFactoryOfATypeStaysUntilItsClassGoes) {
    cJBRefPtr<cTextFactory> second(new cTextFactory);
    ASSERT_TRUE(service->RegisterFactory(0x7E570002, kTextType, second.Get()));
    ASSERT_TRUE(service->RegisterFactory(0x7E570002, 0x4F544852, second.Get()));
    EXPECT_EQ(service->GetFactoryCount(), 3u);  // a class registered twice counts twice
    EXPECT_EQ(service->GetFactoryByIndex(3), nullptr);
    cIJBResourceFactory* found = nullptr;
    ASSERT_TRUE(service->GetFactoryForType(kTextType, &found));
    EXPECT_EQ(found, static_cast<cIJBResourceFactory*>(factory.Get()));
    found->Release();
    EXPECT_TRUE(service->UnregisterFactory(kTextFactoryClass));
    EXPECT_FALSE(service->UnregisterFactory(kTextFactoryClass));
    ASSERT_TRUE(service->GetFactoryForType(kTextType, &found));
    EXPECT_EQ(found, static_cast<cIJBResourceFactory*>(second.Get()));
    found->Release();
    EXPECT_EQ(service->GetFactoryCount(), 2u);
    // Without a component object a factory cannot be made from its class id.
    EXPECT_FALSE(service->RegisterFactory(0x7E57FFFF, 0x1234, nullptr));
    EXPECT_FALSE(service->GetFactoryForType(0x1234, &found));
}

TEST_F(PersistServiceTest, InventedKeysCountUpInGroupZeroAcrossTypes) {
    cJBRefPtr<cTextFactory> other(new cTextFactory);
    service->RegisterFactory(0x7E570003, 0x4F544852, other.Get());
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {kTextType, 0xFFFF}, {0x4F544852, 0x10000}, {kTextType, 0x10001}};
    for (const auto& [type, instance] : expected) {
        cJBRefPtr<cIJBPersistResource> made;
        ASSERT_TRUE(service->CreateResourceOfType(type, kJBIID_cIJBPersistResource, made.ReceiveInto(), 0, 0));
        cJBResourceKey key;
        made->GetKey(key);
        EXPECT_EQ(key, Key(type, 0, instance));
        EXPECT_TRUE(service->IsResourceLoaded(key));
    }
    // A type without a factory invents nothing; the next key is still free.
    cJBRefPtr<cIJBPersistResource> none;
    EXPECT_FALSE(service->CreateResourceOfType(0x99, kJBIID_cIJBPersistResource, none.ReceiveInto(), 0, 0));
    ASSERT_TRUE(service->CreateResourceWithKey(Key(kTextType, 5, 6), kJBIID_cIJBPersistResource,
                                               none.ReceiveInto(), 0, 0));
    EXPECT_TRUE(service->IsResourceLoaded(Key(kTextType, 5, 6)));

    // Existing objects join the caches under their own key, once.
    cJBRefPtr<cTextResource> added(new cTextResource);
    EXPECT_TRUE(service->AddResourceWithKey(Key(kTextType, 7, 7), added.Get()));
    EXPECT_TRUE(service->AddResource(added.Get()));
    EXPECT_EQ(added->GetRefCount(), 2u);
    EXPECT_FALSE(service->AddResource(nullptr));
}

TEST_F(PersistServiceTest, SavingCreatesOrRewritesTheRecordAndAbortsOnFailure) {
    auto segment = NewSegment();
    cJBRefPtr<cTextResource> resource(new cTextResource);
    resource->SetKey(Key(kTextType, 1, 2));
    resource->text = "first";
    EXPECT_TRUE(service->SaveResource(resource.Get(), Key(kTextType, 1, 2), segment.Get()));
    EXPECT_EQ(segment->stored.at(Key(kTextType, 1, 2)), Stored("first"));
    resource->text = "2nd";  // shorter: the old bytes are cut
    EXPECT_TRUE(service->SaveResource(resource.Get(), Key(kTextType, 1, 2), segment.Get()));
    EXPECT_EQ(segment->stored.at(Key(kTextType, 1, 2)), Stored("2nd"));

    factory->writes = false;
    resource->text = "lost";
    EXPECT_FALSE(service->SaveResource(resource.Get(), Key(kTextType, 1, 2), segment.Get()));
    EXPECT_EQ(segment->stored.at(Key(kTextType, 1, 2)), Stored("2nd"));
    EXPECT_EQ(segment->OpenCount(), 0u);
    factory->writes = true;

    // By key: every key is tried, the answer is true only when all saved.
    service->AddResourceWithKey(Key(kTextType, 1, 3), resource.Get());
    EXPECT_FALSE(service->SaveResources({Key(kTextType, 1, 9), Key(kTextType, 1, 3)}, segment.Get()));
    EXPECT_EQ(segment->stored.at(Key(kTextType, 1, 3)), Stored("lost"));
    EXPECT_FALSE(service->SaveResource(resource.Get(), Key(kTextType, 1, 2), nullptr));
}

TEST_F(PersistServiceTest, CachesAreAskedInOrderAndFilterWhatTheyTake) {
    cJBRefPtr<cJBResourceCache> texts(new cJBResourceCache);
    cJBRefPtr<cJBDBKeyTypeFilter> onlyTexts(new cJBDBKeyTypeFilter(kTextType));
    texts->SetFilter(onlyTexts.Get());
    ASSERT_TRUE(service->AddCache(texts.Get()));
    EXPECT_FALSE(service->AddCache(texts.Get()));
    cJBRefPtr<cTextFactory> other(new cTextFactory);
    service->RegisterFactory(0x7E570003, 0x4F544852, other.Get());
    cJBRefPtr<cIJBPersistResource> made;
    service->CreateResourceWithKey(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, made.ReceiveInto(), 0, 0);
    service->CreateResourceWithKey(Key(0x4F544852, 0, 1), kJBIID_cIJBPersistResource, made.ReceiveInto(), 0, 0);
    made.Reset();
    EXPECT_TRUE(texts->Contains(Key(kTextType, 0, 1)));
    EXPECT_FALSE(texts->Contains(Key(0x4F544852, 0, 1)));
    JBResourceKeyList keys;
    EXPECT_EQ(service->GetLoadedResourceKeys(keys, nullptr), 2u);

    EXPECT_FALSE(service->GetAutoPurge());
    service->SetAutoPurge(true);
    EXPECT_TRUE(texts->GetAutoPurge());
    // Nobody holds them: the 129th idle pass purges both caches.
    for (int pass = 0; pass < 128; ++pass)
        service->OnIdle(pass + 1);
    EXPECT_TRUE(service->IsResourceLoaded(Key(kTextType, 0, 1)));
    service->OnIdle(129);
    EXPECT_FALSE(service->IsResourceLoaded(Key(kTextType, 0, 1)));
    EXPECT_FALSE(service->IsResourceLoaded(Key(0x4F544852, 0, 1)));
    EXPECT_FALSE(service->PurgeCaches());
    EXPECT_TRUE(service->RemoveCache(texts.Get()));
    EXPECT_FALSE(service->RemoveCache(texts.Get()));
}

TEST_F(PersistServiceTest, ShutdownEmptiesCachesFactoriesThenSegmentsAndLastTheCacheSegment) {
    std::vector<std::string> journal;
    auto segment = SegmentWith(1, "text");
    auto cacheSegment = NewSegment(9);
    segment->journal = cacheSegment->journal = &journal;
    cacheSegment->name = "cache";
    service->AddSegment(segment.Get());
    service->SetCacheSegment(cacheSegment.Get());
    EXPECT_EQ(service->GetCacheSegment(), cacheSegment.Get());
    cJBRefPtr<cIJBPersistResource> held;
    ASSERT_TRUE(service->GetResource(Key(kTextType, 0, 1), kJBIID_cIJBPersistResource, held.ReceiveInto(), 0, 0));

    ASSERT_TRUE(service->Shutdown());
    EXPECT_EQ(journal, (std::vector<std::string>{"segment close", "segment flush", "segment shutdown",
                                                 "cache flush", "cache close", "cache flush", "cache shutdown"}));
    EXPECT_EQ(held->GetRefCount(), 1u);  // the caches let go
    EXPECT_EQ(service->GetSegmentCount(), 0u);
    EXPECT_EQ(service->GetCacheSegment(), nullptr);
    cIJBResourceFactory* found = nullptr;
    EXPECT_FALSE(service->GetFactoryForType(kTextType, &found));
    EXPECT_EQ(Get(Key(kTextType, 0, 1)), "<none>");
}

// ---------------------------------------------------------------- in the framework

TEST(PersistServiceFramework, TheDirectorRegistersTheServiceForThreeRunsInOneProcess) {
    GetProgramDirector()->AddDirector(GetPersistDirectorB());
    GetProgramDirector()->AddDirector(GetPersistDirectorA());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        cJBFrameWork* framework = StartPersistFrameWork();
        cIJBPersistResourceManager* manager = GetResourceManager();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(GetPersistServiceShared(), manager);
        // Factories made by class id through the component object.
        ASSERT_TRUE(manager->RegisterFactory(kJBCLSID_cXKStringResourceFactory, kJBResourceTypeTextList, nullptr));
        EXPECT_FALSE(manager->RegisterFactory(0x7E57FFFF, 0x1234, nullptr));
        EXPECT_EQ(manager->GetFactoryCount(), 1u);
        auto segment = NewSegment();
        segment->stored[Key(kJBResourceTypeTextList, 0x7F000001, (2u << 16) | 1)] = Stored("Hallo");
        segment->stored[Key(0x4D41524B, 0, 1)] = BytesOf("<button x=2>");
        ASSERT_TRUE(manager->AddSegment(segment.Get()));

        // Framework text and markup reach the records through the manager.
        cXKLocalizedString text(2, 1, 0x7F000001);
        EXPECT_TRUE(text.IsLoaded());
        EXPECT_EQ(Text(text), "Hallo");
        cJBRefPtr<cIJBMarkupReader> reader = cJBRefPtr<cIJBMarkupReader>::Adopt(JBCreateMarkupReader());
        EXPECT_TRUE(reader->ParseResource(Key(0x4D41524B, 0, 1)));
        EXPECT_FALSE(reader->ParseResource(Key(0x4D41524B, 0, 2)));
        EXPECT_EQ(segment->OpenCount(), 0u);

        // The library's classes come from the component object.
        for (uint32_t classId : {kJBCLSID_cJBDBRecordFile, kJBCLSID_cXKStringResourceFactory,
                                 kJBCLSID_cJBPersistService, kJBCLSID_cXKRefPackCodec,
                                 kJBCLSID_cJBRawDataResourceFactory, kJBCLSID_cJBRawDataResource,
                                 kJBCLSID_cXKCursor, kJBCLSID_cJBDBSegmentPackedFile,
                                 kJBCLSID_cJBDBSegmentPackedFolder}) {
            void* object = nullptr;
            ASSERT_TRUE(GetCOM()->GetClassObject(classId, kJBIID_cIJBUnknown, &object)) << std::hex << classId;
            static_cast<cIJBUnknown*>(object)->Release();
        }
        void* packed = nullptr;
        ASSERT_TRUE(GetCOM()->GetClassObject(kJBCLSID_cJBDBSegmentPackedFile, kJBIID_cIJBPersistDBSegmentPackedFile,
                                             &packed));
        static_cast<cIJBPersistDBSegmentPackedFile*>(packed)->Release();
        void* raw = nullptr;
        ASSERT_TRUE(GetCOM()->GetClassObject(kJBCLSID_cJBRawDataResource, kJBIID_cIJBRawDataResource, &raw));
        static_cast<cIJBRawDataResource*>(raw)->Release();

        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_EQ(GetResourceManager(), nullptr);
        EXPECT_EQ(segment->IsOpen(), false);  // closed by the service's shut-down
        delete framework;
    }
    EXPECT_EQ(GetPersistDirectorB()->GetDirectorID(), kJBDirectorID_Persist);
    EXPECT_EQ(GetPersistDirectorA()->GetDirectorID(), kJBDirectorID_PersistImage);
}

}  // namespace persist_service_tests
