#include "framework/text/h/JBVariantMap.h"

#include <map>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBVariant.h"

namespace {

class cJBVariantMap final : public cJBCountedSlotsOf<cJBVariantMap, cIJBVariantMap> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBVariantMap*>(this), iid, out,
                                 {kJBIID_cIJBVariantMap, kJBIID_cIJBUnknown});
    }
    void Clear() override { mValues.clear(); }
    bool Set(uint32_t key, const cIJBVariant& value) override {
        if (key == kJBVariantMapEnd)
            return false;
        auto it = mValues.find(key);
        if (it == mValues.end())
            mValues.emplace(key, cJBVariant(value));
        else
            it->second.Assign(value);
        return true;
    }
    cIJBVariant* Get(uint32_t key) override {
        auto it = mValues.find(key);
        return it == mValues.end() ? nullptr : &it->second;
    }
    uint32_t FirstKey() override { return mValues.empty() ? kJBVariantMapEnd : mValues.begin()->first; }
    uint32_t NextKey(uint32_t key) override {
        auto it = mValues.upper_bound(key);
        return it == mValues.end() ? kJBVariantMapEnd : it->first;
    }

private:
    using Entry = std::pair<const uint32_t, cJBVariant>;
    std::map<uint32_t, cJBVariant, std::less<uint32_t>, JBAllocator<Entry>> mValues;
};

}  // namespace

bool JBVariantMapCreate(cIJBVariantMap** out) {
    if (!out)
        return false;
    auto* map = new cJBVariantMap;
    map->AddRef();
    *out = map;
    return true;
}
