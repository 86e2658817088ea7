#include "simulator/neighborhood/h/QHLotRegistry.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

std::atomic<cIQHNeighborhoodDirectory*> gDirectory{nullptr};

uint32_t GroupOf(cIQHDescribedRecord* d) {
    cJBResourceKey key;
    d->GetRecordKey(key);
    return key.group;
}

uint32_t GroupOf(cIQHNeighborhood* n) {
    cIJBPersistResource* resource = n ? n->GetResource() : nullptr;
    return resource ? resource->GetGroup() : 0;
}

struct sEntry {
    cJBRefPtr<cIQHNeighborhood> neighborhood;
    bool dirty = false;
};

class cQHLotRegistry final : public cJBUnknownImplOf<cIQHLotRegistry> {
public:
    cQHLotRegistry() { mCursor = mLotIndex.end(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotRegistry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotRegistry});
    }

    bool Open(cIJBUnknown* descriptor, cIQHNeighborhood* neighborhood) override {
        cIQHDescribedRecord* d = Descriptor(descriptor);
        if (!d || !neighborhood)
            return false;
        mCurrent = cJBRefPtr<cIQHNeighborhood>(neighborhood);
        neighborhood->SetLotRegistry(static_cast<cIQHLotRegistry*>(this));
        neighborhood->Init(d);
        OpenGroupOf(d);
        mNeighborhoods[GroupOf(d)] = sEntry{cJBRefPtr<cIQHNeighborhood>(neighborhood), false};
        if (mMain && mMain.Get() != neighborhood)
            neighborhood->SetMainNeighborhood(mMain.Get());
        else
            mMain = cJBRefPtr<cIQHNeighborhood>(neighborhood);
        bool ok = true;
        for (auto& [group, entry] : mNeighborhoods)
            if (entry.neighborhood.Get() != neighborhood)
                ok = entry.neighborhood->LoadLots() && ok;
        return ok;
    }
    bool OpenGroup(cIJBUnknown* descriptor) override {
        cIQHDescribedRecord* d = Descriptor(descriptor);
        if (!d)
            return false;
        bool ok = OpenGroupOf(d);
        for (auto& [group, entry] : mNeighborhoods)
            ok = entry.neighborhood->LoadLots() && ok;
        RebuildLotIndex();
        return ok;
    }
    bool Close() override {
        bool ok = true;
        cIJBPersistResourceManager* manager = GetResourceManager();
        for (auto& [group, entry] : mNeighborhoods) {
            cIQHNeighborhood* n = entry.neighborhood.Get();
            if (!entry.dirty && n != mCurrent.Get() && n != mMain.Get()) {
                // Left open, but no longer holding this registry: the two
                // would keep each other alive.
                n->SetLotRegistry(nullptr);
                continue;
            }
            n->UnloadLots();
            if (manager) {
                cJBResourceKey key;
                n->GetResource()->GetKey(key);
                ok = manager->ReleaseResource(key) && ok;
            }
            ok = n->Shutdown() && ok;
        }
        mNeighborhoods.clear();
        mLotOwners.clear();
        mCurrent.Reset();
        return ok;
    }
    bool Save() override {
        bool ok = true;
        for (auto& [group, entry] : mNeighborhoods) {
            cIQHNeighborhood* n = entry.neighborhood.Get();
            if (!entry.dirty && n != mCurrent.Get() && n != mMain.Get())
                continue;
            ok = n->Save() && ok;
            ok = n->SaveLots() && ok;
            entry.dirty = false;
        }
        return ok;
    }
    cIQHNeighborhood* GetCurrent() override { return mCurrent.Get(); }
    cIQHNeighborhood* GetMain() override { return mMain.Get(); }
    void RebuildLotIndex() override { RebuildLotIndexExcept(-1); }
    void RebuildLotIndexExcept(int32_t excluded) override {
        mLotIndex.clear();
        mCursor = mLotIndex.end();
        mLotOwners.clear();
        for (auto& [group, entry] : mNeighborhoods)
            for (cIQHLot* lot = entry.neighborhood->GetFirstLot(); lot; lot = entry.neighborhood->GetNextLot()) {
                const int32_t id = lot->GetId();
                if (id == excluded)
                    continue;
                mLotIndex[id] = cJBRefPtr<cIQHLot>(lot);
                mLotOwners[static_cast<uint32_t>(id)] = group;
            }
    }
    void IndexLot(int32_t lotId) override {
        if (!mCurrent)
            return;
        mLotIndex[lotId] = cJBRefPtr<cIQHLot>(mCurrent->GetLot(lotId));
        const uint32_t group = GroupOf(mCurrent.Get());
        if (mNeighborhoods.count(group))
            mLotOwners[static_cast<uint32_t>(lotId)] = group;
    }
    void RemoveNeighborhood(uint32_t group) override {
        mNeighborhoods.erase(group);
        RebuildLotIndex();
    }
    void MarkNeighborhoodDirty(uint32_t group) override {
        for (auto& [key, entry] : mNeighborhoods)
            if (GroupOf(entry.neighborhood.Get()) == group) {
                entry.dirty = true;
                return;
            }
    }
    void MarkLotDirty(int32_t lotId) override {
        if (sEntry* entry = EntryOfLot(lotId))
            entry->dirty = true;
    }
    cIQHNeighborhood* GetNeighborhoodOfLot(int32_t lotId) override {
        sEntry* entry = EntryOfLot(lotId);
        return entry ? entry->neighborhood.Get() : nullptr;
    }
    cIQHNeighborhood* GetNeighborhood(uint32_t group) override {
        auto it = mNeighborhoods.find(group);
        return it == mNeighborhoods.end() ? nullptr : it->second.neighborhood.Get();
    }
    cIQHInventory* GetLotRecordForUpdate(int32_t lotId) override {
        sEntry* entry = EntryOfLot(lotId);
        if (!entry)
            return nullptr;
        entry->dirty = true;
        return entry->neighborhood->GetLotRecord(lotId);
    }
    cIQHLot* GetLotDescriptor(int32_t lotId) override {
        sEntry* entry = EntryOfLot(lotId);
        return entry ? entry->neighborhood->GetLot(lotId) : nullptr;
    }
    cIQHLot* GetFirstLot() override {
        mCursor = mLotIndex.begin();
        return GetNextLot();
    }
    cIQHLot* GetNextLot() override {
        while (mCursor != mLotIndex.end()) {
            cIQHLot* lot = (mCursor++)->second.Get();
            if (lot)
                return lot;
        }
        return nullptr;
    }
    int32_t GetNextLotId(int32_t lotId) override {
        if (lotId == 0)
            return mLotIndex.empty() ? 0 : mLotIndex.begin()->first;
        auto it = mLotIndex.find(lotId);
        if (it == mLotIndex.end() || ++it == mLotIndex.end())
            return 0;
        return it->first;
    }

    // The global calls' lookups: lot ids are unsigned 16-bit there.
    cIJBUnknown* GetLotRecord(int32_t lotId) override {
        sEntry* entry = EntryOfLot(lotId & 0xFFFF);
        return entry ? entry->neighborhood->GetLotRecord(lotId & 0xFFFF) : nullptr;
    }
    bool GetLotName(int32_t lotId, cIJBString& out) override {
        cIQHLot* lot = GetLotDescriptor(lotId & 0xFFFF);
        if (!lot)
            return false;
        out.SetCStr(lot->GetLotName());
        return true;
    }
    // The saved simulator state of a lot is not reachable from here yet.
    bool GetSavedLotFunds(int32_t, int32_t&) override { return false; }

private:
    ~cQHLotRegistry() override = default;

    static cIQHDescribedRecord* Descriptor(cIJBUnknown* object) {
        cIQHDescribedRecord* d = nullptr;
        if (object && object->QueryInterface(kJBIID_cIQHDescribedRecord, reinterpret_cast<void**>(&d)) && d)
            d->Release();  // the caller keeps it alive
        return d;
    }
    sEntry* EntryOfLot(int32_t lotId) {
        auto owner = mLotOwners.find(static_cast<uint32_t>(lotId));
        if (owner == mLotOwners.end())
            return nullptr;
        auto it = mNeighborhoods.find(owner->second);
        return it == mNeighborhoods.end() ? nullptr : &it->second;
    }
    // Opens the primary and every member of the descriptor's group; the
    // result is the and of the Init results of those that opened.
    bool OpenGroupOf(cIQHDescribedRecord* requested) {
        mNeighborhoods.clear();
        cIQHNeighborhoodDirectory* directory = gDirectory.load(std::memory_order_relaxed);
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!directory || !persist)
            return false;
        const char* folder = requested->GetFurtherA().CStr();
        cIQHDescribedRecord* primary = directory->FindByName(folder);
        bool ok = false;
        if (primary) {
            if (cJBRefPtr<cIQHNeighborhood> n = OpenNeighborhood(persist, primary)) {
                n->SetLotRegistry(static_cast<cIQHLotRegistry*>(this));
                ok = n->Init(primary);
                if (primary == requested)
                    mCurrent = n;
                mMain = n;
                mNeighborhoods[GroupOf(primary)] = sEntry{n, false};
            }
        }
        std::vector<cIQHDescribedRecord*> members;
        directory->GetGroupMembers(folder, members);
        for (cIQHDescribedRecord* member : members) {
            cJBRefPtr<cIQHNeighborhood> n = OpenNeighborhood(persist, member);
            if (!n)
                continue;
            n->SetLotRegistry(static_cast<cIQHLotRegistry*>(this));
            ok = n->Init(member) && ok;
            n->SetMainNeighborhood(mMain.Get());
            mNeighborhoods[GroupOf(member)] = sEntry{n, false};
            if (member == requested)
                mCurrent = n;
        }
        return ok;
    }
    static cJBRefPtr<cIQHNeighborhood> OpenNeighborhood(cIQHPersistSystem* persist, cIQHDescribedRecord* d) {
        cJBRefPtr<cIQHNeighborhood> n;
        const cJBResourceKey key{kQHTypeNeighborhood, GroupOf(d), 1, 0};
        if (!persist->GetResource(key, kJBIID_cIQHNeighborhood, n.ReceiveInto(), 0, 0) || !n)
            return cJBRefPtr<cIQHNeighborhood>();
        return n;
    }

    // Ordered by group, so saves and closes run in the same order every time.
    std::map<uint32_t, sEntry> mNeighborhoods;
    std::unordered_map<uint32_t, uint32_t> mLotOwners;  // lot id to its entry's group
    cJBRefPtr<cIQHNeighborhood> mCurrent;
    cJBRefPtr<cIQHNeighborhood> mMain;
    std::map<int32_t, cJBRefPtr<cIQHLot>> mLotIndex;
    std::map<int32_t, cJBRefPtr<cIQHLot>>::iterator mCursor;
};

}  // namespace

cIJBUnknown* QHCreateLotRegistry() { return static_cast<cIQHLotRegistry*>(new cQHLotRegistry); }

void QHSetLotRegistryDirectory(cIQHNeighborhoodDirectory* directory) {
    gDirectory.store(directory, std::memory_order_relaxed);
}
cIQHNeighborhoodDirectory* QHGetLotRegistryDirectory() { return gDirectory.load(std::memory_order_relaxed); }
