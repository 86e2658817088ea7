#include "simulator/sim/h/QHInventories.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHInstanceCounter.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// Before this inventory version, a scope-0 inventory could hold a token
// that no longer stands for anything.
constexpr uint32_t kRetiredGlobalGuid = 0xEF5079E1;

// ------------------------------------------------------------ the token

class cQHInventoryToken final : public cJBUnknownImplOf<cIQHInventoryToken> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventoryToken*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInventoryToken, kJBIID_cIJBStreamable});
    }
    // Always the whole record, whatever the stream's version.
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt32(mGuid) && s.WriteUInt16(mFlags) && s.WriteInt16(mWord) && s.WriteInt32(mInstance) &&
                  s.WriteUInt32(static_cast<uint32_t>(mProperties.size()));
        for (auto it = mProperties.begin(); ok && it != mProperties.end(); ++it)
            ok = s.WriteInt16(*it);
        return ok;
    }
    bool Read(cXKIStream& s) override {
        const int32_t version = QHGetStreamVersion(s, kQHInventorySaveVersion);
        uint32_t guid = 0, count = 0;
        uint16_t flags = 0;
        int16_t word = 0;
        int32_t instance = 0;
        if (!s.ReadUInt32(&guid) || !s.ReadUInt16(&flags) || (version > 193 && !s.ReadInt16(&word)) ||
            (version > 179 && !s.ReadInt32(&instance)) || !s.ReadUInt32(&count) || !QHCountFits(s, count, 2))
            return false;
        std::vector<int16_t> properties;
        for (uint32_t i = 0; i < count; ++i) {
            int16_t value = 0;
            if (!s.ReadInt16(&value))
                return false;
            properties.push_back(value);
        }
        mGuid = guid;
        mFlags = flags;
        mWord = word;
        mInstance = instance;
        mProperties = std::move(properties);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventoryToken; }
    uint32_t GetGuid() override { return mGuid; }
    void SetGuid(uint32_t guid) override { mGuid = guid; }
    uint16_t GetFlags() override { return mFlags; }
    void SetFlags(uint16_t flags) override { mFlags = flags; }
    bool HasFlags(uint16_t mask) override { return (mFlags & mask) != 0; }
    void AddFlags(uint16_t mask) override { mFlags = static_cast<uint16_t>(mFlags | mask); }
    void RemoveFlags(uint16_t mask) override { mFlags = static_cast<uint16_t>(mFlags & ~mask); }
    int16_t GetTokenWord() override { return mWord; }
    void SetTokenWord(int16_t word) override { mWord = word; }
    void ClearProperties() override { mProperties.clear(); }
    int32_t GetPropertyCount() override { return static_cast<int32_t>(mProperties.size()); }
    bool PopProperty(int16_t& out) override {
        if (mProperties.empty())
            return false;
        out = mProperties.back();
        mProperties.pop_back();
        return true;
    }
    void PushProperty(int16_t value) override { mProperties.push_back(value); }
    int16_t GetProperty(int32_t index) override { return InRange(index) ? mProperties[Index(index)] : 0; }
    bool SetProperty(int32_t index, int16_t value) override {
        if (index < 0)
            return false;
        if (!InRange(index))
            mProperties.resize(Index(index) + 1, 0);
        mProperties[Index(index)] = value;
        return true;
    }
    // Answers false even when it removed one: the inventory primitive takes
    // the answer as it always was.
    bool RemoveProperty(int32_t index) override {
        if (InRange(index))
            mProperties.erase(mProperties.begin() + index);
        return false;
    }
    int16_t* GetPropertyAddress(int32_t index) override {
        return InRange(index) ? mProperties.data() + index : PropertiesEnd();
    }
    int16_t* PropertiesBegin() override { return mProperties.data(); }
    int16_t* PropertiesEnd() override { return mProperties.data() + mProperties.size(); }
    int32_t GetInstanceId() override { return mInstance; }
    void SetInstanceId(int32_t id) override { mInstance = id; }
    // The token word stays: it is not part of what a copy carries.
    void CopyFrom(cIQHInventoryToken* other) override {
        if (!other || other == this)
            return;
        mGuid = other->GetGuid();
        mFlags = other->GetFlags();
        mProperties.assign(other->PropertiesBegin(), other->PropertiesEnd());
        mInstance = other->GetInstanceId();
    }

private:
    bool InRange(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(mProperties.size()); }
    static std::size_t Index(int32_t index) { return static_cast<std::size_t>(index); }

    uint32_t mGuid = 0;
    uint16_t mFlags = 0;
    int16_t mWord = 0;
    std::vector<int16_t> mProperties;
    int32_t mInstance = 0;
};

cIQHInventoryToken* NewToken(uint32_t guid, uint16_t flags) {
    auto* token = new cQHInventoryToken;
    token->AddRef();
    token->SetGuid(guid);
    token->SetFlags(flags);
    return token;
}

// ------------------------------------------------------------ storage

cIJBPersistDBSegment* DefaultOwnerSegment(uint32_t group) {
    cIQHPersistSystem* system = GetPersistSystem();
    if (!system || group == 0)
        return nullptr;
    JBSegmentList segments;
    system->GetGroupSegments(group, segments);
    cIJBPersistDBSegment* found = nullptr;
    for (const auto& segment : segments)
        if (segment && (!found || (segment->IsOpenForWrite() && !found->IsOpenForWrite())))
            found = segment.Get();
    if (found)
        found->AddRef();
    return found;
}

std::atomic<QHOwnerSegmentLookup> gOwnerSegment{nullptr};

cJBRefPtr<cIJBPersistDBSegment> OwnerSegment(uint32_t group) {
    if (group == 0)
        return nullptr;
    QHOwnerSegmentLookup lookup = gOwnerSegment.load(std::memory_order_relaxed);
    return cJBRefPtr<cIJBPersistDBSegment>::Adopt(lookup ? lookup(group) : DefaultOwnerSegment(group));
}

cJBResourceKey CounterKey(uint32_t group) {
    return {kQHInstanceCounterType, group, 0, 0};
}

bool ReadBytes(cIJBPersistDBSegment& segment, const cJBResourceKey& key, std::vector<uint8_t>& out) {
    const int32_t size = segment.GetRecordSize(key);
    if (size < 0)
        return false;
    out.assign(static_cast<std::size_t>(size), 0);
    uint32_t length = static_cast<uint32_t>(size);
    return size == 0 || segment.ReadRecord(key, out.data(), length) == size;
}

// The next free id of the counter: 1000 for a group without one.
bool PeekCounter(cIJBPersistDBSegment& segment, uint32_t group, uint32_t& next) {
    next = kQHInstanceCounterStart;
    if (!segment.HasRecord(CounterKey(group)))
        return true;
    std::vector<uint8_t> bytes;
    if (!ReadBytes(segment, CounterKey(group), bytes))
        return false;
    cJBRefPtr<cXKMemoryStream> in(new cXKMemoryStream);
    uint32_t version = 0;
    return (bytes.empty() || in->Write(bytes.data(), static_cast<uint32_t>(bytes.size()))) &&
           in->ReadUInt32(&version) && in->ReadUInt32(&next);
}

bool WriteCounter(cIJBPersistDBSegment& segment, uint32_t group, uint32_t next) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    return out->WriteUInt32(kQHInstanceCounterVersion) && out->WriteUInt32(next) &&
           segment.WriteRecord(CounterKey(group), out->GetBuffer(), out->GetSize());
}

void DeleteInstanceData(int32_t instance, uint32_t group) {
    if (instance == 0 || group == 0)
        return;
    cJBRefPtr<cIJBPersistDBSegment> segment = OwnerSegment(group);
    if (cIQHObjectManager* objects = QHGetObjectManager())
        objects->DeleteObjectPackage(instance, group, segment.Get());
    // The resources copied beside the package go with it.
    if (segment)
        for (std::size_t i = 1; i < std::size(kQHInstanceDataTypes); ++i) {
            const cJBResourceKey key{kQHInstanceDataTypes[i], group, static_cast<uint32_t>(instance), 0};
            if (segment->HasRecord(key))
                segment->DeleteRecord(key);
        }
}

bool IsKnownDefinition(uint32_t guid) {
    return QHFindDefinitionByGuid(guid) != nullptr;
}

// ------------------------------------------------------------ the inventory

using TokenList = std::vector<cIQHInventoryToken*>;

class cQHInventory final : public cJBUnknownImplOf<cIQHInventory> {
public:
    cQHInventory() : mTemp(NewToken(0, 0)) {
        mTemp->PushProperty(0);
        mTemp->PushProperty(0);
    }
    ~cQHInventory() override {
        Clear(mSingular);
        Clear(mCounted);
        mTemp->Release();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInventory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInventory, kJBIID_cIJBStreamable});
    }
    bool Write(cXKOStream& s) override {
        bool ok = s.WriteUInt32(kQHInventoryRecordVersion) && WriteList(s, mCounted);
        return ok && WriteList(s, mSingular);
    }
    bool Read(cXKIStream& s) override {
        const int32_t enclosing = QHGetStreamVersion(s, kQHInventorySaveVersion);
        uint32_t version = static_cast<uint32_t>(enclosing);
        if (enclosing > 189 && !s.ReadUInt32(&version))
            return false;
        // The smallest token record of this save version.
        const uint64_t tokenBytes = enclosing > 193 ? 16 : enclosing > 179 ? 14 : 10;
        Clear(mCounted);
        uint32_t count = 0;
        if (!s.ReadUInt32(&count) || !QHCountFits(s, count, tokenBytes))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            cIQHInventoryToken* token = NewToken(0, 0);
            if (!token->Read(s)) {
                token->Release();
                return false;
            }
            if (!IsKnownDefinition(token->GetGuid())) {
                token->Release();
                continue;
            }
            if (token->GetPropertyCount() < 1)
                token->PushProperty(1);
            if (token->GetPropertyCount() < 2)
                token->PushProperty(0);
            mCounted.push_back(token);
        }
        Clear(mSingular);
        if (!s.ReadUInt32(&count) || count > static_cast<uint32_t>(kQHInventoryMaxTokens) ||
            !QHCountFits(s, count, tokenBytes))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            cIQHInventoryToken* token = NewToken(0, 0);
            if (!token->Read(s)) {
                token->Release();
                return false;
            }
            const uint32_t guid = token->GetGuid();
            if (IsKnownDefinition(guid) && !(version <= 189 && mScopeKind == 0 && guid == kRetiredGlobalGuid))
                mSingular.push_back(token);
            else
                token->Release();
        }
        mSingularDirty = mCountedDirty = true;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHInventory; }

    void Init(int16_t scopeKind, int16_t scopeId) override {
        mScopeKind = scopeKind;
        mScopeId = scopeId;
    }
    int16_t GetScopeKind() override { return mScopeKind; }
    int16_t GetScopeId() override { return mScopeId; }
    void ClearSingular(bool deleteInstanceData) override {
        if (deleteInstanceData && mOwnerGroup != 0)
            for (cIQHInventoryToken* token : mSingular)
                DeleteInstanceData(token->GetInstanceId(), mOwnerGroup);
        Clear(mSingular);
        mSingularDirty = true;
    }
    void ClearCounted() override {
        Clear(mCounted);
        mCountedDirty = true;
    }
    void SetSingularDirty(bool dirty) override { mSingularDirty = dirty; }
    void SetCountedDirty(bool dirty) override { mCountedDirty = dirty; }
    bool IsSingularDirty() override { return mSingularDirty; }
    bool IsCountedDirty() override { return mCountedDirty; }

    bool AddSingularToken(cIQHInventoryToken* token) override {
        if (!token)
            return false;
        token->AddRef();
        mSingular.push_back(token);
        mSingularDirty = true;
        return true;
    }
    bool AddNewSingularToken(uint32_t guid, uint16_t flags) override {
        if (Size(mSingular) >= kQHInventoryMaxTokens)
            return false;
        mSingular.push_back(NewToken(guid, flags));
        mSingularDirty = true;
        return true;
    }
    bool RemoveSingularByGuid(uint32_t guid) override {
        return RemoveSingularIf([&](cIQHInventoryToken* t) { return t->GetGuid() == guid; });
    }
    bool RemoveSingularMatching(uint32_t guid, uint16_t value, uint16_t mask) override {
        return RemoveSingularIf([&](cIQHInventoryToken* t) { return t->GetGuid() == guid && Matches(t, value, mask); });
    }
    bool RemoveMarkedSingular() override {
        return RemoveSingularIf([](cIQHInventoryToken* t) { return t->HasFlags(kQHTokenRemovedFlag); });
    }
    bool RemoveSingularAt(int32_t index) override {
        if (!InList(mSingular, index))
            return false;
        DeleteInstanceData(mSingular[Index(index)]->GetInstanceId(), mOwnerGroup);
        EraseAt(mSingular, index);
        mSingularDirty = true;
        return true;
    }
    cIQHInventoryToken* GetSingularAt(int32_t index) override {
        return InList(mSingular, index) ? mSingular[Index(index)] : nullptr;
    }
    bool MoveSingularUp(int32_t index) override { return Move(mSingular, index, -1, mSingularDirty); }
    bool MoveSingularDown(int32_t index) override { return Move(mSingular, index, +1, mSingularDirty); }
    int32_t FindSingular(int32_t start, uint16_t value, uint16_t mask, bool backwards) override {
        return Find(start, backwards, [&](cIQHInventoryToken* t) { return Matches(t, value, mask); });
    }
    int32_t FindSingularByGuid(int32_t start, uint32_t guid, uint16_t value, uint16_t mask, bool backwards) override {
        return Find(start, backwards,
                    [&](cIQHInventoryToken* t) { return t->GetGuid() == guid && Matches(t, value, mask); });
    }
    cIQHInventoryToken* const* SingularBegin() override { return mSingular.data(); }
    cIQHInventoryToken* const* SingularEnd() override { return mSingular.data() + mSingular.size(); }
    int32_t CountSingular(uint16_t value, uint16_t mask) override {
        return static_cast<int32_t>(
            std::count_if(mSingular.begin(), mSingular.end(), [&](cIQHInventoryToken* t) { return Matches(t, value, mask); }));
    }
    int32_t GetSingularCount() override { return Size(mSingular); }

    bool AddCountedToken(cIQHInventoryToken* token) override {
        if (!token || token->GetPropertyCount() != 2 || token->GetProperty(0) < 1)
            return false;
        const int32_t found = FindCounted(token->GetGuid(), token->GetProperty(1));
        if (found < Size(mCounted))
            return Raise(mCounted[Index(found)], token->GetProperty(0));
        token->AddRef();
        mCounted.push_back(token);
        mCountedDirty = true;
        return true;
    }
    bool AddCounted(uint32_t guid, int16_t key, uint16_t flags, int32_t count) override {
        if (count < 1)
            return false;
        const int32_t found = FindCounted(guid, key);
        if (found < Size(mCounted))
            return Raise(mCounted[Index(found)], count);
        cIQHInventoryToken* token = NewToken(guid, flags);
        token->PushProperty(static_cast<int16_t>(std::min(count, kQHInventoryMaxCount)));
        token->PushProperty(key);
        mCounted.push_back(token);
        mCountedDirty = true;
        return true;
    }
    bool RemoveCounted(uint32_t guid, int16_t key, int32_t count) override {
        const int32_t found = FindCounted(guid, key);
        if (count < 1 || found >= Size(mCounted))
            return false;
        cIQHInventoryToken* token = mCounted[Index(found)];
        if (count >= token->GetProperty(0))
            EraseAt(mCounted, found);
        else
            token->SetProperty(0, static_cast<int16_t>(token->GetProperty(0) - count));
        mCountedDirty = true;
        return true;
    }
    bool RemoveCountedEntry(uint32_t guid, int16_t key) override { return RemoveCountedAt(FindCounted(guid, key)); }
    bool RemoveCountedAt(int32_t index) override {
        if (!InList(mCounted, index))
            return false;
        EraseAt(mCounted, index);
        mCountedDirty = true;
        return true;
    }
    int32_t FindCounted(uint32_t guid, int16_t key) override {
        for (int32_t i = 0; i < Size(mCounted); ++i)
            if (mCounted[Index(i)]->GetGuid() == guid && mCounted[Index(i)]->GetProperty(1) == key)
                return i;
        return Size(mCounted);
    }
    int32_t FindCountedByKey(int16_t key, int32_t start) override {
        for (int32_t i = start < 0 ? 0 : start + 1; i < Size(mCounted); ++i)
            if (mCounted[Index(i)]->GetProperty(1) == key)
                return i;
        return Size(mCounted);
    }
    cIQHInventoryToken* GetCountedAt(int32_t index) override {
        return InList(mCounted, index) ? mCounted[Index(index)] : nullptr;
    }
    bool MoveCountedUp(int32_t index) override { return Move(mCounted, index, -1, mCountedDirty); }
    bool MoveCountedDown(int32_t index) override { return Move(mCounted, index, +1, mCountedDirty); }
    cIQHInventoryToken* const* CountedBegin() override { return mCounted.data(); }
    cIQHInventoryToken* const* CountedEnd() override { return mCounted.data() + mCounted.size(); }
    int32_t GetCountedCount() override { return Size(mCounted); }
    void SetOwnerGroup(uint32_t group) override { mOwnerGroup = group; }
    uint32_t GetOwnerGroup() override { return mOwnerGroup; }

    int32_t RepairInstanceIds(std::vector<int32_t>& usedIds, int32_t& duplicates, int32_t& missing,
                              int32_t& raisedBy) override {
        duplicates = missing = raisedBy = 0;
        cJBRefPtr<cIJBPersistDBSegment> segment = OwnerSegment(mOwnerGroup);
        // Without the owner's records nothing can be told apart from lost
        // data, so nothing is changed.
        if (!segment)
            return 0;
        int32_t largest = 0;
        for (cIQHInventoryToken* token : mSingular) {
            const int32_t id = token->GetInstanceId();
            if (id == 0)
                continue;
            const cJBResourceKey key{kQHInstanceDataTypes[0], mOwnerGroup, static_cast<uint32_t>(id), 0};
            if (!segment->HasRecord(key)) {
                token->SetInstanceId(0);
                ++missing;
            } else if (std::find(usedIds.begin(), usedIds.end(), id) != usedIds.end()) {
                token->SetInstanceId(0);
                ++duplicates;
            } else {
                usedIds.push_back(id);
                largest = std::max(largest, id);
            }
        }
        if (duplicates + missing > 0)
            mSingularDirty = true;
        // The counter holds the next free id: it must lie above every id in use.
        uint32_t next = 0;
        if (largest > 0 && PeekCounter(*segment, mOwnerGroup, next) && static_cast<uint32_t>(largest) >= next &&
            segment->IsOpenForWrite() && WriteCounter(*segment, mOwnerGroup, static_cast<uint32_t>(largest) + 1))
            raisedBy = static_cast<int32_t>(static_cast<uint32_t>(largest) + 1 - next);
        return duplicates + missing;
    }

    bool CopySingularFrom(cIQHInventory* other, int32_t index, bool withProperties, bool withInstanceData) override {
        cIQHInventoryToken* source = other ? other->GetSingularAt(index) : nullptr;
        if (!source || Size(mSingular) >= kQHInventoryMaxTokens)
            return false;
        cJBRefPtr<cIQHInventoryToken> token = cJBRefPtr<cIQHInventoryToken>::Adopt(NewToken(source->GetGuid(), source->GetFlags()));
        token->SetTokenWord(source->GetTokenWord());
        if (withProperties)
            for (const int16_t* p = source->PropertiesBegin(); p != source->PropertiesEnd(); ++p)
                token->PushProperty(*p);
        if (withInstanceData && source->GetInstanceId() != 0) {
            const int32_t id = CopyInstanceData(other->GetOwnerGroup(), source->GetInstanceId());
            if (id == 0)
                return false;
            token->SetInstanceId(id);
        }
        mSingular.push_back(token.Detach());
        mSingularDirty = true;
        return true;
    }
    bool AddCountedFrom(cIQHInventory* other, int32_t index) override {
        cIQHInventoryToken* source = other ? other->GetCountedAt(index) : nullptr;
        return source && AddCounted(source->GetGuid(), source->GetProperty(1), source->GetFlags(), source->GetProperty(0));
    }

private:
    static int32_t Size(const TokenList& list) { return static_cast<int32_t>(list.size()); }
    static std::size_t Index(int32_t index) { return static_cast<std::size_t>(index); }
    static bool InList(const TokenList& list, int32_t index) { return index >= 0 && index < Size(list); }
    static bool Matches(cIQHInventoryToken* t, uint16_t value, uint16_t mask) {
        return !t->HasFlags(kQHTokenRemovedFlag) && (t->GetFlags() & mask) == (value & mask);
    }
    static void Clear(TokenList& list) {
        for (cIQHInventoryToken* t : list)
            t->Release();
        list.clear();
    }
    static void EraseAt(TokenList& list, int32_t index) {
        list[Index(index)]->Release();
        list.erase(list.begin() + index);
    }
    static bool WriteList(cXKOStream& s, const TokenList& list) {
        bool ok = s.WriteUInt32(static_cast<uint32_t>(list.size()));
        for (auto it = list.begin(); ok && it != list.end(); ++it)
            ok = (*it)->Write(s);
        return ok;
    }
    bool Raise(cIQHInventoryToken* token, int32_t count) {
        const int64_t total = int64_t{token->GetProperty(0)} + count;
        token->SetProperty(0, static_cast<int16_t>(std::min<int64_t>(total, kQHInventoryMaxCount)));
        mCountedDirty = true;
        return true;
    }
    // The neighbours change places: both keep their contents.
    static bool Move(TokenList& list, int32_t index, int32_t step, bool& dirty) {
        if (!InList(list, index) || !InList(list, index + step))
            return false;
        std::swap(list[Index(index)], list[Index(index + step)]);
        dirty = true;
        return true;
    }
    template <class F>
    bool RemoveSingularIf(F test) {
        bool removed = false;
        for (std::size_t i = 0; i < mSingular.size();) {
            if (!test(mSingular[i])) {
                ++i;
                continue;
            }
            DeleteInstanceData(mSingular[i]->GetInstanceId(), mOwnerGroup);
            EraseAt(mSingular, static_cast<int32_t>(i));
            removed = true;
        }
        mSingularDirty = true;
        return removed;
    }
    // start is a cursor one past the current token: forwards from start,
    // backwards from start - 2, or from the last token when start - 1 is
    // outside the list.
    template <class F>
    int32_t Find(int32_t start, bool backwards, F test) {
        const int32_t count = Size(mSingular);
        if (!backwards) {
            for (int32_t i = start < 0 ? 0 : start; i < count; ++i)
                if (test(mSingular[Index(i)]))
                    return i;
            return count;
        }
        const int32_t first = (start - 1 < 0 || start - 1 >= count) ? count - 1 : start - 2;
        for (int32_t i = first; i >= 0; --i)
            if (test(mSingular[Index(i)]))
                return i;
        return count;
    }
    // Copies the instance data of sourceId from the source owner's records
    // into this owner's under a new id; 0 (and nothing left behind) when it
    // cannot.
    int32_t CopyInstanceData(uint32_t sourceGroup, int32_t sourceId) {
        if (mOwnerGroup == 0 || sourceGroup == 0)
            return 0;
        cJBRefPtr<cIJBPersistDBSegment> from = OwnerSegment(sourceGroup);
        cJBRefPtr<cIJBPersistDBSegment> to = OwnerSegment(mOwnerGroup);
        if (!from || !to || !from->IsOpenForWrite() || !to->IsOpenForWrite())
            return 0;
        const int32_t id = QHAllocateTokenIds(1, mOwnerGroup, to.Get());
        if (id == 0)
            return 0;
        std::vector<cJBResourceKey> written;
        for (uint32_t type : kQHInstanceDataTypes) {
            const cJBResourceKey source{type, sourceGroup, static_cast<uint32_t>(sourceId), 0};
            const cJBResourceKey target{type, mOwnerGroup, static_cast<uint32_t>(id), 0};
            if (!from->HasRecord(source))
                continue;
            std::vector<uint8_t> bytes;
            if (to->HasRecord(target))
                to->DeleteRecord(target);
            if (!ReadBytes(*from, source, bytes) ||
                !to->WriteRecord(target, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
                for (const cJBResourceKey& key : written)
                    to->DeleteRecord(key);
                return 0;
            }
            written.push_back(target);
        }
        return id;
    }

    bool mSingularDirty = false;
    bool mCountedDirty = false;
    int16_t mScopeKind = 0;
    int16_t mScopeId = 0;
    cIQHInventoryToken* mTemp;  // held
    TokenList mSingular;        // held
    TokenList mCounted;         // held
    uint32_t mOwnerGroup = 0;
};

}  // namespace

cIJBUnknown* QHCreateInventoryToken() {
    return static_cast<cIQHInventoryToken*>(new cQHInventoryToken);
}

cIJBUnknown* QHCreateInventory() {
    return static_cast<cIQHInventory*>(new cQHInventory);
}

void QHRegisterInventoryClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHInventoryToken, &QHCreateInventoryToken);
    director.RegisterClassFactory(kQHCLSID_cQHInventory, &QHCreateInventory);
}

int32_t QHAllocateTokenIds(int32_t increment, uint32_t ownerGroup, cIJBPersistDBSegment* writer) {
    uint32_t next = 0;
    if (!writer || !PeekCounter(*writer, ownerGroup, next))
        return 0;
    if (increment <= 0)
        return next <= static_cast<uint32_t>(INT32_MAX) ? static_cast<int32_t>(next) : 0;
    const uint64_t after = uint64_t{next} + static_cast<uint32_t>(increment);
    if (next == 0 || after > static_cast<uint64_t>(INT32_MAX) + 1 || !WriteCounter(*writer, ownerGroup, static_cast<uint32_t>(after)))
        return 0;
    return static_cast<int32_t>(after - 1);
}

int32_t QHRemoveOrphanInstanceData(const std::vector<int32_t>& usedIds, uint32_t ownerGroup,
                                   cIJBPersistDBSegment* writer) {
    if (!writer)
        return 0;
    JBResourceKeyList keys;
    writer->GetRecordKeys(keys, nullptr);
    int32_t removed = 0;
    for (const cJBResourceKey& key : keys) {
        const bool instanceData = std::find(std::begin(kQHInstanceDataTypes), std::end(kQHInstanceDataTypes),
                                            key.type) != std::end(kQHInstanceDataTypes);
        if (instanceData && key.group == ownerGroup &&
            std::find(usedIds.begin(), usedIds.end(), static_cast<int32_t>(key.instance)) == usedIds.end() &&
            writer->DeleteRecord(key))
            ++removed;
    }
    return removed;
}

void QHSetOwnerSegmentLookup(QHOwnerSegmentLookup lookup) {
    gOwnerSegment.store(lookup, std::memory_order_relaxed);
}
