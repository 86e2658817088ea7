#include <unordered_map>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHPersistDBSegment.h"

namespace {

class cQHGroupRemapTable final : public cIQHGroupRemapTable, public cIQHPersistDBKeyMapper, public cJBHeapObject {
public:
    cQHGroupRemapTable() : mGroups(100) {}
    cQHGroupRemapTable(const cQHGroupRemapTable&) = delete;
    cQHGroupRemapTable& operator=(const cQHGroupRemapTable&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHGroupRemapTable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHGroupRemapTable}) ||
               JBAnswerInterface(static_cast<cIQHPersistDBKeyMapper*>(this), iid, out,
                                 {kJBIID_cIQHPersistDBKeyMapper});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    cIQHPersistDBKeyMapper* GetKeyMapper() override { return this; }
    void SetGroupMapping(uint32_t from, uint32_t to) override { mGroups[from] = to; }
    void SetDefaultGroup(uint32_t group) override { mDefaultGroup = group; }

    bool MapKey(const cJBResourceKey& in, cJBResourceKey& out) override {
        out = in;
        if (auto it = mGroups.find(in.group); it != mGroups.end()) {
            out.group = it->second;
            return true;
        }
        if (mDefaultGroup == 0)
            return false;
        out.group = mDefaultGroup;
        return true;
    }

private:
    ~cQHGroupRemapTable() = default;

    uint32_t mRefCount = 0;
    std::unordered_map<uint32_t, uint32_t> mGroups;
    uint32_t mDefaultGroup = 0;
};

}  // namespace

cIJBUnknown* QHCreateGroupRemapTable() { return static_cast<cIQHGroupRemapTable*>(new cQHGroupRemapTable); }
