// Relationship stores: the input's first part is a store record read inside
// an in-memory record (so the record context exists) as versions 2, 3 and
// negative; its second part serves the array records. Every named array is
// then read and resized, written and read again. Nothing may grow storage
// from a stored count.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/tests/FakePersistSystem.h"
#include "fuzz/SimRecordFuzz.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/sim/h/QHPersonRecords.h"

namespace {

using k2gfuzz::Check;

// Serves every key the same bytes.
class cOneRecordSegment final : public cFakeSegmentBase {
public:
    explicit cOneRecordSegment(std::string bytes) : mBytes(std::move(bytes)) {}
    bool HasRecord(const cJBResourceKey&) override { return true; }
    int32_t ReadRecord(const cJBResourceKey&, void* buffer, uint32_t& size) override {
        if (!buffer) {
            size = static_cast<uint32_t>(mBytes.size());
            return static_cast<int32_t>(size);
        }
        const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(mBytes.size()));
        std::memcpy(buffer, mBytes.data(), n);
        return static_cast<int32_t>(n);
    }
    bool WriteRecord(const cJBResourceKey&, const void*, uint32_t) override { return true; }

private:
    std::string mBytes;
};

void Run(const uint8_t* data, size_t size, int32_t version) {
    const size_t split = size ? data[0] % (size + 1) : 0;
    std::string store(reinterpret_cast<const char*>(data), std::min(split, size));
    const std::string arrays(reinterpret_cast<const char*>(data) + store.size(), size - store.size());
    // The version word is chosen here; the rest of the record is the input.
    std::string record(reinterpret_cast<const char*>(&version), 4);
    record += store.size() > 1 ? store.substr(1) : std::string();
    auto s = k2gfuzz::Make<cIQHRelationshipStore>(&QHCreateRelationshipStore, kJBIID_cIQHRelationshipStore);
    cJBRefPtr<cIQHMemoryRecord> in = k2gfuzz::RecordOf(record.data(), record.size());
    in->SetKey(cJBResourceKey{0xAACE2EFB, 0x1234, 7, 0});
    if (!s->Load(*in->GetInputStream(), 7))
        return;
    cJBRefPtr<cOneRecordSegment> segment(new cOneRecordSegment(arrays));
    s->SetResourceSource(segment.Get());
    std::vector<int32_t> ids;
    for (int32_t id = s->FirstArrayId(); id != -1 && ids.size() < 64; id = s->NextArrayId(id))
        ids.push_back(id);
    for (int32_t id : ids) {
        s->GetArrayValue(id, 0);
        const int32_t n = s->GetArraySize(id);
        Check(n >= 0 && static_cast<size_t>(n) <= size + 65536);
        s->SetArraySize(7, id, n + 1);
        Check(s->GetArrayValue(id, n) == 0);
    }
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(s->Save(*out, 7));
    const std::string written(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
    auto again = k2gfuzz::Make<cIQHRelationshipStore>(&QHCreateRelationshipStore, kJBIID_cIQHRelationshipStore);
    cJBRefPtr<cIQHMemoryRecord> back = k2gfuzz::RecordOf(written.data(), written.size());
    Check(again->Load(*back->GetInputStream(), 7));
    Check(again->GetArrayCount() == s->GetArrayCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (int32_t version : {2, 3, -1})
        Run(data, size, version);
    return 0;
}
