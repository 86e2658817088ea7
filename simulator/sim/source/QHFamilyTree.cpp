#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/sim/h/QHFamilyTree.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/source/QHResourceSlots.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kRecordVersion = 1;
// The stream's version context while sets are written.
constexpr int32_t kContextVersion = 1;
// The export copy of a tree lives under instance 1 of the exchange group.
constexpr uint32_t kExportInstance = 1;

// Read or Write through the object's input or output stream.
bool ReadThrough(cIJBStreamable& streamable, cIJBUnknown* object) {
    cJBRefPtr<cXKIStream> stream;
    if (!object || !object->QueryInterface(kJBIID_cXKIStream, stream.ReceiveInto()) || !stream)
        return false;
    return streamable.Read(*stream);
}
bool WriteThrough(cIJBStreamable& streamable, cIJBUnknown* object) {
    cJBRefPtr<cXKOStream> stream;
    if (!object || !object->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()) || !stream)
        return false;
    return streamable.Write(*stream);
}

class cQHFamilyTreeEntry final : public cQHResourceSlots<cIQHFamilyTreeEntry, cIJBStreamable> {
public:
    cQHFamilyTreeEntry() { mKey.type = kQHTypeFamilyTreeEntry; }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBPersistResource)
            return JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out, {iid});
        if (iid == kJBIID_cIJBStreamable)
            return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {iid});
        return JBAnswerInterface(static_cast<cIQHFamilyTreeEntry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHFamilyTreeEntry});
    }

    bool GetRelation(uint32_t kind, uint16_t& id) override {
        auto it = mRelations.find(kind);
        if (it == mRelations.end())
            return false;
        id = it->second;
        return true;
    }
    bool FindKindOf(uint16_t id, uint32_t& kind) override {
        auto it = FindId(id);
        if (it == mRelations.end())
            return false;
        kind = it->first;
        return true;
    }
    bool GetChildren(std::vector<uint16_t>& out) override { return Collect(kQHRelationChild, out); }
    bool GetSiblings(std::vector<uint16_t>& out) override { return Collect(kQHRelationSibling, out); }
    bool AddRelation(uint32_t kind, uint16_t id) override {
        auto [first, last] = mRelations.equal_range(kind);
        if (kind == kQHRelationSibling || kind == kQHRelationChild) {
            for (auto it = first; it != last; ++it)
                if (it->second == id)
                    return false;
        } else if (first != last) {
            first->second = id;
            return true;
        }
        mRelations.emplace(kind, id);  // after the others of its kind
        return true;
    }
    bool RemoveId(uint16_t id) override {
        auto it = FindId(id);
        if (it == mRelations.end())
            return false;
        mRelations.erase(it);
        return true;
    }
    bool RemoveKind(uint32_t kind) override {
        auto it = mRelations.find(kind);
        if (it == mRelations.end())
            return false;
        mRelations.erase(it);
        return true;
    }
    bool ReadFrom(cIJBUnknown* object) override { return ReadThrough(*this, object); }
    bool WriteTo(cIJBUnknown* object) override { return WriteThrough(*this, object); }
    cIJBPersistResource* GetResourceInterface() override { return this; }
    cIJBStreamable* GetStreamableInterface() override { return this; }

    // Version, count, then (kind, person id) pairs in map order.
    bool Write(cXKOStream& s) override {
        if (!s.WriteUInt32(kRecordVersion))
            return false;
        cQHVersionScope version(s, kContextVersion);
        bool ok = s.WriteUInt32(static_cast<uint32_t>(mRelations.size()));
        for (auto it = mRelations.begin(); ok && it != mRelations.end(); ++it)
            ok = s.WriteUInt32(it->first) && s.WriteUInt16(it->second);
        return ok;
    }
    // Pairs are added as read, repeats included.
    bool Read(cXKIStream& s) override {
        uint32_t version = 0, count = 0;
        if (!s.ReadUInt32(&version) || !s.ReadUInt32(&count) || !QHCountFits(s, count, 6))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t kind = 0;
            uint16_t id = 0;
            if (!s.ReadUInt32(&kind) || !s.ReadUInt16(&id))
                return false;
            mRelations.emplace(kind, id);
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHTypeFamilyTreeEntry; }

private:
    ~cQHFamilyTreeEntry() override = default;

    std::multimap<uint32_t, uint16_t>::iterator FindId(uint16_t id) {
        for (auto it = mRelations.begin(); it != mRelations.end(); ++it)
            if (it->second == id)
                return it;
        return mRelations.end();
    }
    bool Collect(uint32_t kind, std::vector<uint16_t>& out) {
        auto [first, last] = mRelations.equal_range(kind);
        for (auto it = first; it != last; ++it)
            out.push_back(it->second);
        return !out.empty();
    }

    std::multimap<uint32_t, uint16_t> mRelations;
};

using EntryPtr = cJBRefPtr<cIQHFamilyTreeEntry>;

EntryPtr NewEntry() { return EntryPtr(new cQHFamilyTreeEntry); }

// The manifest behind an exchange resource, or null.
cJBRefPtr<cIQHExchangeManifest> ManifestOf(cIQHExchangeResource* exchange) {
    cJBRefPtr<cIQHExchangeManifest> manifest;
    if (!exchange || !exchange->QueryInterface(kJBIID_cIQHExchangeManifest, manifest.ReceiveInto()))
        manifest.Reset();
    return manifest;
}

// Manifest ids are 32-bit; person ids beyond 16 bits name no one here.
bool AsPersonId(uint32_t id, uint16_t& out) {
    if (id > 0xFFFF)
        return false;
    out = static_cast<uint16_t>(id);
    return true;
}

// The relations that travel with a person: partner, parents, siblings and
// children, each passed through translate (false: the relation is dropped).
template <class Translate>
EntryPtr CopyRelations(cIQHFamilyTreeEntry& from, Translate translate) {
    EntryPtr copy = NewEntry();
    for (uint32_t kind : {kQHRelationPartner, kQHRelationFirstParent, kQHRelationSecondParent}) {
        uint16_t id = 0, mapped = 0;
        if (from.GetRelation(kind, id) && translate(id, mapped))
            copy->AddRelation(kind, mapped);
    }
    std::vector<uint16_t> siblings, children;
    from.GetSiblings(siblings);
    from.GetChildren(children);
    for (uint16_t id : siblings) {
        uint16_t mapped = 0;
        if (translate(id, mapped))
            copy->AddRelation(kQHRelationSibling, mapped);
    }
    for (uint16_t id : children) {
        uint16_t mapped = 0;
        if (translate(id, mapped))
            copy->AddRelation(kQHRelationChild, mapped);
    }
    return copy;
}

class cQHFamilyTree final : public cQHResourceSlots<cIQHFamilyTree, cIQHExchangeParticipant, cIJBStreamable> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHExchangeParticipant)
            return JBAnswerInterface(static_cast<cIQHExchangeParticipant*>(this), iid, out, {iid});
        if (iid == kJBIID_cIJBPersistResource)
            return JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out, {iid});
        if (iid == kJBIID_cIJBStreamable)
            return JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {iid});
        return JBAnswerInterface(static_cast<cIQHFamilyTree*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHFamilyTree});
    }

    bool SetEntry(uint16_t id, cIQHFamilyTreeEntry* entry) override {
        mChanged = true;
        auto it = mEntries.find(id);
        if (it != mEntries.end()) {
            it->second = EntryPtr(entry);
            return true;
        }
        mEntries.emplace(id, EntryPtr(entry));
        return false;
    }
    bool RemoveEntry(uint16_t id) override {
        auto it = mEntries.find(id);
        if (it == mEntries.end())
            return false;
        mEntries.erase(it);
        mChanged = true;
        return true;
    }
    bool IsChanged() override { return mChanged; }
    void SetChanged(bool changed) override { mChanged = changed; }
    cIQHFamilyTreeEntry* GetEntry(uint16_t id) override {
        auto it = mEntries.find(id);
        return it == mEntries.end() ? nullptr : it->second.Get();
    }
    void Unlink(uint16_t a, uint16_t b) override {
        cIQHFamilyTreeEntry* first = Ensure(a);
        cIQHFamilyTreeEntry* second = Ensure(b);
        first->RemoveId(b);
        second->RemoveId(a);
    }
    bool AddRelation(uint16_t a, uint16_t b, uint32_t kind) override {
        if (a == b)
            return false;
        // Both have a set now: any earlier relation between them goes first.
        Unlink(a, b);
        // Held: relating others below may replace neither set, but a set
        // must outlive the calls that reach it through the map.
        EntryPtr first(GetEntry(a)), second(GetEntry(b));
        bool result = true;
        switch (kind) {
        case kQHRelationFirstParent:
        case kQHRelationSecondParent: {
            std::vector<uint16_t> children;
            first->GetChildren(children);
            for (uint16_t child : children)
                if (child != b)
                    result = AddRelation(b, child, kQHRelationSibling) && result;
            first->AddRelation(kQHRelationChild, b);
            second->AddRelation(kind, a);
            break;
        }
        case kQHRelationPartner: {
            uint16_t partner = 0;
            if (first->GetRelation(kQHRelationPartner, partner))
                Unlink(a, partner);
            if (second->GetRelation(kQHRelationPartner, partner))
                Unlink(b, partner);
            first->AddRelation(kQHRelationPartner, b);
            second->AddRelation(kQHRelationPartner, a);
            break;
        }
        case kQHRelationSibling:
            first->AddRelation(kQHRelationSibling, b);
            second->AddRelation(kQHRelationSibling, a);
            break;
        case kQHRelationChild: {
            uint16_t parent = 0;
            if (!first->GetRelation(kQHRelationFirstParent, parent))
                result = AddRelation(b, a, kQHRelationFirstParent);
            else if (first->GetRelation(kQHRelationSecondParent, parent))
                result = false;  // both parents are taken
            else
                result = AddRelation(b, a, kQHRelationSecondParent);
            break;
        }
        default:
            result = false;
        }
        return result;
    }
    int16_t ReservedValue() override { return 0; }
    bool ReservedFlag() override { return false; }
    bool ReadFrom(cIJBUnknown* object) override { return ReadThrough(*this, object); }
    bool WriteTo(cIJBUnknown* object) override { return WriteThrough(*this, object); }
    cIJBPersistResource* GetResourceInterface() override { return this; }
    bool Save() override {
        cIQHPersistSystem* system = GetPersistSystem();
        const bool saved = system && system->SaveResourceToSegment(this, nullptr);
        mChanged = false;
        return saved;
    }
    bool Clear() override {
        mEntries.clear();
        mChanged = false;
        return true;
    }

    // Version, count, then (person id, relation set record), ascending.
    bool Write(cXKOStream& s) override {
        if (!s.WriteUInt32(kRecordVersion))
            return false;
        cQHVersionScope version(s, kContextVersion);
        bool ok = s.WriteUInt32(static_cast<uint32_t>(mEntries.size()));
        for (auto it = mEntries.begin(); ok && it != mEntries.end(); ++it)
            ok = s.WriteUInt16(it->first) && it->second->GetStreamableInterface()->Write(s);
        return ok;
    }
    // The first set read for an id wins; a failed read keeps what was read
    // before it.
    bool Read(cXKIStream& s) override {
        uint32_t version = 0, count = 0;
        if (!s.ReadUInt32(&version) || !s.ReadUInt32(&count) || !QHCountFits(s, count, 10))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            EntryPtr entry = NewEntry();
            uint16_t id = 0;
            if (!s.ReadUInt16(&id) || !entry->GetStreamableInterface()->Read(s))
                return false;
            mEntries.emplace(id, entry);
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHTypeFamilyTree; }

    // Pulls the relatives of the selected persons into the move: parents,
    // partner, siblings and children, transitively.
    bool AddRelated(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHExchangeManifest> manifest = ManifestOf(exchange);
        if (!manifest)
            return false;
        std::vector<uint32_t> work;
        manifest->GetSelected(work);
        std::set<uint32_t> visited;
        for (size_t next = 0; next < work.size(); ++next) {
            const uint32_t id = work[next];
            if (!visited.insert(id).second)
                continue;
            uint16_t person = 0;
            cIQHFamilyTreeEntry* entry = AsPersonId(id, person) ? GetEntry(person) : nullptr;
            if (!entry)
                continue;
            std::vector<uint16_t> relatives;
            for (uint32_t kind : {kQHRelationFirstParent, kQHRelationSecondParent, kQHRelationPartner}) {
                uint16_t relative = 0;
                if (entry->GetRelation(kind, relative))
                    relatives.push_back(relative);
            }
            entry->GetChildren(relatives);
            entry->GetSiblings(relatives);
            for (uint16_t relative : relatives)
                if (!visited.count(relative))
                    work.push_back(relative);
        }
        bool added = false;
        for (uint32_t id : visited) {
            if (manifest->Contains(id))
                continue;
            manifest->AddRelated(id);
            added = true;
        }
        return added;
    }

    // Writes the travelling persons' sets, as a tree of their own, into the
    // exchange package.
    bool Export(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHExchangeManifest> manifest = ManifestOf(exchange);
        cJBRefPtr<cIJBPersistDBSegment> segment;
        if (!manifest || !manifest->QueryDelegate(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
            return false;
        std::vector<uint32_t> ids;
        manifest->GetAll(ids);
        cJBRefPtr<cQHFamilyTree> copy(new cQHFamilyTree);
        copy->SetKey(cJBResourceKey{kQHTypeFamilyTree, manifest->GetGroupValue(), kExportInstance, 0});
        for (uint32_t id : ids) {
            uint16_t person = 0;
            cIQHFamilyTreeEntry* entry = AsPersonId(id, person) ? GetEntry(person) : nullptr;
            if (!entry)
                continue;
            EntryPtr relations = CopyRelations(*entry, [](uint16_t in, uint16_t& out) {
                out = in;
                return true;
            });
            copy->SetEntry(person, relations.Get());
        }
        cIQHPersistSystem* system = GetPersistSystem();
        return system && system->SaveResourceToSegment(copy.Get(), segment.Get());
    }

    // Takes the travelling persons' sets back from the exchange package's
    // tree, with every id translated through the manifest's person table;
    // relations to persons without a new id are dropped.
    bool Import(cIQHExchangeResource* exchange) override {
        cJBRefPtr<cIQHExchangeManifest> manifest = ManifestOf(exchange);
        cIQHPersistSystem* system = GetPersistSystem();
        if (!manifest || !system)
            return false;
        const uint32_t group = manifest->GetGroupValue();
        cJBRefPtr<cIQHFamilyTree> stored;
        if (!system->GetResource({kQHTypeFamilyTree, group, kExportInstance, 0}, kJBIID_cIQHFamilyTree,
                                 stored.ReceiveInto(), 0, 0) || !stored) {
            stored.Reset();
            if (!system->GetResource({kQHTypeFamilyTree, group, 0, 0}, kJBIID_cIQHFamilyTree, stored.ReceiveInto(),
                                     0, 0) || !stored)
                return false;
        }
        auto translate = [&manifest](uint16_t in, uint16_t& out) {
            uint32_t mapped = 0;
            if (!manifest->LookupSecond(in, mapped))
                return false;
            out = static_cast<uint16_t>(mapped);
            return true;
        };
        std::vector<uint32_t> ids;
        manifest->GetAll(ids);
        for (uint32_t id : ids) {
            uint16_t person = 0, mapped = 0;
            cIQHFamilyTreeEntry* entry = AsPersonId(id, person) ? stored->GetEntry(person) : nullptr;
            if (!entry)
                continue;
            EntryPtr relations = CopyRelations(*entry, translate);
            if (translate(person, mapped))
                SetEntry(mapped, relations.Get());
        }
        return true;
    }

private:
    ~cQHFamilyTree() override = default;

    // The person's set, made empty when missing.
    cIQHFamilyTreeEntry* Ensure(uint16_t id) {
        if (cIQHFamilyTreeEntry* entry = GetEntry(id))
            return entry;
        EntryPtr entry = NewEntry();
        SetEntry(id, entry.Get());
        return entry.Get();
    }

    bool mChanged = false;
    std::map<uint16_t, EntryPtr> mEntries;
};

// Makes and moves trees for package type 0x8C870743; reads and writes go
// through the record's own streams.
using cQHFamilyTreeFactory =
    cQHRecordResourceFactory<cIQHFamilyTree, kJBIID_cIQHFamilyTree, cQHFamilyTree, kQHTypeFamilyTree>;

}  // namespace

cIJBUnknown* QHCreateFamilyTree() { return static_cast<cIQHFamilyTree*>(new cQHFamilyTree); }
cIJBUnknown* QHCreateFamilyTreeEntry() { return static_cast<cIQHFamilyTreeEntry*>(new cQHFamilyTreeEntry); }
cIJBUnknown* QHCreateFamilyTreeFactory() { return static_cast<cIJBResourceFactory*>(new cQHFamilyTreeFactory); }
