#pragma once
// An inventory for the primitive tests, following the list rules the
// inventory primitive relies on: the singular list holds at most 32767
// tokens, counts stop at 32767, filters never select a token marked for
// deletion, searches answer the list's size for "none". Instance data is
// "copied" by numbering: a copy takes the source's id + 1000. Test-owned:
// counted but never deleted. A source hands inventories out by kind and id.

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/sim/h/QHInventories.h"

namespace primfakes {

class cFakeInventory final : public cIQHInventory {
public:
    ~cFakeInventory() override {
        Clear(singular);
        Clear(counted);
    }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventory; }
    void Init(int16_t, int16_t) override {}
    int16_t GetScopeKind() override { return 0; }
    int16_t GetScopeId() override { return 0; }
    void ClearSingular(bool) override { Clear(singular); }
    void ClearCounted() override { Clear(counted); }
    void SetSingularDirty(bool) override {}
    void SetCountedDirty(bool) override {}
    bool IsSingularDirty() override { return false; }
    bool IsCountedDirty() override { return false; }
    bool AddSingularToken(cIQHInventoryToken* token) override {
        token->AddRef();
        singular.push_back(token);
        return true;
    }
    bool AddNewSingularToken(uint32_t guid, uint16_t flags) override {
        if (static_cast<int32_t>(singular.size()) >= kQHInventoryMaxTokens)
            return false;
        singular.push_back(NewToken(guid, flags));
        return true;
    }
    bool RemoveSingularByGuid(uint32_t guid) override {
        return RemoveIf([&](cIQHInventoryToken* t) { return t->GetGuid() == guid; });
    }
    bool RemoveSingularMatching(uint32_t guid, uint16_t value, uint16_t mask) override {
        return RemoveIf([&](cIQHInventoryToken* t) { return t->GetGuid() == guid && Matches(t, value, mask); });
    }
    bool RemoveMarkedSingular() override {
        return RemoveIf([&](cIQHInventoryToken* t) { return t->HasFlags(kQHTokenRemovedFlag); });
    }
    bool RemoveSingularAt(int32_t index) override { return RemoveAt(singular, index); }
    cIQHInventoryToken* GetSingularAt(int32_t index) override { return At(singular, index); }
    bool MoveSingularUp(int32_t) override { return false; }
    bool MoveSingularDown(int32_t) override { return false; }
    int32_t FindSingular(int32_t start, uint16_t value, uint16_t mask, bool backwards) override {
        return Find(start, backwards, [&](cIQHInventoryToken* t) { return Matches(t, value, mask); });
    }
    int32_t FindSingularByGuid(int32_t start, uint32_t guid, uint16_t value, uint16_t mask, bool backwards) override {
        return Find(start, backwards,
                    [&](cIQHInventoryToken* t) { return t->GetGuid() == guid && Matches(t, value, mask); });
    }
    cIQHInventoryToken* const* SingularBegin() override { return singular.data(); }
    cIQHInventoryToken* const* SingularEnd() override { return singular.data() + singular.size(); }
    int32_t CountSingular(uint16_t value, uint16_t mask) override {
        int32_t n = 0;
        for (cIQHInventoryToken* t : singular)
            n += Matches(t, value, mask) ? 1 : 0;
        return n;
    }
    int32_t GetSingularCount() override { return static_cast<int32_t>(singular.size()); }
    bool AddCountedToken(cIQHInventoryToken*) override { return false; }
    bool AddCounted(uint32_t guid, int16_t key, uint16_t flags, int32_t count) override {
        if (count < 1)
            return false;
        const int32_t found = FindCounted(guid, key);
        if (found < GetCountedCount()) {
            cIQHInventoryToken* t = counted[static_cast<std::size_t>(found)];
            const int32_t total = t->GetProperty(0) + count;
            t->SetProperty(0, static_cast<int16_t>(total > kQHInventoryMaxCount ? kQHInventoryMaxCount : total));
            return true;
        }
        cIQHInventoryToken* t = NewToken(guid, flags);
        t->PushProperty(static_cast<int16_t>(count > kQHInventoryMaxCount ? kQHInventoryMaxCount : count));
        t->PushProperty(key);
        counted.push_back(t);
        return true;
    }
    bool RemoveCounted(uint32_t guid, int16_t key, int32_t count) override {
        const int32_t found = FindCounted(guid, key);
        if (count < 1 || found >= GetCountedCount())
            return false;
        cIQHInventoryToken* t = counted[static_cast<std::size_t>(found)];
        if (count >= t->GetProperty(0))
            return RemoveAt(counted, found);
        t->SetProperty(0, static_cast<int16_t>(t->GetProperty(0) - count));
        return true;
    }
    bool RemoveCountedEntry(uint32_t guid, int16_t key) override { return RemoveAt(counted, FindCounted(guid, key)); }
    bool RemoveCountedAt(int32_t index) override { return RemoveAt(counted, index); }
    int32_t FindCounted(uint32_t guid, int16_t key) override {
        for (std::size_t i = 0; i < counted.size(); ++i)
            if (counted[i]->GetGuid() == guid && counted[i]->GetProperty(1) == key)
                return static_cast<int32_t>(i);
        return GetCountedCount();
    }
    int32_t FindCountedByKey(int16_t key, int32_t start) override {
        for (int32_t i = start < 0 ? 0 : start + 1; i < GetCountedCount(); ++i)
            if (counted[static_cast<std::size_t>(i)]->GetProperty(1) == key)
                return i;
        return GetCountedCount();
    }
    cIQHInventoryToken* GetCountedAt(int32_t index) override { return At(counted, index); }
    bool MoveCountedUp(int32_t) override { return false; }
    bool MoveCountedDown(int32_t) override { return false; }
    cIQHInventoryToken* const* CountedBegin() override { return counted.data(); }
    cIQHInventoryToken* const* CountedEnd() override { return counted.data() + counted.size(); }
    int32_t GetCountedCount() override { return static_cast<int32_t>(counted.size()); }
    void SetOwnerGroup(uint32_t group) override { ownerGroup = group; }
    uint32_t GetOwnerGroup() override { return ownerGroup; }
    int32_t RepairInstanceIds(std::vector<int32_t>&, int32_t&, int32_t&, int32_t&) override { return 0; }
    bool CopySingularFrom(cIQHInventory* other, int32_t index, bool withProperties, bool withInstance) override {
        cIQHInventoryToken* source = other ? other->GetSingularAt(index) : nullptr;
        if (!source || static_cast<int32_t>(singular.size()) >= kQHInventoryMaxTokens)
            return false;
        if (withInstance && source->GetInstanceId() != 0 && ownerGroup == 0)
            return false;
        cIQHInventoryToken* t = NewToken(source->GetGuid(), source->GetFlags());
        if (withProperties)
            for (const int16_t* p = source->PropertiesBegin(); p != source->PropertiesEnd(); ++p)
                t->PushProperty(*p);
        if (withInstance && source->GetInstanceId() != 0)
            t->SetInstanceId(source->GetInstanceId() + 1000);
        singular.push_back(t);
        return true;
    }
    bool AddCountedFrom(cIQHInventory* other, int32_t index) override {
        cIQHInventoryToken* source = other ? other->GetCountedAt(index) : nullptr;
        if (!source)
            return false;
        if (source->GetProperty(0) > 0)
            AddCounted(source->GetGuid(), source->GetProperty(1), source->GetFlags(), source->GetProperty(0));
        return true;
    }

    // Test helpers.
    cIQHInventoryToken* Put(uint32_t guid, uint16_t flags, std::vector<int16_t> properties = {}, int32_t instance = 0) {
        cIQHInventoryToken* t = NewToken(guid, flags);
        for (int16_t p : properties)
            t->PushProperty(p);
        t->SetInstanceId(instance);
        singular.push_back(t);
        return t;
    }

    std::vector<cIQHInventoryToken*> singular;
    std::vector<cIQHInventoryToken*> counted;
    uint32_t ownerGroup = 0;

private:
    static cIQHInventoryToken* NewToken(uint32_t guid, uint16_t flags) {
        cIJBUnknown* made = QHCreateInventoryToken();
        made->AddRef();
        auto* t = static_cast<cIQHInventoryToken*>(made);
        t->SetGuid(guid);
        t->SetFlags(flags);
        return t;
    }
    static bool Matches(cIQHInventoryToken* t, uint16_t value, uint16_t mask) {
        return !t->HasFlags(kQHTokenRemovedFlag) && (t->GetFlags() & mask) == (value & mask);
    }
    static cIQHInventoryToken* At(std::vector<cIQHInventoryToken*>& list, int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<std::size_t>(index)]
                                                                       : nullptr;
    }
    static bool RemoveAt(std::vector<cIQHInventoryToken*>& list, int32_t index) {
        if (index < 0 || index >= static_cast<int32_t>(list.size()))
            return false;
        list[static_cast<std::size_t>(index)]->Release();
        list.erase(list.begin() + index);
        return true;
    }
    static void Clear(std::vector<cIQHInventoryToken*>& list) {
        for (cIQHInventoryToken* t : list)
            t->Release();
        list.clear();
    }
    template <class F>
    bool RemoveIf(F test) {
        bool removed = false;
        for (std::size_t i = singular.size(); i-- > 0;)
            if (test(singular[i])) {
                singular[i]->Release();
                singular.erase(singular.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        return removed;
    }
    // The search rules: forwards from start, backwards from start - 2 (or
    // from the last token when start - 1 is outside the list).
    template <class F>
    int32_t Find(int32_t start, bool backwards, F test) {
        const auto count = static_cast<int32_t>(singular.size());
        if (!backwards) {
            for (int32_t i = start < 0 ? 0 : start; i < count; ++i)
                if (test(singular[static_cast<std::size_t>(i)]))
                    return i;
            return count;
        }
        const int32_t first = (start - 1 < 0 || start - 1 >= count) ? count - 1 : start - 2;
        for (int32_t i = first; i >= 0; --i)
            if (test(singular[static_cast<std::size_t>(i)]))
                return i;
        return count;
    }
};

// Inventories by (kind, id); kind 0 and 4 ignore the id.
class cFakeInventorySource final : public cIQHInventorySource {
public:
    cIQHInventory* GetGlobalInventory() override { return Get(0, 0); }
    cIQHInventory* GetLotInventory(int16_t id) override { return Get(1, id); }
    cIQHInventory* GetFamilyInventory(int16_t id) override { return Get(2, id); }
    cIQHInventory* GetNeighborInventory(int16_t id) override { return Get(3, id); }
    cIQHInventory* GetGameWideInventory() override { return Get(4, 0); }

    cIQHInventory* Get(int32_t kind, int16_t id) {
        auto it = inventories.find({kind, id});
        return it == inventories.end() ? nullptr : it->second;
    }
    std::map<std::pair<int32_t, int16_t>, cFakeInventory*> inventories;
};

}  // namespace primfakes
