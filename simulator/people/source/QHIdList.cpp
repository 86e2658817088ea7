#include "simulator/people/h/QHIdList.h"

#include <algorithm>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

class cQHIdList final : public cJBCountedSlotsOf<cQHIdList, cIQHIdList> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHIdList*>(this), iid, out, {kJBIID_cIJBUnknown, kJBIID_cIQHIdList});
    }
    bool Save(cXKOStream& stream) override {
        bool ok = stream.WriteInt32(static_cast<int32_t>(mIds.size()));
        for (int16_t id : mIds)
            ok = stream.WriteInt16(id) && ok;
        return ok;
    }
    bool Load(cXKIStream& stream) override {
        int32_t count = 0;
        if (!stream.ReadInt32(&count))
            return false;
        if (count <= 0)
            return true;
        // A damaged count must not reserve or loop beyond what the stream holds.
        if (!QHCountFits(stream, static_cast<uint64_t>(count), 2))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int16_t id = 0;
            if (!stream.ReadInt16(&id))
                return false;
            mIds.push_back(id);
        }
        return true;
    }
    void Add(int16_t id) override { mIds.push_back(id); }
    void Remove(int16_t id) override {
        const auto at = std::find(mIds.begin(), mIds.end(), id);
        if (at != mIds.end())
            mIds.erase(at);
    }
    int16_t GetAt(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mIds.size() ? mIds[static_cast<std::size_t>(index)]
                                                                            : static_cast<int16_t>(0);
    }
    int32_t GetCount() override { return static_cast<int32_t>(mIds.size()); }

private:
    std::vector<int16_t> mIds;
};

}  // namespace

cIQHIdList* QHCreateIdList() {
    return new cQHIdList();
}
