#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/static/h/JBStaticPools.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace wantinstancetests {

using wantfake::cFakeWantServices;

cJBRefPtr<cIQHWantInstance> New(int16_t owner, uint32_t want, sQHWantSubject subject) {
    return cJBRefPtr<cIQHWantInstance>(QHNewWantInstance(owner, want, subject, nullptr, nullptr));
}

// Little-endian record bytes.
struct Bytes {
    std::string data;
    Bytes& u8(uint8_t v) { data.push_back(static_cast<char>(v)); return *this; }
    Bytes& i16(int16_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF).u8((v >> 16) & 0xFF).u8(v >> 24); }
};

cJBRefPtr<cXKMemoryStream> Stream(const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!bytes.empty())
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return stream;
}

bool ReadInstance(cIQHWantInstance& instance, const std::string& bytes) {
    auto streamable = JBQueryRef<cIJBStreamable>(&instance, kJBIID_cIJBStreamable);
    auto stream = Stream(bytes);
    return streamable->Read(*stream);
}

std::string WriteInstance(cIQHWantInstance& instance) {
    auto streamable = JBQueryRef<cIJBStreamable>(&instance, kJBIID_cIJBStreamable);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    EXPECT_TRUE(streamable->Write(*stream));
    EXPECT_EQ(streamable->GetClassId(), kQHCLSID_cQHWantInstance);
    return std::string(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
}

TEST(WantInstance, EqualityAndSatisfaction) {
    cFakeWantServices services;
    services.Define(1, 10, 2, 0, "Greater_Then_Or_Equals");
    services.objectCategories = {{100, 40}};
    auto a = New(3, 1, {1, 0x10005, 2});
    auto b = New(3, 1, {1, 5, 2});
    EXPECT_TRUE(a->Equals(b.Get()));
    EXPECT_EQ(a->GetScore(), 10);
    EXPECT_EQ(a->GetInfluence(), 2);
    EXPECT_FALSE(a->Equals(New(4, 1, {1, 5, 2}).Get()));
    EXPECT_FALSE(New(3, 1, {7, 0, 0})->Equals(New(3, 1, {7, 0, 0}).Get()));

    struct Case {
        sQHWantSubject held;
        sQHWantSubject record;
        bool matches;
    };
    const Case cases[] = {
        {{0, 0, 3}, {0, 0, 4}, true},       // 4 >= 3
        {{0, 0, 3}, {0, 0, 2}, false},
        {{1, 0, 0}, {1, 9, 0}, true},       // any Kyn
        {{1, 9, 0}, {1, 8, 0}, false},
        {{2, 5, 0}, {2, 0, 0}, true},       // no id on the record
        {{2, 5, 0}, {2, 6, 0}, false},
        {{3, 40, 0}, {2, 100, 0}, true},    // the object's category
        {{3, 40, 0}, {2, 101, 0}, false},   // no such object
        {{3, 40, 9}, {3, 40, 0}, true},     // categories: the ids decide
        {{4, 0, 2}, {4, 3, 2}, true},
        {{4, 0, 2}, {4, 3, 5}, false},      // a wanted value must be equal
        {{5, 7, 0}, {5, 8, 0}, false},
        {{6, 0, 0}, {6, 8, 1}, true},
        {{7, 0, 0}, {7, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held.kind << " " << c.held.id << " / " << c.record.id);
        EXPECT_EQ(New(3, 1, c.held)->MatchesSatisfaction(New(3, 1, c.record).Get()), c.matches);
    }
    EXPECT_FALSE(New(3, 1, {0, 0, 0})->MatchesSatisfaction(New(4, 1, {0, 0, 0}).Get()));
}

TEST(WantInstance, AcceptsEvent) {
    cFakeWantServices services;
    struct Case {
        sQHWantSubject held;
        sQHWantSubject event;
        bool accepts;
    };
    const Case cases[] = {
        {{1, 0, 0}, {1, 5, 0}, true},
        {{1, 0x10000, 0}, {1, 5, 0}, true},  // low 16 bits of a Kyn id
        {{1, 4, 0}, {1, 5, 0}, false},
        {{2, 0, 0}, {2, 5, 0}, true},
        {{2, 0, 0}, {3, 5, 0}, false},       // kinds differ
        {{0, 0, 0}, {0, 0, 1}, true},
        {{0, 0, 1}, {0, 0, 2}, false},
        {{7, 0, 0}, {7, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(New(1, 1, c.held)->AcceptsEvent(1, c.event), c.accepts) << c.held.kind << " " << c.held.id;
    EXPECT_FALSE(New(1, 1, {1, 0, 0})->AcceptsEvent(2, {1, 5, 0}));
}

TEST(WantInstance, StateFlagsAndIcons) {
    cFakeWantServices services;
    services.primaryIcons = {{40, 0x111}};
    services.secondaryIcons = {{40, 0x222}};
    auto d = services.Define(1);
    auto i = New(1, 1, {0, 0, 0});
    for (int32_t state : {1, 2, 0, 2}) {
        i->SetState(state);
        EXPECT_EQ(i->GetState(), state);
    }
    i->SetFlagA(true);
    i->SetFlagB(true);
    i->SetRemoved(true);
    EXPECT_TRUE(i->GetFlagA() && i->GetFlagB() && i->IsRemoved());
    EXPECT_EQ(i->GetState(), 2);

    const cJBResourceKey none{kQHWantIconType, kQHWantIconGroup, 0, 0};
    EXPECT_EQ(New(1, 1, {3, 40, 0})->GetPrimaryIconKey().instance, 0x111u);
    EXPECT_EQ(New(1, 1, {3, 40, 0})->GetSecondaryIconKey().instance, 0x222u);
    EXPECT_EQ(New(1, 1, {3, 41, 0})->GetPrimaryIconKey(), d->GetPrimaryIconKey());
    EXPECT_EQ(New(1, 1, {4, 0, 0})->GetSecondaryIconKey(), none);
    EXPECT_EQ(New(1, 1, {4, 2, 20})->GetSecondaryIconKey().instance, 0xC0050455u);
    EXPECT_EQ(New(1, 1, {5, 2, 3})->GetSecondaryIconKey().instance, 0xC0050415u);
    EXPECT_EQ(New(1, 1, {5, 2, 11})->GetSecondaryIconKey(), d->GetSecondaryIconKey());
    EXPECT_EQ(New(1, 9, {5, 2, 11})->GetSecondaryIconKey(), none);  // no definition
    EXPECT_EQ(New(1, 9, {0, 0, 0})->GetPrimaryIconKey(), none);
    EXPECT_EQ(New(1, 1, {6, 3, 4})->GetBadgeValue(), 4);
    EXPECT_EQ(New(1, 1, {1, 0x10003, 4})->GetSubjectPersonID(), 3);
    EXPECT_EQ(New(1, 1, {5, 0x10003, 4})->GetSubjectObjectID(), 0x10003);
}

TEST(WantInstance, RecordsOfEveryVersion) {
    cFakeWantServices services;
    services.Define(1, 30, 4);
    struct Case {
        uint32_t version;
        uint8_t kind;
        std::string subjectBytes;
        sQHWantSubject subject;
        int32_t stamp;  // 50 stored
        int32_t score;
        int32_t influence;
    };
    auto b = [] { return Bytes(); };
    const Case cases[] = {
        {0, 0, "", {0, 0, 0}, 100, 30, 4},
        {3, 1, b().i16(5).data, {1, 5, 0}, 100, 30, 4},  // the value is stored from version 8
        {7, 0, b().i16(9).data, {0, 0, 9}, 50, 11, 4},
        {8, 1, b().i16(5).i16(2).data, {1, 5, 2}, 50, 11, 4},
        {1, 3, "", {3, 0, 0}, 100, 30, 4},
        {2, 3, b().u32(40).data, {3, 40, 0}, 100, 30, 4},
        {3, 2, b().u32(77).i16(6).data, {2, 77, 6}, 100, 30, 4},
        {2, 4, b().i16(12).i16(3).data, {4, 12, 3}, 100, 30, 4},
        {5, 5, b().u32(12).i16(3).data, {5, 12, 3}, 50, 30, 4},
        {7, 6, b().i16(3).i16(1).data, {6, static_cast<int32_t>(0x505FDBC6), 1}, 50, 11, 4},
        {7, 6, b().i16(static_cast<int16_t>(0xDC9F)).i16(1).data, {6, 0x305FDC9F, 1}, 50, 11, 4},
        {7, 6, b().i16(9).i16(1).data, {6, 0, 1}, 50, 11, 4},
        {1, 6, "", {6, 0, 0}, 100, 30, 4},
        {10, 6, b().u32(0x12345).i16(1).data, {6, 0x12345, 1}, 50, 11, 12},
        {10, 9, "", {9, 0, 0}, 50, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " kind " << int(c.kind));
        Bytes bytes;
        bytes.u32(c.version).i16(3).u32(1).u8(c.kind);
        bytes.data += c.subjectBytes;
        bytes.u32(50);
        if (c.version >= 6)
            bytes.u32(11);
        if (c.version >= 9)
            bytes.u32(12);
        if (c.version >= 5)
            bytes.u8(0x09);
        cJBRefPtr<cIQHWantInstance> i(QHNewWantInstance());
        ASSERT_TRUE(ReadInstance(*i, bytes.data));
        EXPECT_EQ(i->GetOwner(), 3);
        EXPECT_EQ(i->GetSubject().kind, c.subject.kind);
        EXPECT_EQ(i->GetSubject().id, c.subject.id);
        EXPECT_EQ(i->GetSubject().value, c.subject.value);
        EXPECT_EQ(i->GetStamp(), c.stamp);
        EXPECT_EQ(i->GetScore(), c.score);
        EXPECT_EQ(i->GetInfluence(), c.influence);
        EXPECT_EQ(i->GetFlagA(), c.version >= 5);
        // Written back as version 10 and read again: the same instance.
        cJBRefPtr<cIQHWantInstance> again(QHNewWantInstance());
        ASSERT_TRUE(ReadInstance(*again, WriteInstance(*i)));
        EXPECT_TRUE(again->Equals(i.Get()) || c.subject.kind > 6);
        EXPECT_EQ(again->GetStamp(), i->GetStamp());
        EXPECT_EQ(again->GetScore(), i->GetScore());
        // Every shorter record fails.
        for (std::size_t n = 0; n < bytes.data.size(); ++n) {
            cJBRefPtr<cIQHWantInstance> cut(QHNewWantInstance());
            EXPECT_FALSE(ReadInstance(*cut, bytes.data.substr(0, n))) << n;
        }
    }
    cJBRefPtr<cIQHWantInstance> later(QHNewWantInstance());
    EXPECT_FALSE(ReadInstance(*later, Bytes().u32(11).i16(3).u32(1).u8(0).i16(0).u32(0).u32(0).u32(0).u8(0).data));
}

TEST(WantStore, StampsAndQueries) {
    cFakeWantServices services;
    services.Define(1);
    services.Define(2, 0, 0, 2);
    std::unique_ptr<cIQHWantStore> store(QHCreateWantStore());
    auto first = New(1, 1, {0, 0, 0});
    store->Add(first.Get());
    EXPECT_EQ(first->GetStamp(), 1);  // the clock has not moved since a new store
    services.clock = 10;
    store->SyncTime();
    services.clock = 15;
    EXPECT_EQ(store->Advance(), 6);
    EXPECT_EQ(store->AdvanceAtLeastOne(), 7);
    auto stamped = New(1, 1, {0, 0, 1});
    stamped->SetStamp(40);
    store->Add(stamped.Get());
    EXPECT_EQ(store->GetCounter(), 40);

    cJBRefPtr<cIQHWantDataManager> manager(QHCreateWantDataManager());
    const std::string tree =
        "<tree><cJBPropertySetString><AnyUint32 key=\"id\" type=\"0xeb61e4f7\">1</AnyUint32></cJBPropertySetString>"
        "<wantNode><cJBPropertySetString><AnyUint32 key=\"wantID\" type=\"0xeb61e4f7\">2</AnyUint32>"
        "</cJBPropertySetString></wantNode></tree>";
    ASSERT_TRUE(QHReadWantTree(*manager, tree.data(), tree.size()));
    cIQHWantTreeNode* node = manager->GetTree(1);
    ASSERT_NE(node, nullptr);
    auto object5 = New(1, 2, {2, 5, 0});
    auto objectAny = New(1, 2, {2, 0, 0});
    auto category = New(1, 2, {3, 5, 0});
    for (auto* i : {object5.Get(), objectAny.Get(), category.Get()})
        store->Add(i);
    QHWantInstanceList list;
    store->FindMatchingSubject(node, {2, 5, 0}, list);
    EXPECT_EQ(list.size(), 3u);  // 5 itself, the one without an id, the other kind
    QHReleaseWantInstances(list);
    store->FindMatchingSubject(node, {2, 6, 0}, list);
    EXPECT_EQ(list.size(), 2u);
    QHReleaseWantInstances(list);
    store->FindMatchingSubject(node, {3, 6, 0}, list);  // another kind lists every match
    EXPECT_EQ(list.size(), 2u);
    QHReleaseWantInstances(list);

    object5->SetRemoved(true);
    store->GetInstances(2, list);
    EXPECT_EQ(list.size(), 2u);
    QHReleaseWantInstances(list);
    store->Collect(list, true);
    EXPECT_EQ(list.size(), 5u);
    QHReleaseWantInstances(list);
    store->Purge();
    store->Collect(list, true);
    EXPECT_EQ(list.size(), 4u);
    QHReleaseWantInstances(list);
    store->FindMatching(node, list);
    EXPECT_EQ(list.size(), 2u);
    QHReleaseWantInstances(list);
    store.reset();
    manager->GetTree(1)->Clear();
    manager->RemoveTree(1, manager->GetTree(1));
}

TEST(WantStore, RecordsRoundTripAndOldVersions) {
    cFakeWantServices services;
    services.Define(1);
    services.Define(2);
    std::unique_ptr<cIQHWantStore> store(QHCreateWantStore());
    for (auto subject : {sQHWantSubject{1, 4, 0}, sQHWantSubject{6, 0x305FDC9F, 3}}) {
        auto i = New(7, 1, subject);
        store->Add(i.Get());
    }
    auto removed = New(7, 2, {0, 0, 0});
    store->Add(removed.Get());
    removed->SetRemoved(true);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    ASSERT_TRUE(store->Write(*stream));
    const std::string bytes(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());

    std::unique_ptr<cIQHWantStore> back(QHCreateWantStore());
    ASSERT_TRUE(back->Read(*Stream(bytes)));
    EXPECT_EQ(back->GetCounter(), store->GetCounter());
    QHWantInstanceList a, b;
    store->Collect(a, true);
    back->Collect(b, true);
    ASSERT_EQ(a.size(), 2u);  // writing purged the removed one
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_TRUE(a[k]->Equals(b[k]));
    QHReleaseWantInstances(a);
    QHReleaseWantInstances(b);

    // Unknown wants are dropped; a version-1 store takes the largest stamp.
    Bytes old;
    old.u32(1).u32(2);
    old.u32(1).u32(1).u32(10).i16(7).u32(1).u8(0).i16(0).u32(30).u32(0).u32(0).u8(0);
    old.u32(9).u32(1).u32(10).i16(7).u32(9).u8(0).i16(0).u32(90).u32(0).u32(0).u8(0);
    ASSERT_TRUE(back->Read(*Stream(old.data)));
    EXPECT_EQ(back->GetCounter(), 90);
    back->Collect(b, true);
    EXPECT_EQ(b.size(), 1u);
    QHReleaseWantInstances(b);

    // Counts beyond the bytes, and stores of a later version, fail at once.
    EXPECT_FALSE(back->Read(*Stream(Bytes().u32(2).u32(0).u32(0x10000000).data)));
    EXPECT_FALSE(back->Read(*Stream(Bytes().u32(2).u32(0).u32(1).u32(1).u32(0x7FFFFFFF).data)));
    EXPECT_FALSE(back->Read(*Stream(Bytes().u32(3).u32(0).u32(0).data)));
}

TEST(WantInstancePool, PagesComeAndGo) {
    cFakeWantServices services;
    cJBStaticPagePool& pool = QHWantInstancePool();
    const uint32_t S = pool.ItemsPerPage();
    ASSERT_GT(S, 4u);
    const std::size_t kPage = pool.PageBytes();
    auto page = [&](cIQHWantInstance* i) {
        return reinterpret_cast<std::uintptr_t>(static_cast<void*>(i)) & ~(kPage - 1);
    };
    // Fill whatever page is current, then two pages of our own.
    std::vector<cIQHWantInstance*> held;
    auto take = [&] {
        cIQHWantInstance* i = QHNewWantInstance();
        i->AddRef();
        held.push_back(i);
        return i;
    };
    cIQHWantInstance* probe = take();
    while (page(take()) == page(probe)) {
    }
    // held.back() opened a new page P; fill P exactly.
    const std::uintptr_t p = page(held.back());
    const std::size_t firstOfP = held.size() - 1;
    for (uint32_t k = 1; k < S; ++k)
        EXPECT_EQ(page(take()), p);
    cIQHWantInstance* next = take();  // S + 1: a second page
    EXPECT_NE(page(next), p);
    // P is full and stays off the ring of pages with free slots until its
    // use falls to floor(3S/4): after one free fewer, filling the current
    // page makes a new one.
    const uint32_t returnAfter = S - S * 3 / 4;
    for (uint32_t k = 0; k + 1 < returnAfter; ++k)
        held[firstOfP + k]->Release();
    for (uint32_t k = 1; k < S; ++k)
        EXPECT_EQ(page(take()), page(next));
    cIQHWantInstance* third = take();
    EXPECT_NE(page(third), p);
    // One more free returns P: it is used right after the current page.
    held[firstOfP + returnAfter - 1]->Release();
    for (uint32_t k = 1; k < S; ++k)
        EXPECT_EQ(page(take()), page(third));
    EXPECT_EQ(page(take()), p);
    for (std::size_t k = 0; k < held.size(); ++k)
        if (k < firstOfP || k >= firstOfP + returnAfter)
            held[k]->Release();
}

}  // namespace wantinstancetests
