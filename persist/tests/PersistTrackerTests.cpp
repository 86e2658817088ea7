#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBRawDataResource.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHResourceTracker.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_tracker_tests {

using namespace k2gsystem;

constexpr uint32_t kRawA = 0x7E570A01;
constexpr uint32_t kRawB = 0x7E570A02;
constexpr uint32_t kRawC = 0x7E570A03;

// A raw-data resource that keeps change flags of its own.
class cFlaggedRaw final : public cIJBResourceFlags, public cIJBRawDataResource, public cJBHeapObject {
public:
    explicit cFlaggedRaw(const cJBResourceKey& key, std::string text = "flagged") : mKey(key), mText(std::move(text)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBResourceFlags*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistResource, kJBIID_cIJBResourceFlags}) ||
               JBAnswerInterface(static_cast<cIJBRawDataResource*>(this), iid, out, {kJBIID_cIJBRawDataResource});
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        if (mRefs <= 1) {
            delete this;
            return 0;
        }
        return --mRefs;
    }
    void GetKey(cJBResourceKey& out) override { out = mKey; }
    bool SetKey(const cJBResourceKey& key) override {
        mKey = key;
        return true;
    }
    uint32_t GetType() override { return mKey.type; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetInstance() override { return mKey.instance; }
    bool SetType(uint32_t v) override { return mKey.type = v, true; }
    bool SetGroup(uint32_t v) override { return mKey.group = v, true; }
    bool SetInstance(uint32_t v) override { return mKey.instance = v, true; }
    uint32_t GetRefCount() override { return mRefs; }
    bool WriteTypeName(cXKOStream&) override { return false; }
    void Reserved13() override {}
    uint32_t GetResourceFlags() override { return flags; }
    void SetResourceFlags(uint32_t f) override { flags = f; }
    bool SetData(const void*, uint32_t) override { return true; }
    const uint8_t* GetData() override { return reinterpret_cast<const uint8_t*>(mText.data()); }
    uint32_t GetSize() override { return static_cast<uint32_t>(mText.size()); }

    uint32_t flags = 0;

private:
    ~cFlaggedRaw() = default;
    uint32_t mRefs = 0;
    cJBResourceKey mKey;
    std::string mText;
};

template <class T>
cJBRefPtr<T> Create(uint32_t classId, uint32_t iid) {
    cJBRefPtr<T> out;
    EXPECT_TRUE(GetCOM()->GetClassObject(classId, iid, out.ReceiveInto())) << std::hex << classId;
    return out;
}

class PersistTracker : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        for (uint32_t type : {kRawA, kRawB, kRawC})
            ASSERT_TRUE(host.system->RegisterFactory(kJBCLSID_cJBRawDataResourceFactory, type, nullptr));
        group = host.system->GetLocalGroupId("tracked");
        WritePackage(host.P("user/tracked.package"),
                     {{Key(kRawA, group, 1), "a"}, {Key(kRawB, group, 2), "b"}, {Key(kRawC, group, 3), "c"}});
        ASSERT_TRUE(host.system->MountPackageFile(cXKString(host.P("user/tracked.package").c_str())));
        segment = host.Mounted("tracked.package");
        tracker = Create<cIQHResourceTracker>(kQHCLSID_cQHResourceTracker, kJBIID_cIQHResourceTracker);
        ASSERT_TRUE(tracker);
    }
    // The types saved, in order, while fn runs.
    template <class Fn>
    std::vector<std::string> Saves(Fn fn) {
        cJBRefPtr<cRecordingListener> listener(new cRecordingListener);
        host.system->AddListener(listener.Get());
        fn();
        host.system->RemoveListener(listener.Get());
        std::vector<std::string> saved;
        for (const std::string& e : listener->events)
            if (e.rfind("12:", 0) == 0 || e.rfind("13:", 0) == 0)
                saved.push_back(e);
        return saved;
    }
    cSystemHost host;
    uint32_t group = 0;
    cIJBPersistDBSegment* segment = nullptr;
    cJBRefPtr<cIQHResourceTracker> tracker;
};

TEST_F(PersistTracker, LoadsAddsAndAnswersByKey) {
    cJBRefPtr<cIJBRawDataResource> raw;
    ASSERT_TRUE(tracker->Load(Key(kRawA, group, 1), kJBIID_cIJBRawDataResource, raw.ReceiveInto()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->GetData()), raw->GetSize()), "a");
    uint32_t value = 0;
    ASSERT_TRUE(tracker->GetCategories(Key(kRawA, group, 1), value));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    ASSERT_TRUE(tracker->GetFlags(Key(kRawA, group, 1), value));
    EXPECT_EQ(value, 0u);
    // A second load answers the tracked object.
    cJBRefPtr<cIJBRawDataResource> again;
    ASSERT_TRUE(tracker->Load(Key(kRawA, group, 1), kJBIID_cIJBRawDataResource, again.ReceiveInto()));
    EXPECT_EQ(again.Get(), raw.Get());
    EXPECT_FALSE(tracker->Load(Key(kRawA, group, 404), kJBIID_cIJBRawDataResource, again.ReceiveInto()));
    EXPECT_FALSE(tracker->Has(Key(kRawA, group, 404)));

    // A key that is tracked already keeps its first resource.
    cJBRefPtr<cFlaggedRaw> first(new cFlaggedRaw(Key(kRawB, group, 2), "first"));
    cJBRefPtr<cFlaggedRaw> second(new cFlaggedRaw(Key(kRawB, group, 2), "second"));
    first->flags = 4;
    EXPECT_TRUE(tracker->Add(first.Get(), 1, 0, 0));
    EXPECT_FALSE(tracker->Add(second.Get(), 0, 0, 0));
    cJBRefPtr<cIJBRawDataResource> held;
    ASSERT_TRUE(tracker->Query(Key(kRawB, group, 2), kJBIID_cIJBRawDataResource, held.ReceiveInto()));
    EXPECT_EQ(held->GetSize(), 5u);
    EXPECT_FALSE(tracker->Query(Key(kRawB, group, 9), kJBIID_cIJBRawDataResource, held.ReceiveInto()));

    // Flags go through to the resource's own flags and are read from there.
    ASSERT_TRUE(tracker->SetFlags(Key(kRawB, group, 2), 8));
    EXPECT_EQ(first->flags, 8u);
    first->flags = 2;
    ASSERT_TRUE(tracker->GetFlags(Key(kRawB, group, 2), value));
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(tracker->SetFlags(Key(kRawB, group, 9), 1));
    EXPECT_FALSE(tracker->SetCategories(Key(kRawB, group, 9), 1));

    // Removing one key, a whole group, and everything.
    EXPECT_TRUE(tracker->Remove(Key(kRawA, group, 1)));
    EXPECT_FALSE(tracker->Remove(Key(kRawA, group, 1)));
    cJBRefPtr<cFlaggedRaw> other(new cFlaggedRaw(Key(kRawC, 0x7E570077, 1)));
    EXPECT_TRUE(tracker->Add(other.Get(), 0, 0, 0));
    EXPECT_TRUE(tracker->RemoveGroup(group));
    EXPECT_FALSE(tracker->RemoveGroup(group));
    EXPECT_FALSE(tracker->Has(Key(kRawB, group, 2)));
    EXPECT_TRUE(tracker->Has(Key(kRawC, 0x7E570077, 1)));
    EXPECT_TRUE(tracker->Clear());
    EXPECT_FALSE(tracker->Has(Key(kRawC, 0x7E570077, 1)));
    EXPECT_EQ(other->GetRefCount(), 1u);
}

TEST_F(PersistTracker, SavesChangedResourcesInOrderWithinTheMask) {
    // Order 2, 1, 1: ties go by key, so A (type ...01) saves before C.
    cJBRefPtr<cFlaggedRaw> a(new cFlaggedRaw(Key(kRawA, group, 1), "A"));
    cJBRefPtr<cFlaggedRaw> b(new cFlaggedRaw(Key(kRawB, group, 2), "B"));
    cJBRefPtr<cFlaggedRaw> c(new cFlaggedRaw(Key(kRawC, group, 3), "C"));
    ASSERT_TRUE(tracker->Add(c.Get(), 1, 1, 0b101));
    ASSERT_TRUE(tracker->Add(b.Get(), 0, 2, 0b001));
    ASSERT_TRUE(tracker->Add(a.Get(), 0, 1, 0b001));
    a->flags = 1;  // changed through the resource's own flags

    // 0b101 is not inside 0b100, and B is unchanged.
    EXPECT_EQ(Saves([&] { EXPECT_TRUE(tracker->SaveChanged(false, 0b100)); }), std::vector<std::string>{});
    const std::string tA = "12:" + std::to_string(kRawA), tB = "12:" + std::to_string(kRawB),
                      tC = "12:" + std::to_string(kRawC);
    EXPECT_EQ(Saves([&] { EXPECT_TRUE(tracker->SaveChanged(false, 0b111)); }), (std::vector<std::string>{tA, tC}));
    EXPECT_EQ(a->flags, 0u);
    EXPECT_EQ(ReadText(*segment, Key(kRawC, group, 3)), "C");
    // Nothing is changed any more; force saves all three, by order.
    EXPECT_EQ(Saves([&] { EXPECT_TRUE(tracker->SaveChanged(false, 0b111)); }), std::vector<std::string>{});
    EXPECT_EQ(Saves([&] { EXPECT_TRUE(tracker->SaveChanged(true, 0xFFFFFFFF)); }),
              (std::vector<std::string>{tA, tC, tB}));

    // A failed save marks the entry changed again and fails the call.
    cJBRefPtr<cFlaggedRaw> lost(new cFlaggedRaw(Key(kRawA, 0x7E57FFFF, 1)));
    ASSERT_TRUE(tracker->Add(lost.Get(), 1, 0, 0));
    EXPECT_FALSE(tracker->SaveChanged(false, 0));
    EXPECT_EQ(lost->flags, 1u);
}

TEST_F(PersistTracker, ReleasesCategoriesAndDeletes) {
    cJBRefPtr<cIJBPersistResource> res;
    ASSERT_TRUE(tracker->Load(Key(kRawA, group, 1), kJBIID_cIJBPersistResource, res.ReceiveInto()));
    ASSERT_TRUE(tracker->Load(Key(kRawB, group, 2), kJBIID_cIJBPersistResource, res.ReceiveInto()));
    ASSERT_TRUE(tracker->SetCategories(Key(kRawA, group, 1), 0b01));
    ASSERT_TRUE(tracker->SetCategories(Key(kRawB, group, 2), 0b11));
    res.Reset();
    EXPECT_TRUE(tracker->ReleaseCategory(0b01));
    EXPECT_FALSE(tracker->Has(Key(kRawA, group, 1)));
    EXPECT_FALSE(host.system->IsResourceLoaded(Key(kRawA, group, 1)));
    EXPECT_TRUE(tracker->Has(Key(kRawB, group, 2)));

    // Delete answers for either half: untracked keys still lose their record.
    EXPECT_TRUE(tracker->Delete(Key(kRawB, group, 2)));
    EXPECT_FALSE(tracker->Has(Key(kRawB, group, 2)));
    EXPECT_FALSE(segment->HasRecord(Key(kRawB, group, 2)));
    EXPECT_TRUE(tracker->Delete(Key(kRawC, group, 3)));
    EXPECT_FALSE(segment->HasRecord(Key(kRawC, group, 3)));
}

TEST_F(PersistTracker, RemapTableMapsGroupsAndFallsBackToTheDefault) {
    auto table = Create<cIQHGroupRemapTable>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHGroupRemapTable);
    ASSERT_TRUE(table);
    cIQHPersistDBKeyMapper* mapper = table->GetKeyMapper();
    auto asked = Create<cIQHPersistDBKeyMapper>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHPersistDBKeyMapper);
    cJBRefPtr<cIJBUnknown> identityA, identityB;
    ASSERT_TRUE(table->QueryInterface(kJBIID_cIJBUnknown, identityA.ReceiveInto()));
    ASSERT_TRUE(mapper->QueryInterface(kJBIID_cIJBUnknown, identityB.ReceiveInto()));
    EXPECT_EQ(identityA.Get(), identityB.Get());

    table->SetGroupMapping(10, 20);
    table->SetGroupMapping(11, 21);
    table->SetGroupMapping(11, 31);  // replaces
    struct Case {
        uint32_t defaultGroup, group;
        bool mapped;
        uint32_t out;
    } cases[] = {{0, 10, true, 20}, {0, 11, true, 31}, {0, 12, false, 12}, {99, 12, true, 99}, {99, 10, true, 20}};
    for (const Case& c : cases) {
        table->SetDefaultGroup(c.defaultGroup);
        const cJBResourceKey in = Key(0x7E57, c.group, 5, 6);
        cJBResourceKey out;
        EXPECT_EQ(mapper->MapKey(in, out), c.mapped) << c.group;
        EXPECT_EQ(out, Key(0x7E57, c.out, 5, 6)) << c.group;
    }

    // Copying a package through the table stores its records under the new group.
    WritePackage(host.P("user/target.package"), {});
    ASSERT_TRUE(host.system->MountPackageFile(cXKString(host.P("user/target.package").c_str())));
    cIJBPersistDBSegment* target = host.Mounted("target.package");
    table->SetDefaultGroup(0);
    table->SetGroupMapping(group, 0x6F00BEEF);
    ASSERT_TRUE(host.system->CopySegmentRecords(target, segment, mapper, nullptr));
    EXPECT_EQ(ReadText(*target, Key(kRawB, 0x6F00BEEF, 2)), "b");
}

}  // namespace persist_tracker_tests
