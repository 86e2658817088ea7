// Want trees are read at start and on every reload, and want instances come
// and go on every refresh of every person. Reading 1 MB of tree documents
// sits beside the XML parser with a handler that does nothing on the same
// bytes (target: at least 40% of its rate); a million allocate-and-release
// pairs of instances from their pool beside new and delete of an object of
// the same size (target: the pool at least twice as fast).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBXMLParser.h"
#include "framework/static/h/JBStaticPools.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

// Trees of a few hundred nodes, about 1 MB in all.
std::string TreeDocuments(std::vector<std::string>& out) {
    std::string all;
    uint32_t tree = 1;
    while (all.size() < (1u << 20)) {
        std::string text = "<tree version=\"1\"><cJBPropertySetString><AnyUint32 key=\"id\" type=\"0xeb61e4f7\">" +
                           std::to_string(tree++) + "</AnyUint32></cJBPropertySetString>";
        std::string close;
        for (int n = 0; n < 300; ++n) {
            text += "<wantNode><ads key=\"age\" weight=\"5\" superZero=\"False\"/><bool key=\"Adult\" value=\"True\"/>"
                    "<cJBPropertySetString><AnyUint32 key=\"id\" type=\"0xeb61e4f7\">" +
                    std::to_string(n) +
                    "</AnyUint32><AnyUint32 key=\"wantID\" type=\"0xeb61e4f7\">1</AnyUint32>"
                    "</cJBPropertySetString><children>";
            close += "</children></wantNode>";
            if (n % 10 == 9) {  // ten levels deep, then siblings
                text += close;
                close.clear();
            }
        }
        text += close + "</tree>";
        all += text;
        out.push_back(std::move(text));
    }
    return all;
}

void BM_WantTreeRead(benchmark::State& state) {
    wantfake::cFakeWantServices services;
    services.Define(1);
    std::vector<std::string> documents;
    const std::string all = TreeDocuments(documents);
    for (auto _ : state) {
        cJBRefPtr<cIQHWantDataManager> manager(QHCreateWantDataManager());
        for (const std::string& text : documents)
            QHReadWantTree(*manager, text.data(), text.size());
        std::vector<std::pair<uint32_t, cIQHWantTreeNode*>> roots(manager->GetTreeMap().begin(),
                                                                  manager->GetTreeMap().end());
        for (auto& [id, root] : roots) {
            root->Clear();
            manager->RemoveTree(id, root);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_WantTreeRead)->Unit(benchmark::kMillisecond);

void BM_WantTreeNullHandler(benchmark::State& state) {
    std::vector<std::string> documents;
    const std::string all = TreeDocuments(documents);
    cJBRefPtr<cIJBXMLDocumentHandler> handler =
        JBQueryRef<cIJBXMLDocumentHandler>(CreateXMLNullHandler(), kJBIID_cIJBXMLDocumentHandler);
    for (auto _ : state) {
        for (const std::string& text : documents) {
            cJBRefPtr<cIJBXMLParser> parser = JBQueryRef<cIJBXMLParser>(CreateXMLParser(), kJBIID_cIJBXMLParser);
            parser->SetDocumentHandler(handler.Get());
            benchmark::DoNotOptimize(parser->Parse(text.data(), static_cast<uint32_t>(text.size()), true));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * all.size()));
}
BENCHMARK(BM_WantTreeNullHandler)->Unit(benchmark::kMillisecond);

constexpr int kPairs = 1000000;
constexpr int kWindow = 512;

void BM_WantInstancePool(benchmark::State& state) {
    wantfake::cFakeWantServices services;
    std::vector<cIQHWantInstance*> live(kWindow, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            cIQHWantInstance*& slot = live[static_cast<size_t>(i) * 7919 % kWindow];
            if (slot)
                slot->Release();
            slot = QHNewWantInstance();
            slot->AddRef();
        }
    }
    for (auto*& slot : live)
        if (slot)
            slot->Release();
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_WantInstancePool)->Unit(benchmark::kMillisecond);

}  // namespace

// The baseline object: the instance's size, made and let go of the way an
// instance is (two interfaces, a count behind AddRef and Release called
// through the interface, every member set by the constructor, the
// destructor letting go of its node and parent, made by a function the loop
// cannot see into), so that the two sides differ only in where the memory
// comes from. Outside the anonymous namespace and not final, so that the
// compiler cannot prove the calls' target and skip them, which it cannot
// for an instance either.
namespace k2gbench {

struct sPlainCounted {
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    ~sPlainCounted() = default;
};
struct sPlainStreamable {
    virtual uint32_t GetClassId() = 0;

protected:
    ~sPlainStreamable() = default;
};
class cPlainInstance : public sPlainCounted, public sPlainStreamable {
public:
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    uint32_t GetClassId() override { return 0; }

protected:
    virtual ~cPlainInstance() {
        if (mNode)
            mNode->Release();
        mNode = nullptr;
        if (mParent)
            mParent->Release();
        mParent = nullptr;
    }

private:
    uint32_t mRefCount = 0;
    int32_t mOwner = 0;
    uint32_t mWantID = 0;
    int32_t mSubject[3] = {};
    sPlainCounted* mNode = nullptr;
    sPlainCounted* mParent = nullptr;
    int32_t mStamp = 0;
    int32_t mScore = 0;
    int32_t mInfluence = 0;
    float mAdScore = 0;
    uint8_t mFlags = 0;
};

[[gnu::noinline]] sPlainCounted* NewPlainInstance() {
    return new cPlainInstance;
}

}  // namespace k2gbench

namespace {

using k2gbench::cPlainInstance;
using k2gbench::NewPlainInstance;
using k2gbench::sPlainCounted;

void BM_WantInstanceNewDelete(benchmark::State& state) {
    if (sizeof(cPlainInstance) != QHWantInstancePool().ItemStride()) {
        state.SkipWithError("the baseline object is not the size of a want instance");
        return;
    }
    std::vector<sPlainCounted*> live(kWindow, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            sPlainCounted*& slot = live[static_cast<size_t>(i) * 7919 % kWindow];
            if (slot)
                slot->Release();
            slot = NewPlainInstance();
            slot->AddRef();
        }
    }
    for (auto*& slot : live)
        if (slot)
            slot->Release();
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_WantInstanceNewDelete)->Unit(benchmark::kMillisecond);

}  // namespace
