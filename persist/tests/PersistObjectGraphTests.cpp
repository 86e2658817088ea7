#include "persist/framework/h/JBObjectGraph.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/tests/PersistGraphTestSupport.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_object_graph_tests {

using namespace k2ggraph;
using k2gpersist::Bytes;
using k2gpersist::Key;

template <class T>
using Ref = cJBRefPtr<T>;

Ref<cIJBObjectWriteStream> NewWriter() {
    Ref<cIJBObjectWriteStream> writer;
    EXPECT_TRUE(GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphWriter, kJBIID_cIJBObjectWriteStream,
                                         writer.ReceiveInto()));
    return writer;
}

Ref<cIJBObjectReadStream> NewReader() {
    Ref<cIJBObjectReadStream> reader;
    EXPECT_TRUE(GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphReader, kJBIID_cIJBObjectReadStream,
                                         reader.ReceiveInto()));
    return reader;
}

Ref<cResource> NewResource(const cJBResourceKey& key, int32_t value = 0) {
    Ref<cResource> resource(new cResource);
    resource->SetKey(key);
    resource->body.value = value;
    return resource;
}

Ref<cNode> NewNode(cISGResource* owner, int32_t value) {
    Ref<cNode> node(new cNode);
    node->owner = owner;
    node->body.value = value;
    return node;
}

// The bytes of root's graph.
Bytes Saved(cISGSerializable* root, cIJBUnknown* context = nullptr) {
    Ref<cJBDBRecordWriteBuffer> record = Ref<cJBDBRecordWriteBuffer>::Adopt(k2gpersist::NewBufferRecord());
    Ref<cXKOStream> out;
    record->QueryInterface(kJBIID_cXKOStream, out.ReceiveInto());
    NewWriter()->WriteGraph(root, out.Get(), context);
    return k2gpersist::ContentOf(*record);
}

// root's graph read from bytes.
bool Loaded(cISGSerializable* root, const Bytes& bytes, cIJBUnknown* context = nullptr) {
    Ref<cJBDBRecordMemoryBlock> record = Ref<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(bytes));
    Ref<cXKIStream> in;
    record->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto());
    return NewReader()->ReadGraph(root, in.Get(), context);
}

cNode* AsNode(const Ref<cISGSerializable>& s) { return dynamic_cast<cNode*>(s.Get()); }
cResource* AsResource(const Ref<cISGSerializable>& s) { return dynamic_cast<cResource*>(s.Get()); }

struct Words {
    Bytes out;
    Words& W(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Words& B(std::initializer_list<uint8_t> bytes) {
        out.insert(out.end(), bytes);
        return *this;
    }
    Words& Str(const std::string& text) {
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return *this;
    }
    // A body as sBody writes it, with no links and nothing embedded.
    Words& Body(const char* name, uint32_t type, int32_t value) {
        return Str(name).W(type).W(1).W(static_cast<uint32_t>(value)).W(0).W(0);
    }
};

class PersistObjectGraph : public ::testing::Test {
protected:
    void TearDown() override {
        mWorld.reset();
        EXPECT_TRUE(Live().empty());
    }
    cGraphResources& Resources() { return mWorld->Resources(); }

    std::unique_ptr<cGraphWorld> mWorld = std::make_unique<cGraphWorld>();
};

TEST_F(PersistObjectGraph, AResourceWithoutLinksIsItsHeaderTypeAndBody) {
    auto root = NewResource(Key(kResourceType, 5, 6), 42);
    const Bytes expected = Words().W(0xFFFF0001).W(0).W(1).W(kResourceType).Body("cResource", kResourceClass, 42).out;
    EXPECT_EQ(Saved(root.Get()), expected);
    auto back = NewResource(Key(kResourceType, 5, 6));
    ASSERT_TRUE(Loaded(back.Get(), expected));
    EXPECT_EQ(back->body.value, 42);
}

TEST_F(PersistObjectGraph, CyclesAndForwardLinksAreWrittenOnceAndRebuiltExactly) {
    auto root = NewResource(Key(kResourceType, 1, 1), 1);
    auto a = NewNode(root.Get(), 10);
    auto b = NewNode(root.Get(), 20);
    root->body.links = {a.Get(), b.Get(), a.Get()};  // a twice: one index
    a->body.links = {b.Get(), nullptr};
    b->body.links = {a.Get(), root.Get()};
    auto inner = NewNode(root.Get(), 30);
    inner->body.links = {b.Get()};
    a->body.embedded = inner.Get();  // embedded: no table entry, links collected

    Ref<cIJBObjectLinkCollector> collector;
    ASSERT_TRUE(GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphCollector, kJBIID_cIJBObjectLinkCollector,
                                         collector.ReceiveInto()));
    collector->WriteGraph(root.Get(), nullptr, nullptr);
    EXPECT_EQ(collector->GetObjectCount(), 3u);
    EXPECT_EQ(collector->IndexOfObject(b.Get()), 2);
    EXPECT_EQ(collector->IndexOfObject(inner.Get()), -1);
    EXPECT_EQ(collector->GetDependencyCount(), 0u);
    ASSERT_NE(collector->GetStream(), nullptr);  // the shared stream that discards
    EXPECT_TRUE(collector->GetStream()->WriteUInt32(7));
    collector->Clear();
    EXPECT_EQ(collector->GetObjectCount(), 0u);

    const Bytes bytes = Saved(root.Get());
    auto back = NewResource(Key(kResourceType, 1, 1));
    ASSERT_TRUE(Loaded(back.Get(), bytes));
    ASSERT_EQ(back->body.links.size(), 3u);
    cNode* a2 = AsNode(back->body.links[0]);
    cNode* b2 = AsNode(back->body.links[1]);
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(back->body.links[2].Get(), a2);
    EXPECT_EQ(a2->body.value, 10);
    EXPECT_EQ(b2->body.value, 20);
    ASSERT_EQ(a2->body.links.size(), 2u);
    EXPECT_EQ(a2->body.links[0].Get(), b2);
    EXPECT_EQ(a2->body.links[1].Get(), nullptr);
    EXPECT_EQ(b2->body.links[0].Get(), a2);
    EXPECT_EQ(b2->body.links[1].Get(), static_cast<cISGSerializable*>(back.Get()));
    cNode* inner2 = AsNode(a2->body.embedded);
    ASSERT_TRUE(inner2);
    EXPECT_EQ(inner2->body.value, 30);
    EXPECT_EQ(inner2->body.links[0].Get(), b2);
}

TEST_F(PersistObjectGraph, SharedDependenciesAreListedOnceRegisteredAndLoadedOnce) {
    auto shared = NewResource(Key(kResourceType, 7, 77, 0x99), 7);
    auto root = NewResource(Key(kResourceType, 1, 1), 1);
    auto a = NewNode(root.Get(), 10);
    auto foreign = NewNode(shared.Get(), 70);  // belongs to the other resource
    root->body.links = {a.Get(), shared.Get()};
    a->body.links = {foreign.Get(), shared.Get()};
    const Bytes bytes = Saved(root.Get());
    EXPECT_EQ(shared->updates, 1);
    // One dependency with its instance-high word.
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 24), Words().W(1).W(7).W(77).W(0x99).W(kResourceType).out);

    Resources().records[Key(kResourceType, 7, 77, 0x99)] = Saved(shared.Get());
    auto back = NewResource(Key(kResourceType, 1, 1));
    ASSERT_TRUE(Loaded(back.Get(), bytes));
    EXPECT_EQ(Resources().lookups, (std::vector<cJBResourceKey>{Key(kResourceType, 7, 77, 0x99)}));
    cResource* dependency = AsResource(back->body.links[1]);
    ASSERT_TRUE(dependency);
    EXPECT_EQ(dependency->body.value, 7);
    cNode* a2 = AsNode(back->body.links[0]);
    ASSERT_TRUE(a2);
    // A link to an object of another resource resolves to that resource.
    EXPECT_EQ(a2->body.links[0].Get(), static_cast<cISGSerializable*>(dependency));
    EXPECT_EQ(a2->body.links[1].Get(), static_cast<cISGSerializable*>(dependency));
}

TEST_F(PersistObjectGraph, DependenciesAreLookedUpInTheGroupValueTheKeyAndTheDefaultGroup) {
    struct Case {
        const char* what;
        cJBResourceKey stored;
        std::vector<cJBResourceKey> lookups;
    };
    const uint32_t g = kJBSceneGraphDefaultGroup;
    const Case cases[] = {
        {"own group, then the default", Key(kResourceType, 5, 9), {Key(kResourceType, 5, 9), Key(kResourceType, g, 9)}},
        {"default group once", Key(kResourceType, g, 9), {Key(kResourceType, g, 9)}},
        {"type 0 is no dependency", Key(0, 5, 9), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Resources().lookups.clear();
        const Bytes bytes = Words()
                                .W(0xFFFF0001).W(1).W(c.stored.group).W(c.stored.instance).W(0).W(c.stored.type)
                                .W(1).W(kResourceType).Body("cResource", kResourceClass, 3)
                                .out;
        auto back = NewResource(Key(kResourceType, 1, 1));
        ASSERT_TRUE(Loaded(back.Get(), bytes));
        EXPECT_EQ(Resources().lookups, c.lookups);
    }
}

TEST_F(PersistObjectGraph, OlderHeadersReadWithoutTheInstanceHighWord) {
    const cJBResourceKey dependency = Key(kResourceType, 3, 4);
    Resources().records[dependency] = Saved(NewResource(dependency, 9).Get());
    // The root's body: value 5 and one external link to dependency 0.
    auto linked = [](Words w) {
        return w.W(1).W(kResourceType).Str("cResource").W(kResourceClass).W(1).W(5).W(1).B({1, 1}).W(0).W(0).out;
    };
    const Bytes forms[] = {
        linked(Words().W(1).W(3).W(4).W(kResourceType)),                   // count first, three words
        linked(Words().W(0xFFFF0000).W(1).W(3).W(4).W(kResourceType)),     // version 0
        linked(Words().W(0xFFFF0001).W(1).W(3).W(4).W(0).W(kResourceType)),  // version 1
    };
    for (const Bytes& bytes : forms) {
        Resources().loaded.clear();
        auto back = NewResource(Key(kResourceType, 1, 1));
        ASSERT_TRUE(Loaded(back.Get(), bytes));
        EXPECT_EQ(back->body.value, 5);
        ASSERT_EQ(back->body.links.size(), 1u);
        cResource* found = AsResource(back->body.links[0]);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->body.value, 9);
    }
}

TEST_F(PersistObjectGraph, ARootIsEnteredWhileItsGraphIsReadSoThatDependenciesFindIt) {
    // The dependency's own graph links back to the root resource.
    const cJBResourceKey rootKey = Key(kResourceType, 1, 1), otherKey = Key(kResourceType, 2, 2);
    auto root = NewResource(rootKey, 1);
    auto other = NewResource(otherKey, 2);
    root->body.links = {other.Get()};
    other->body.links = {root.Get()};
    Resources().records[otherKey] = Saved(other.Get());
    const Bytes bytes = Saved(root.Get());
    BreakLinks();

    auto back = NewResource(rootKey);
    ASSERT_TRUE(Loaded(back.Get(), bytes));
    cResource* other2 = AsResource(back->body.links[0]);
    ASSERT_TRUE(other2);
    EXPECT_EQ(other2->body.links[0].Get(), static_cast<cISGSerializable*>(back.Get()));
    EXPECT_EQ(Resources().entered, (std::vector<cJBResourceKey>{rootKey, otherKey}));
    EXPECT_FALSE(Resources().IsResourceLoaded(rootKey));
    // A root the service already holds is not entered again.
    Resources().loaded[rootKey] = back.Get();
    Resources().entered.clear();
    auto again = NewResource(rootKey);
    ASSERT_TRUE(Loaded(again.Get(), bytes));
    EXPECT_TRUE(Resources().entered.empty());
    EXPECT_TRUE(Resources().IsResourceLoaded(rootKey));
}

// A package segment context: group assignment and key maps.
class cContext final : public cJBUnknownImplOf<cIQHPersistDBSegmentPackedFile> {
public:
    int32_t assignment = 0;
    std::vector<int32_t> assignments;
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistDBSegmentPackedFile*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersistDBSegmentPackedFile});
    }
    // Written keys move group 0xA to 0xFFFFFFFF, read ones back.
    bool MapKeyB(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        if (in.group == 0xA)
            out.group = 0xFFFFFFFF;
        return true;
    }
    bool MapKeyA(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        if (in.group == 0xFFFFFFFF)
            out.group = 0xA;
        return true;
    }
    int32_t GetGroupAssignment() override { return assignment; }
    void SetGroupAssignment(int32_t value) override {
        assignment = value;
        assignments.push_back(value);
    }
};

TEST_F(PersistObjectGraph, SegmentContextsMapKeysAndGiveTheGroupValue) {
    auto dependency = NewResource(Key(kResourceType, 0xA, 3), 3);
    auto root = NewResource(Key(kResourceType, 0xB, 1), 1);
    root->body.links = {dependency.Get()};
    Ref<cContext> context(new cContext);
    context->assignment = 0x55;
    const Bytes bytes = Saved(root.Get(), context.Get());
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), Words().W(0xFFFFFFFF).out);

    // Read with an unassigned context: the root's group is the group value
    // for the call, so the mapped key is first looked for in group 0xB.
    context->assignment = -1;
    auto back = NewResource(Key(kResourceType, 0xB, 1));
    ASSERT_TRUE(Loaded(back.Get(), bytes, context.Get()));
    EXPECT_EQ(context->assignments, (std::vector<int32_t>{0xB, -1}));
    EXPECT_EQ(Resources().lookups, (std::vector<cJBResourceKey>{Key(kResourceType, 0xB, 3), Key(kResourceType, 0xA, 3),
                                                                Key(kResourceType, kJBSceneGraphDefaultGroup, 3)}));
}

TEST_F(PersistObjectGraph, HostileTablesLinksAndNestingStayBounded) {
    auto root = NewResource(Key(kResourceType, 1, 1));
    struct Case {
        const char* what;
        Bytes bytes;
        bool reads;
    };
    const Case cases[] = {
        {"dependency count beyond the bytes", Words().W(0xFFFF0001).W(0x10000000).W(0).out, false},
        {"object count beyond the bytes", Words().W(0).W(0x40000000).out, false},
        {"cut in the table", Words().W(0xFFFF0001).W(1).W(1).out, false},
        {"an unknown class is an empty entry",
         Words().W(0).W(2).W(kResourceType).W(0x7E5AFFFF).Body("cResource", kResourceClass, 4).out, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Loaded(root.Get(), c.bytes), c.reads);
    }
    // Links outside their tables and to empty entries read as null.
    Words links;
    links.W(0).W(2).W(kResourceType).W(0).Str("cResource").W(kResourceClass).W(1).W(4).W(3);
    links.B({1, 0}).W(1).B({1, 0}).W(7).B({1, 1}).W(0).W(0);
    ASSERT_TRUE(Loaded(root.Get(), links.out));
    ASSERT_EQ(root->body.links.size(), 3u);
    for (auto& link : root->body.links)
        EXPECT_EQ(link.Get(), nullptr);

    // Embedded objects nest at most 64 deep.
    auto deep = NewResource(Key(kResourceType, 1, 2));
    Ref<cNode> chain = NewNode(deep.Get(), 0);
    deep->body.embedded = chain.Get();
    for (int i = 1; i < 70; ++i) {
        Ref<cNode> next = NewNode(deep.Get(), i);
        chain->body.embedded = next.Get();
        chain = next;
    }
    auto back = NewResource(Key(kResourceType, 1, 2));
    Loaded(back.Get(), Saved(deep.Get()));
    int depth = 0;
    for (cISGSerializable* at = back->body.embedded.Get(); at; at = dynamic_cast<cNode*>(at)->body.embedded.Get())
        ++depth;
    EXPECT_EQ(depth, static_cast<int>(kJBObjectGraphMaxEmbedded));
}

TEST_F(PersistObjectGraph, StringsCarryABase128Count) {
    Ref<cJBDBRecordWriteBuffer> record = Ref<cJBDBRecordWriteBuffer>::Adopt(k2gpersist::NewBufferRecord());
    Ref<cXKOStream> out;
    record->QueryInterface(kJBIID_cXKOStream, out.ReceiveInto());
    // Strings written inside a graph being written: a root whose Write
    // writes two strings.
    class cStrings final : public cJBUnknownImplOf<cISGSerializable> {
    public:
        bool QueryInterface(uint32_t iid, void** o) override {
            return JBAnswerInterface(static_cast<cISGSerializable*>(this), iid, o, {kJBIID_cISGSerializable});
        }
        bool Read(cIJBObjectReadStream* r) override { return r->ReadString(a) && r->ReadString(b); }
        void GetTypeDescriptor(cSGTypeDescriptor& d) override { d.typeId = 0; }
        bool Write(cIJBObjectWriteStream* w) override {
            return w->WriteCString("") && w->WriteString(cXKString(std::string(200, 'x')));
        }
        cISGResource* GetResource() override { return nullptr; }
        cXKString a, b;
    };
    Ref<cStrings> strings(new cStrings);
    NewWriter()->WriteGraph(strings.Get(), out.Get(), nullptr);
    const Bytes bytes = k2gpersist::ContentOf(*record);
    ASSERT_EQ(bytes.size(), 16u + 1 + 2 + 200);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[17], 0xC8);
    EXPECT_EQ(bytes[18], 0x01);
    // A count beyond the bytes left fails before anything is kept: a root
    // whose body begins with such a string.
    auto root = NewResource(Key(kResourceType, 1, 1));
    EXPECT_FALSE(Loaded(root.Get(), Words().W(0).W(1).W(kResourceType).B({0xC8, 0x01, 'x'}).out));
}

}  // namespace persist_object_graph_tests
