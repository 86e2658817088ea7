#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHPersistDBSegment.h"

namespace {

// Replaces one group by another.
class cQHGroupKeyMapper final : public cJBCountedSlotsOf<cQHGroupKeyMapper, cIQHPersistDBKeyMapper, true> {
public:
    cQHGroupKeyMapper(uint32_t from, uint32_t to) : mFrom(from), mTo(to) {}

    bool MapKey(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        if (in.group != mFrom)
            return false;
        out.group = mTo;
        return true;
    }

private:
    uint32_t mFrom;
    uint32_t mTo;
};

}  // namespace

cIQHPersistDBKeyMapper* QHNewGroupKeyMapper(uint32_t from, uint32_t to) { return new cQHGroupKeyMapper(from, to); }

void AddLocalGroupMappers(cIQHPersistDBSegment* segment) {
    if (!segment)
        return;
    const uint32_t group = segment->GetDefaultGroup();
    cJBRefPtr<cIQHPersistDBKeyMapper> mapper(QHNewGroupKeyMapper(kQHPlaceholderGroup, group));
    segment->AddKeyMapperA(mapper.Get());
    mapper = QHNewGroupKeyMapper(group, kQHPlaceholderGroup);
    segment->AddKeyMapperB(mapper.Get());
    mapper = QHNewGroupKeyMapper(kQHPlaceholderGroupB, group);
    segment->AddKeyMapperA(mapper.Get());
}
