#include "framework/system/h/JBRefCount.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kIID_Named = 0x7E570001;

// An item that records its destruction and answers one id of its own.
class Named : public cJBUnknownImpl {
public:
    Named(std::string name, int* destroyed = nullptr) : mName(std::move(name)), mDestroyed(destroyed) {}
    ~Named() override {
        if (mDestroyed)
            ++*mDestroyed;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kIID_Named) {
            *out = this;
            AddRef();
            return true;
        }
        return cJBUnknownImpl::QueryInterface(iid, out);
    }
    const std::string& Name() const { return mName; }

private:
    std::string mName;
    int* mDestroyed;
};

// An item that refuses even the base id; lists must leave it out when they
// copy items across.
class Shy : public cJBUnknownImpl {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
};

template <class T>
struct Probe : T {
    explicit Probe(int* destroyed) : mDestroyed(destroyed) {}
    ~Probe() override { ++*mDestroyed; }
    int* mDestroyed;
};

// ---- counting rules of the bases

// Release on counts 0, 1 and 2, for every base that tests before it
// decrements: 0 and 1 delete and answer 0; 2 answers 1 and keeps the object.
template <class T>
void CheckTestFirstRelease() {
    for (uint32_t start : {0u, 1u, 2u}) {
        int destroyed = 0;
        auto* obj = new Probe<T>(&destroyed);
        for (uint32_t i = 0; i < start; ++i)
            obj->AddRef();
        const uint32_t result = obj->Release();
        if (start <= 1) {
            EXPECT_EQ(result, 0u) << start;
            EXPECT_EQ(destroyed, 1) << start;
        } else {
            EXPECT_EQ(result, 1u);
            EXPECT_EQ(destroyed, 0);
            EXPECT_EQ(obj->Release(), 0u);
            EXPECT_EQ(destroyed, 1);
        }
    }
}

TEST(JBRefCount, ReleaseDeletesAtOneOrZeroAndRunsDerivedDestructors) {
    CheckTestFirstRelease<cXKRefCount>();
    CheckTestFirstRelease<cJBUnknownImpl>();
    CheckTestFirstRelease<cJBAtomicUnknownImpl>();
}

template <class T>
void CheckRemoveRef() {
    int destroyed = 0;
    auto* obj = new Probe<T>(&destroyed);
    EXPECT_EQ(obj->RemoveRef(), 0u);  // stays 0, deletes nothing
    EXPECT_EQ(obj->AddRef(), 1u);
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->RemoveRef(), 1u);
    EXPECT_EQ(obj->RemoveRef(), 0u);
    EXPECT_EQ(obj->GetRefCount(), 0u);
    EXPECT_EQ(destroyed, 0);
    obj->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(JBRefCount, RemoveRefNeverDeletes) {
    CheckRemoveRef<cXKRefCount>();
    CheckRemoveRef<cJBUnknownImpl>();
    CheckRemoveRef<cJBAtomicUnknownImpl>();
}

TEST(JBRefCount, AtomicRefCountDeletesOnlyWhenTheResultIsZero) {
    int destroyed = 0;
    auto* obj = new Probe<cXKAtomicRefCount>(&destroyed);
    EXPECT_EQ(obj->AddRef(), 1u);
    EXPECT_EQ(obj->AddRef(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(JBRefCount, QueryInterfaceAnswersTheBaseIdOnly) {
    auto check = [](cIJBUnknown* obj, auto* impl) {
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_FALSE(obj->QueryInterface(2, &out));
        EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
        EXPECT_FALSE(obj->QueryInterface(kJBIID_cIJBUnknown, nullptr));
        ASSERT_TRUE(obj->QueryInterface(kJBIID_cIJBUnknown, &out));
        EXPECT_EQ(out, static_cast<void*>(obj));
        EXPECT_EQ(impl->GetRefCount(), 2u);
        obj->Release();
        obj->Release();
    };
    auto* plain = new cJBUnknownImpl;
    plain->AddRef();
    check(plain, plain);
    auto* atomic = new cJBAtomicUnknownImpl;
    atomic->AddRef();
    check(atomic, atomic);
}

template <class T>
void HammerFromThreads() {
    int destroyed = 0;
    auto* obj = new Probe<T>(&destroyed);
    obj->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([obj] {
            for (int i = 0; i < 20000; ++i) {
                obj->AddRef();
                obj->Release();
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(JBRefCount, InterlockedCountsSurviveManyThreads) {
    HammerFromThreads<cXKAtomicRefCount>();
    HammerFromThreads<cJBAtomicUnknownImpl>();
}

TEST(JBRefCount, InterlockedReleasesRacingToTheEndDeleteOnce) {
    // Every thread drops the last references together: exactly one of them
    // must delete, none may touch the object after.
    for (int round = 0; round < 200; ++round) {
        int destroyed = 0;
        auto* obj = new Probe<cJBAtomicUnknownImpl>(&destroyed);
        for (int i = 0; i < 4; ++i)
            obj->AddRef();
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([obj] { obj->Release(); });
        for (auto& th : threads)
            th.join();
        ASSERT_EQ(destroyed, 1) << round;
    }
}

// ---- the counted holder

TEST(JBRefPtr, CopiesAddAndDropsRelease) {
    int destroyed = 0;
    auto* item = new Named("a", &destroyed);
    {
        cJBRefPtr<Named> p(item);
        EXPECT_EQ(item->GetRefCount(), 1u);
        cJBRefPtr<Named> q = p;
        EXPECT_EQ(item->GetRefCount(), 2u);
        cJBRefPtr<Named> r = std::move(q);
        EXPECT_FALSE(q);
        EXPECT_EQ(item->GetRefCount(), 2u);
        r = r;  // self-assignment keeps the reference
        EXPECT_EQ(item->GetRefCount(), 2u);

        cJBRefPtr<Named> out;
        AssignRefPtrIfSet(&out, p);
        EXPECT_EQ(out.Get(), item);
        EXPECT_EQ(item->GetRefCount(), 3u);
        AssignRefPtrIfSet(static_cast<cJBRefPtr<Named>*>(nullptr), p);
        EXPECT_EQ(item->GetRefCount(), 3u);

        Named* raw = nullptr;
        AssignRefPtrIfSet(&raw, item);
        EXPECT_EQ(raw, item);
        EXPECT_EQ(item->GetRefCount(), 4u);
        auto adopted = cJBRefPtr<Named>::Adopt(raw);
        EXPECT_EQ(item->GetRefCount(), 4u);
    }
    EXPECT_EQ(destroyed, 1);
}

// ---- the object list

cJBRefPtr<cJBObjectList> NewList() { return cJBRefPtr<cJBObjectList>(new cJBObjectList); }

std::string Names(cIJBObjectList* list) {
    std::string s;
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
        cJBRefPtr<Named> n;
        s += list->GetAt(i, kIID_Named, n.ReceiveInto()) ? n->Name() : std::string("?");
    }
    return s;
}

struct Fixture : ::testing::Test {
    int destroyed = 0;
    cJBRefPtr<Named> a{new Named("A", &destroyed)};
    cJBRefPtr<Named> b{new Named("B", &destroyed)};
    cJBRefPtr<Named> c{new Named("C", &destroyed)};
};
using JBObjectList = Fixture;

TEST_F(JBObjectList, InsertListPrependsAndAppendListAppendsWithoutChangingTheSource) {
    auto ab = NewList();
    ab->Add(a.Get());
    ab->Add(b.Get());
    for (bool insert : {true, false}) {
        auto list = NewList();
        list->Add(c.Get());
        EXPECT_TRUE(insert ? list->InsertList(ab.Get()) : list->AppendList(ab.Get()));
        EXPECT_EQ(Names(list.Get()), insert ? "ABC" : "CAB");
        EXPECT_EQ(Names(ab.Get()), "AB");
    }
    // Appending a list to itself doubles it once.
    ab->AppendList(ab.Get());
    EXPECT_EQ(Names(ab.Get()), "ABAB");
    ab->InsertList(ab.Get());
    EXPECT_EQ(Names(ab.Get()), "ABABABAB");
}

TEST_F(JBObjectList, EveryItemHoldsExactlyOneReference) {
    {
        auto list = NewList();
        list->Add(a.Get());
        list->AddFront(a.Get());
        EXPECT_EQ(a->GetRefCount(), 3u);
        auto other = NewList();
        other->AppendList(list.Get());
        other->InsertList(list.Get());
        EXPECT_EQ(a->GetRefCount(), 7u);
        cIJBObjectList* clone = nullptr;
        ASSERT_TRUE(list->Clone(&clone));
        EXPECT_EQ(a->GetRefCount(), 9u);
        clone->Release();
        other->Clear();
        EXPECT_EQ(other->GetCount(), 0u);
        EXPECT_EQ(a->GetRefCount(), 3u);
    }
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    a.Reset();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(JBObjectList, LookupsAndPops) {
    auto list = NewList();
    void* out = nullptr;
    EXPECT_FALSE(list->GetFirst(kIID_Named, &out));
    EXPECT_FALSE(list->GetLast(kIID_Named, &out));
    EXPECT_FALSE(list->PopFirst(kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(list->PopLast(kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(list->GetAt(0, kJBIID_cIJBUnknown, &out));

    list->Add(a.Get());
    list->Add(b.Get());
    list->Add(c.Get());
    EXPECT_FALSE(list->GetAt(3, kJBIID_cIJBUnknown, &out));
    EXPECT_FALSE(list->GetAt(1, 0xBAD, &out));
    EXPECT_EQ(out, nullptr);

    cJBRefPtr<Named> n;
    ASSERT_TRUE(list->GetFirst(kIID_Named, n.ReceiveInto()));
    EXPECT_EQ(n->Name(), "A");
    ASSERT_TRUE(list->GetLast(kIID_Named, n.ReceiveInto()));
    EXPECT_EQ(n->Name(), "C");

    // An id the item does not answer leaves the list as it was.
    EXPECT_FALSE(list->PopFirst(0xBAD, &out));
    EXPECT_FALSE(list->PopLast(0xBAD, &out));
    EXPECT_EQ(Names(list.Get()), "ABC");

    ASSERT_TRUE(list->PopFirst(kIID_Named, n.ReceiveInto()));
    EXPECT_EQ(n->Name(), "A");
    EXPECT_EQ(a->GetRefCount(), 2u);  // the fixture's and n's; the list let go
    ASSERT_TRUE(list->PopLast(kIID_Named, n.ReceiveInto()));
    EXPECT_EQ(n->Name(), "C");
    EXPECT_EQ(Names(list.Get()), "B");

    // Null items are refused instead of planting a null the list would call.
    EXPECT_FALSE(list->Add(nullptr));
    EXPECT_FALSE(list->AddFront(nullptr));
    EXPECT_EQ(list->GetCount(), 1u);
}

TEST_F(JBObjectList, QueryInterfaceCloneAndAssign) {
    auto list = NewList();
    void* out = nullptr;
    ASSERT_TRUE(list->QueryInterface(kJBIID_cIJBObjectList, &out));
    EXPECT_EQ(out, static_cast<cIJBObjectList*>(list.Get()));
    ASSERT_TRUE(list->QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, static_cast<cIJBUnknown*>(list.Get()));
    EXPECT_FALSE(list->QueryInterface(303, &out));
    list->Release();
    list->Release();

    // A clone of an empty list is a new empty list holding one reference.
    cIJBObjectList* clone = nullptr;
    ASSERT_TRUE(list->Clone(&clone));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, list.Get());
    EXPECT_EQ(clone->GetCount(), 0u);
    EXPECT_EQ(clone->AddRef(), 2u);
    clone->Release();

    list->Add(a.Get());
    list->Add(b.Get());
    clone->Add(c.Get());
    EXPECT_TRUE(clone->Assign(list.Get()));
    EXPECT_EQ(Names(clone), "AB");
    EXPECT_EQ(c->GetRefCount(), 1u);
    // Assigning a list to itself keeps its items.
    EXPECT_TRUE(clone->Assign(clone));
    EXPECT_EQ(Names(clone), "AB");
    EXPECT_EQ(clone->Release(), 0u);
}

TEST_F(JBObjectList, ItemsThatRefuseTheBaseIdAreNotCopied) {
    auto list = NewList();
    cJBRefPtr<Shy> shy(new Shy);
    list->Add(a.Get());
    list->Add(shy.Get());
    list->Add(b.Get());
    auto copy = NewList();
    copy->AppendList(list.Get());
    copy->InsertList(list.Get());
    EXPECT_EQ(Names(copy.Get()), "ABAB");
    EXPECT_EQ(shy->GetRefCount(), 2u);
}

// A list of another implementation, reached only through its interface.
class ForeignList final : public cJBUnknownImplOf<cIJBObjectList> {
public:
    ForeignList() : mInner(new cJBObjectList) {}
    cJBObjectList& Inner() { return *mInner; }
    uint32_t GetCount() override { return mInner->GetCount(); }
    bool GetAt(uint32_t index, uint32_t iid, void** out) override {
        ++mGetAtCalls;
        return mInner->GetAt(index, iid, out);
    }
    bool ForEach(cIJBObjectVisitor* v, JBWord a, JBWord b) override { return mInner->ForEach(v, a, b); }
    bool InsertList(cIJBObjectList* l) override { return mInner->InsertList(l); }
    bool AddFront(cIJBUnknown* i) override { return mInner->AddFront(i); }
    bool AppendList(cIJBObjectList* l) override { return mInner->AppendList(l); }
    bool Add(cIJBUnknown* i) override { return mInner->Add(i); }
    bool GetFirst(uint32_t iid, void** out) override { return mInner->GetFirst(iid, out); }
    bool GetLast(uint32_t iid, void** out) override { return mInner->GetLast(iid, out); }
    bool PopFirst(uint32_t iid, void** out) override { return mInner->PopFirst(iid, out); }
    bool PopLast(uint32_t iid, void** out) override { return mInner->PopLast(iid, out); }
    bool Clear() override { return mInner->Clear(); }
    bool Assign(cIJBObjectList* l) override { return mInner->Assign(l); }
    bool Clone(cIJBObjectList** out) override { return mInner->Clone(out); }
    bool ForEach(cIJBObjectVisitor* v, JBWord a, JBWord b) const override { return mInner->ForEach(v, a, b); }
    int mGetAtCalls = 0;

private:
    cJBRefPtr<cJBObjectList> mInner;
};

TEST_F(JBObjectList, CopiesFromAnotherImplementationThroughItsInterface) {
    cJBRefPtr<ForeignList> foreign(new ForeignList);
    cJBRefPtr<Shy> shy(new Shy);
    foreign->Add(a.Get());
    foreign->Add(shy.Get());
    foreign->Add(b.Get());
    auto list = NewList();
    list->Add(c.Get());
    EXPECT_TRUE(list->InsertList(foreign.Get()));
    EXPECT_TRUE(list->AppendList(foreign.Get()));
    EXPECT_EQ(Names(list.Get()), "ABCAB");
    EXPECT_EQ(foreign->mGetAtCalls, 6);
    EXPECT_EQ(Names(foreign.Get()), "A?B");
}

class Recorder final : public cJBUnknownImplOf<cIJBObjectVisitor> {
public:
    bool Visit(cIJBUnknown* item, JBWord a, JBWord b) override {
        cJBRefPtr<Named> n;
        if (item->QueryInterface(kIID_Named, n.ReceiveInto()))
            mSeen += n->Name();
        mSeen += std::to_string(a) + std::to_string(b);
        if (mListToClear)
            mListToClear->Clear();  // items must stay alive for the rest of the walk
        return false;
    }
    std::string mSeen;
    cIJBObjectList* mListToClear = nullptr;
};

TEST_F(JBObjectList, ForEachVisitsInOrderThroughEitherEntry) {
    auto list = NewList();
    list->Add(a.Get());
    list->Add(b.Get());
    cJBRefPtr<Recorder> visitor(new Recorder);
    EXPECT_TRUE(list->ForEach(visitor.Get(), 1, 2));
    const cIJBObjectList& constList = *list;
    EXPECT_TRUE(constList.ForEach(visitor.Get(), 3, 4));
    EXPECT_EQ(visitor->mSeen, "A12B12A34B34");

    // A visitor that empties the list while it is walked.
    list->Add(new Named("D", &destroyed));
    a.Reset();
    visitor->mSeen.clear();
    visitor->mListToClear = list.Get();
    EXPECT_TRUE(list->ForEach(visitor.Get(), 0, 0));
    EXPECT_EQ(visitor->mSeen, "A00B00D00");
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(destroyed, 2);  // A and D
}

// ---- cursors over a word array

TEST(JBObjectRef, WalksTheArrayAndKeepsItAlive) {
    auto* words = new cJBUnknownList;
    words->AddRef();
    words->GetWords() = {10, 20, 30};
    auto* begin = new cJBObjectRef(words, 0);
    begin->AddRef();
    auto* end = new cJBObjectRef(words, 3);
    end->AddRef();
    words->Release();  // the cursors keep it

    cJBObjectRef* walker = begin->Clone();
    EXPECT_TRUE(walker->Equals(begin));
    std::vector<JBWord> seen;
    while (!walker->Equals(end)) {
        seen.push_back(walker->Current());
        walker->Next();
    }
    EXPECT_EQ(seen, (std::vector<JBWord>{10, 20, 30}));
    EXPECT_EQ(walker->Current(), 0u);  // past the end answers 0
    EXPECT_FALSE(walker->Equals(nullptr));

    void* out = nullptr;
    EXPECT_FALSE(walker->QueryInterface(kJBIID_cIJBUnknown, nullptr));
    EXPECT_FALSE(walker->QueryInterface(2, &out));
    ASSERT_TRUE(walker->QueryInterface(kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(walker->Release(), 1u);
    EXPECT_EQ(walker->Release(), 0u);
    EXPECT_EQ(begin->Release(), 0u);
    EXPECT_EQ(end->Release(), 0u);
}

}  // namespace
