// Small records of the game's packages that users' tools write: name maps
// of a segment, specs of the background loader, old catalog texts and the
// name fields that resource files index. Any bytes must read or fail
// without reading past the record or allocating beyond what it holds.
//
// Input: a selector byte (0 name map, 1 spec, 2 catalog texts, 3 name
// field), then the record's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSpecLoader.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "persist/tests/PersistTestSupport.h"

namespace {

using k2gfuzz::Check;

// Takes the entries and knows one waiting spec.
class cQueue final : public cIQHSpecQueue {
public:
    bool IsWaiting(const cJBResourceKey& key) override { return key.instance == 7; }
    void Insert(sQHSpecRequest&& request) override { queued.push_back(std::move(request)); }
    std::vector<sQHSpecRequest> queued;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    const size_t n = bytes.size();
    switch (data[0] % 4) {
    case 0: {
        auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(bytes));
        QHNameMap names;
        QHReadNameMapRecord(*record, names);
        Check(names.size() * 8 <= n);
        break;
    }
    case 1: {
        auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(bytes));
        sQHSpecRequest spec;
        spec.key = cJBResourceKey{0x5350, 0x7F000001, 1, 0};
        cQueue queue;
        const int32_t queued = QHExpandSpec(*record, spec, queue);
        Check(record->GetPosition() == 0);
        Check(queued == -1 ? queue.queued.empty() : queue.queued.size() == static_cast<size_t>(queued));
        Check(queue.queued.size() * 12 <= n);
        for (size_t i = 0; i < queue.queued.size(); ++i)
            Check((queue.queued[i].parent == spec.key) == (i + 1 == queue.queued.size()));
        break;
    }
    case 2: {
        cXKString description;
        cXKString name;
        QHReadCatalogRecord(bytes.data(), static_cast<uint32_t>(n), description, name);
        Check(description.Length() + name.Length() <= n);
        break;
    }
    default: {
        cJBRefPtr<cIQHMemoryRecord> record;
        cIJBUnknown* made = QHCreateMemoryRecord();
        made->AddRef();
        made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
        made->Release();
        record->Write(bytes.data(), static_cast<uint32_t>(n));
        record->SetNameFieldSize(n < kQHRecordNameFieldSize ? static_cast<uint32_t>(n) : kQHRecordNameFieldSize);
        cXKString name;
        QHIndexedName(*record, name);
        Check(name.Length() <= kQHRecordNameFieldSize);
        break;
    }
    }
    return 0;
}
