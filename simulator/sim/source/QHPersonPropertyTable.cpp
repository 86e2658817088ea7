#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/sim/h/QHPersonPropertyTable.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/source/QHResourceSlots.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kRecordVersion = 1;
constexpr int32_t kContextVersion = 1;
constexpr uint32_t kExportInstance = 1;
constexpr uint32_t kSetType = kQHTypeNamedPropertySetXml;

using SetPtr = cJBRefPtr<cXKPropertyHolderBase>;

cJBRefPtr<cIQHExchangeManifest> ManifestOf(cIQHExchangeResource* exchange) {
    cJBRefPtr<cIQHExchangeManifest> manifest;
    if (!exchange || !exchange->QueryInterface(kJBIID_cIQHExchangeManifest, manifest.ReceiveInto()))
        manifest.Reset();
    return manifest;
}

// Every property of from, in its order, added to to.
void CopyProperties(cXKPropertyHolderBase& from, cXKPropertyHolderBase& to) {
    std::string name;
    Any* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value))
        if (value)
            to.SetProperty(name.c_str(), *value);
}

class cQHPersonPropertyTable final : public cQHResourceSlots<cIQHPersonPropertyTable, cIQHExchangeParticipant> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHExchangeParticipant)
            return JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out, {iid});
        if (iid == kJBIID_cIJBPersistResource)
            return JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out, {iid});
        return JBAnswerInterface(static_cast<cIQHPersonPropertyTable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersonPropertyTable, kJBIID_cIJBStreamable});
    }

    // Version, count and the keys; each set is saved as a resource of its
    // own under {set type, table group, key, 0}. A held set need not be a
    // resource (callers hand in any property holder), so what is saved is a
    // copy of it in a new property-set resource.
    bool Write(cXKOStream& s) override {
        if (!s.WriteUInt32(kRecordVersion))
            return false;
        cQHVersionScope version(s, kContextVersion);
        if (!s.WriteUInt32(static_cast<uint32_t>(mSets.size())))
            return false;
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        bool ok = true;
        for (const auto& [key, set] : mSets) {
            if (!s.WriteUInt32(key))
                return false;
            cJBRefPtr<cIJBPersistResource> resource = NewSetResource();
            SetPtr copy;
            if (!resource || !resource->QueryInterface(kJBIID_cXKPropertyHolderBase, copy.ReceiveInto()) || !copy) {
                ok = false;
                continue;
            }
            copy->CopyFrom(*set);
            resource->SetKey({kSetType, mKey.group, key, 0});
            ok = system->SaveResourceToSegment(resource.Get(), nullptr) && ok;
        }
        return ok;
    }
    // A key whose set is not stored makes the read answer false; the other
    // keys are still read. The first set of a repeated key wins.
    bool Read(cXKIStream& s) override {
        uint32_t version = 0, count = 0;
        if (!s.ReadUInt32(&version) || !s.ReadUInt32(&count) || !QHCountFits(s, count, 4))
            return false;
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        bool ok = true;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t key = 0;
            if (!s.ReadUInt32(&key))
                return false;
            SetPtr set;
            if (!system->GetResource({kSetType, mKey.group, key, 0}, kJBIID_cXKPropertyHolderBase, set.ReceiveInto(),
                                     0, 0) || !set) {
                ok = false;
                continue;
            }
            mSets.emplace(key, set);
        }
        return ok;
    }
    uint32_t GetClassId() override { return kQHTypePersonPropertyTable; }

    bool Clear() override {
        mSets.clear();
        mChanged = false;
        return true;
    }
    bool Save() override {
        cIQHPersistSystem* system = GetPersistSystem();
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!system || !system->GetBestSegment(mKey, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
            return false;
        const bool saved = system->SaveResourceToSegment(this, segment.Get());
        const bool flushed = segment->Flush();
        mChanged = false;
        return saved && flushed;
    }
    bool Set(uint32_t key, cXKPropertyHolderBase* set) override {
        mChanged = true;
        auto it = mSets.find(key);
        if (it != mSets.end()) {
            it->second = SetPtr(set);
            return true;
        }
        mSets.emplace(key, SetPtr(set));
        return false;
    }
    bool Remove(uint32_t key) override {
        auto it = mSets.find(key);
        if (it == mSets.end())
            return false;
        mChanged = true;
        mSets.erase(it);
        return true;
    }
    bool IsChanged() override { return mChanged; }
    void SetChanged(bool changed) override { mChanged = changed; }
    cXKPropertyHolderBase* Get(uint32_t key) override {
        auto it = mSets.find(key);
        return it == mSets.end() ? nullptr : it->second.Get();
    }
    uint32_t GetCount() override { return static_cast<uint32_t>(mSets.size()); }
    uint32_t FirstKey() override { return mSets.empty() ? kQHPersonPropertyNoKey : mSets.begin()->first; }
    uint32_t NextKey(uint32_t key) override {
        auto it = mSets.find(key);
        if (it == mSets.end() || ++it == mSets.end())
            return kQHPersonPropertyNoKey;
        return it->first;
    }
    cXKPropertyHolderBase* NewPropertySet() override {
        cJBRefPtr<cIJBPersistResource> resource = NewSetResource();
        SetPtr set;
        if (!resource || !resource->QueryInterface(kJBIID_cXKPropertyHolderBase, set.ReceiveInto()) || !set)
            return nullptr;
        return set.Detach();
    }
    cXKPropertyHolderBase* GetOrCreate(uint32_t key) override {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return nullptr;
        SetPtr set;
        if (!system->GetResource({kSetType, mKey.group, key, 0}, kJBIID_cXKPropertyHolderBase, set.ReceiveInto(), 0,
                                 0) || !set)
            set = SetPtr::Adopt(NewPropertySet());
        if (!set)
            return nullptr;
        Set(key, set.Get());
        return set.Get();
    }
    bool ReadFrom(cIJBUnknown* object) override {
        cJBRefPtr<cXKIStream> stream;
        return object && object->QueryInterface(kJBIID_cXKIStream, stream.ReceiveInto()) && stream && Read(*stream);
    }
    bool WriteTo(cIJBUnknown* object) override {
        cJBRefPtr<cXKOStream> stream;
        return object && object->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()) && stream &&
               Write(*stream);
    }
    cIJBPersistResource* GetResourceInterface() override { return this; }

    bool AddRelated(cIQHExchangeResource*) override { return false; }

    // Copies the travelling persons' sets into a table of their own in the
    // exchange package.
    bool Export(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHExchangeManifest> manifest = ManifestOf(exchange);
        cJBRefPtr<cIJBPersistDBSegment> segment;
        cIQHPersistSystem* system = GetPersistSystem();
        if (!manifest || !system ||
            !manifest->QueryDelegate(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
            return false;
        std::vector<uint32_t> ids;
        manifest->GetAll(ids);
        cJBRefPtr<cQHPersonPropertyTable> copy(new cQHPersonPropertyTable);
        copy->SetKey({kQHTypePersonPropertyTable, manifest->GetGroupValue(), kExportInstance, 0});
        for (uint32_t id : ids) {
            cXKPropertyHolderBase* set = Get(id);
            if (!set)
                continue;
            SetPtr fresh = SetPtr::Adopt(copy->NewPropertySet());
            if (!fresh)
                return false;
            CopyProperties(*set, *fresh);
            copy->Set(id, fresh.Get());
        }
        return system->SaveResourceToSegment(copy.Get(), segment.Get());
    }

    // Takes the sets back under the persons' new ids; a person without a
    // new id makes the result false; empty sets are not kept.
    bool Import(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHExchangeManifest> manifest = ManifestOf(exchange);
        cIQHPersistSystem* system = GetPersistSystem();
        if (!manifest || !system)
            return false;
        const uint32_t group = manifest->GetGroupValue();
        cJBRefPtr<cIQHPersonPropertyTable> stored;
        if (!system->GetResource({kQHTypePersonPropertyTable, group, kExportInstance, 0},
                                 kJBIID_cIQHPersonPropertyTable, stored.ReceiveInto(), 0, 0) || !stored) {
            stored.Reset();
            if (!system->GetResource({kQHTypePersonPropertyTable, group, 0, 0}, kJBIID_cIQHPersonPropertyTable,
                                     stored.ReceiveInto(), 0, 0) || !stored)
                return false;
        }
        std::vector<uint32_t> ids;
        manifest->GetAll(ids);
        bool result = true;
        for (uint32_t id : ids) {
            uint32_t mapped = 0;
            if (!manifest->LookupSecond(id, mapped)) {
                result = false;
                continue;
            }
            cXKPropertyHolderBase* from = stored->Get(id);
            if (!from || from->Count() == 0)
                continue;
            SetPtr fresh = SetPtr::Adopt(NewPropertySet());
            if (!fresh)
                return false;
            CopyProperties(*from, *fresh);
            Set(mapped, fresh.Get());
        }
        return result;
    }

private:
    ~cQHPersonPropertyTable() override = default;

    // A new empty property-set resource from the resource manager's factory
    // of the set type, kept out of the cache.
    static cJBRefPtr<cIJBPersistResource> NewSetResource() {
        cIQHPersistSystem* system = GetPersistSystem();
        cIJBPersistResourceManager* manager = system ? system->GetResourceManager() : nullptr;
        cIJBResourceFactory* raw = nullptr;
        cJBRefPtr<cIJBPersistResource> resource;
        if (!manager || !manager->GetFactoryForType(kSetType, &raw) || !raw)
            return resource;
        cJBRefPtr<cIJBResourceFactory> factory = cJBRefPtr<cIJBResourceFactory>::Adopt(raw);
        if (!factory->CreateResource(kSetType, kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0))
            resource.Reset();
        return resource;
    }

    bool mChanged = false;
    std::map<uint32_t, SetPtr> mSets;
};

// Makes tables for package type 0x2C310F46. Unlike the family tree's
// factory, loading gives the table the record's key first: the table's
// group locates its sets.
class cQHPersonPropertyTableFactory final
    : public cQHRecordResourceFactory<cIQHPersonPropertyTable, kJBIID_cIQHPersonPropertyTable, cQHPersonPropertyTable,
                                      kQHTypePersonPropertyTable> {
protected:
    bool Prepare(cIQHPersonPropertyTable* table, cIJBPersistDBRecord* record) override {
        if (!record)
            return false;
        if (const cJBResourceKey* key = record->GetKey())
            table->GetResourceInterface()->SetKey(*key);
        return true;
    }
};

}  // namespace

cIJBUnknown* QHCreatePersonPropertyTable() {
    return static_cast<cIQHPersonPropertyTable*>(new cQHPersonPropertyTable);
}
cIJBUnknown* QHCreatePersonPropertyTableFactory() {
    return static_cast<cIJBResourceFactory*>(new cQHPersonPropertyTableFactory);
}
