#include "simulator/behaviour/h/QHTreeLabels.h"

#include <algorithm>
#include <vector>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"

namespace {

cJBResourceKey KeyIn(uint32_t type, cIQHResourceFile* source, int16_t id) {
    cJBResourceKey key;
    key.type = type;
    key.group = source ? source->GetGroup() : 0;
    key.instance = static_cast<uint32_t>(static_cast<int32_t>(id));
    return key;
}

// Drops the loaded copy of a key so that the next lookup reads the record
// just written.
void DropLoaded(const cJBResourceKey& key) {
    if (cIJBPersistResourceManager* manager = GetPersistServiceShared())
        manager->ReleaseResource(key);
}

// ---------------------------------------------------------------- TRCN entries

class cQHConstantName final : public cJBUnknownImplOf<cIQHConstantName> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHConstantName*>(this), iid, out,
                                 {1, kJBIID_cIQHConstantName, kJBIID_cIJBStreamable});
    }

    bool Write(cXKOStream& stream) override {
        return stream.WriteUInt32(used) && stream.WriteInt32(order) && stream.WriteString(label) &&
               stream.WriteString(description) && stream.WriteUInt8(hasRange ? 1 : 0) && stream.WriteInt16(low) &&
               stream.WriteInt16(high);
    }
    bool Read(cXKIStream& stream) override {
        const int32_t version = QHGetStreamVersion(stream, kQHLabelRecordVersion);
        if (!stream.ReadUInt32(&used) || !stream.ReadInt32(&order) || !QHReadLabelString(stream, version, label) ||
            !QHReadLabelString(stream, version, description))
            return false;
        if (version == 0) {
            hasRange = false;
            low = 100;
            high = 0;
            return true;
        }
        uint8_t flag = 0;
        if (!stream.ReadUInt8(&flag) || !stream.ReadInt16(&low) || !stream.ReadInt16(&high))
            return false;
        hasRange = flag != 0;
        return true;
    }
    uint32_t GetClassId() override { return 0; }
    int32_t GetIndex() override { return index; }
    uint32_t IsUsed() override { return used; }
    int32_t GetOrder() override { return order; }
    cIJBString* Label() override { return &label; }
    cIJBString* Description() override { return &description; }
    void SetLabel(const cIJBString& text) override { label.CopyString(text); }
    void SetDescription(const cIJBString& text) override { description.CopyString(text); }
    int16_t GetValue() override { return value; }
    void SetValue(int16_t v) override { value = v; }
    bool GetRange(int16_t& outLow, int16_t& outHigh) override {
        if (!hasRange)
            return false;
        outLow = low;
        outHigh = high;
        return true;
    }
    void SetRange(int16_t l, int16_t h) override {
        low = l;
        high = h;
    }
    void SetHasRange(bool on) override { hasRange = on; }
    void Destroy() override { delete this; }

    int32_t index = 0;
    uint32_t used = 0;
    int32_t order = 0;
    bool hasRange = false;
    int16_t low = 0;
    int16_t high = 0;
    int16_t value = 0;
    cXKString label;
    cXKString description;
};

// ---------------------------------------------------------------- TRCN

class cQHTreeConstantNames final : public cQHKeyedResource<cIQHTreeConstantNames> {
public:
    cQHTreeConstantNames() : cQHKeyedResource(kQHTypeTRCN), mName("uninitialized") {}
    ~cQHTreeConstantNames() override {
        DropEntries();
        if (mSource)
            mSource->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == 1 || iid == kJBIID_cIQHTreeConstantNames || iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Read(cXKIStream& stream) override {
        uint32_t type = 0, reserved = 0;
        int32_t version = 0, count = 0;
        if (!stream.ReadUInt32(&type) || !stream.ReadInt32(&version) || !stream.ReadUInt32(&reserved))
            return false;
        cQHVersionScope scope(stream, version);
        if (!stream.ReadInt32(&count))
            return false;
        DropEntries();
        for (int32_t i = 0; i < count; ++i) {
            cQHConstantName* entry = Append();
            if (!entry->Read(stream))
                return false;
        }
        return true;
    }
    bool Write(cXKOStream& stream) override {
        cQHVersionScope scope(stream, kQHLabelRecordVersion);
        if (!stream.WriteUInt32(kQHTypeTRCN) || !stream.WriteInt32(kQHLabelRecordVersion) || !stream.WriteUInt32(0) ||
            !stream.WriteInt32(static_cast<int32_t>(mEntries.size())))
            return false;
        for (cQHConstantName* entry : mEntries)
            if (!entry->Write(stream))
                return false;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHTreeConstantNames; }

    void CopyFrom(cIQHTreeConstantNames* other) override {
        if (!other || other == this)
            return;
        other->GetName(mName);
        for (int32_t i = static_cast<int32_t>(mEntries.size()) - 1; i >= 0; --i)
            RemoveConstant(i);
        for (int32_t i = 0; i < other->GetEntryCount(); ++i) {
            cIQHConstantName* from = other->GetEntry(i);
            cQHConstantName* to = mEntries[AddConstant()];
            to->SetLabel(*from->Label());
            to->SetDescription(*from->Description());
            to->SetValue(from->GetValue());
            int16_t low = 0, high = 0;
            if (from->GetRange(low, high)) {
                to->SetRange(low, high);
                to->SetHasRange(true);
            } else {
                to->SetHasRange(false);
            }
        }
    }
    bool GetName(cIJBString& out) override {
        out.CopyString(mName);
        return true;
    }
    void SetName(const cIJBString& name) override { mName.CopyString(name); }

    int32_t LoadWithConstants(cIQHResourceFile* source, int16_t id) override {
        if (!source)
            return -1;
        cIQHPersistSystem* persist = GetPersistSystem();
        const int32_t code =
            persist ? persist->LoadTypedResource(this, source, static_cast<uint16_t>(id), nullptr) : -1;
        if (code != 0) {
            DropEntries();
        } else {
            mName.SetCStr("");
            cIQHBehaviorConstants* constants = nullptr;
            cIQHSimulatorSystem* system = GetKynSystem();
            if (system && system->GetResourceObject(KeyIn(kQHTypeBCON, source, id), kJBIID_cIQHBehaviorConstants,
                                                    reinterpret_cast<void**>(&constants)) && constants) {
                mFlag = constants->GetFlag();
                for (std::size_t i = 0; i < mEntries.size(); ++i) {
                    mEntries[i]->index = static_cast<int32_t>(i);
                    mEntries[i]->value = constants->GetValue(static_cast<int32_t>(i));
                }
                constants->GetName(mName);
                constants->Release();
            }
            Remember(source, id);
        }
        mSorted.clear();
        return code;
    }
    int32_t SaveAgain() override { return mSource ? Save(mSource, mId) : -1; }
    int32_t Save(cIQHResourceFile* source, int16_t id) override;
    cIQHResourceFile* GetSource() override { return mSource; }
    int16_t GetConstantsId() override { return mId; }
    int32_t GetEntryCount() override { return static_cast<int32_t>(mEntries.size()); }
    int32_t AddConstant() override;
    void RemoveConstant(int32_t index) override {
        if (index >= 0 && index < GetEntryCount()) {
            cQHConstantName* entry = mEntries[index];
            entry->used = 0;
            entry->label.SetCStr("unused");
            entry->description.SetCStr("");
            if (index == GetEntryCount() - 1) {
                entry->Release();
                mEntries.pop_back();
            }
        }
        mSorted.clear();
    }
    cIQHConstantName* GetEntry(int32_t index) override {
        return index >= 0 && index < GetEntryCount() ? mEntries[index] : nullptr;
    }
    void SwapOrder(int32_t i, int32_t j) override {
        if (GetEntry(i) && GetEntry(j))
            std::swap(mEntries[i]->order, mEntries[j]->order);
        mSorted.clear();
    }
    const cQHConstantNameList& UsedEntriesByOrder() override {
        if (mSorted.empty()) {
            for (cQHConstantName* entry : mEntries)
                if (entry->used)
                    mSorted.push_back(entry);
            std::stable_sort(mSorted.begin(), mSorted.end(), [](cIQHConstantName* a, cIQHConstantName* b) {
                return a->GetOrder() < b->GetOrder();
            });
        }
        return mSorted;
    }
    uint8_t GetFlag() override { return mFlag; }
    void SetFlag(uint8_t flag) override { mFlag = flag; }
    cIJBPersistResource* GetResourcePart() override { return this; }
    void Destroy() override { delete this; }

private:
    cQHConstantName* Append() {
        cQHConstantName* entry = new cQHConstantName;
        entry->AddRef();
        mEntries.push_back(entry);
        return entry;
    }
    void DropEntries() {
        for (cQHConstantName* entry : mEntries)
            entry->Release();
        mEntries.clear();
        mSorted.clear();
    }
    void Remember(cIQHResourceFile* source, int16_t id) {
        if (source != mSource) {
            source->AddRef();
            if (mSource)
                mSource->Release();
            mSource = source;
        }
        mId = id;
    }

    cIQHResourceFile* mSource = nullptr;
    int16_t mId = 0;
    std::vector<cQHConstantName*> mEntries;
    cQHConstantNameList mSorted;
    cXKString mName;
    uint8_t mFlag = 0;
};

int32_t cQHTreeConstantNames::AddConstant() {
    int32_t free = -1;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (!mEntries[i]->used) {
            free = static_cast<int32_t>(i);
            break;
        }
    int32_t counted = 0;
    for (std::size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i]->used || (free >= 0 && static_cast<int32_t>(i) > free))
            ++counted;
    if (free < 0) {
        Append();
        free = static_cast<int32_t>(mEntries.size()) - 1;
    }
    int32_t largest = 0;
    for (cQHConstantName* entry : mEntries)
        largest = std::max(largest, entry->order);
    cQHConstantName* entry = mEntries[free];
    entry->value = static_cast<int16_t>(counted);
    entry->hasRange = false;
    entry->low = 0;
    entry->high = 100;
    entry->index = free;
    entry->used = 1;
    entry->order = largest + 1;
    entry->label.Format("new constant %d", free);
    entry->description.SetCStr("");
    mSorted.clear();
    return free;
}

int32_t cQHTreeConstantNames::Save(cIQHResourceFile* source, int16_t id) {
    cIQHPersistSystem* persist = GetPersistSystem();
    if (!source || !persist)
        return -1;
    int32_t code = persist->SaveTypedResource(this, source, static_cast<uint16_t>(id));
    if (code != 0)
        return code;
    DropLoaded(KeyIn(kQHTypeTRCN, source, id));
    DropLoaded(KeyIn(kQHTypeBCON, source, id));
    // The constants table is written back from the entries, used or not.
    cJBRefPtr<cIQHMemoryRecord> record;
    if (!persist->CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()) || !record)
        return -1;
    cXKOStream* stream = record->GetOutputStream();
    const std::size_t count = mEntries.size();
    uint16_t word = static_cast<uint16_t>(count & 0x7FFF);
    if (mFlag)
        word |= 0x8000;
    bool wrote = stream && stream->WriteUInt16(word);
    for (std::size_t i = 0; wrote && i < count; ++i)
        wrote = stream->WriteInt16(mEntries[i]->value);
    // The resource file puts the table's name in the record's name field.
    if (!wrote || !persist->AddRecordToResourceFile(source, record.Get(), kQHTypeBCON, static_cast<uint16_t>(id),
                                                    mName.CStr()))
        return -1;
    Remember(source, id);
    return 0;
}

// ---------------------------------------------------------------- TPRP

cJBRefPtr<cIQHStringTable> NewStringTable() {
    cJBRefPtr<cIQHStringTable> table;
    cJBRefPtr<cIJBUnknown> holder(QHCreateStringTable());
    holder->QueryInterface(kJBIID_cIQHStringTable, table.ReceiveInto());
    return table;
}

class cQHTreeLabels final : public cQHKeyedResource<cIQHTreeLabels> {
public:
    cQHTreeLabels() : cQHKeyedResource(kQHTypeTPRP) {
        mTables[0] = NewStringTable();
        mTables[1] = NewStringTable();
    }
    ~cQHTreeLabels() override {
        if (mFinder)
            mFinder->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == 1 || iid == kJBIID_cIQHTreeLabels || iid == kJBIID_cIQHTreeLabelsB ||
            iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Read(cXKIStream& stream) override;
    bool Write(cXKOStream& stream) override;
    uint32_t GetClassId() override { return kQHTypeTPRP; }

    void Init(cIQHTreeFinder* finder, int16_t treeId) override {
        if (finder != mFinder) {
            if (finder)
                finder->AddRef();
            if (mFinder)
                mFinder->Release();
            mFinder = finder;
        }
        mTreeId = treeId;
        mDirty = false;
        mFirstTrailing = 5;
        mSecondTrailing = 0;
        mTables[0] = NewStringTable();
        mTables[1] = NewStringTable();
    }
    void CopyFrom(cIJBUnknown* other) override;
    bool Equals(cIJBUnknown* other) override;
    int32_t Load() override {
        cIQHResourceFile* source = SourceOfTree();
        if (!source)
            return 0;
        cIQHPersistSystem* persist = GetPersistSystem();
        const int32_t code = persist ? persist->LoadTypedResource(this, source, static_cast<uint16_t>(mTreeId), nullptr)
                                     : -98;
        mDirty = false;
        mDefaults = false;
        if (code == -98) {
            SetDefaultLabels();
            return 0;
        }
        return code;
    }
    int32_t Save() override {
        cIQHResourceFile* source = SourceOfTree();
        if (!source)
            return 0;
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist)
            return -1;
        const int32_t code = persist->SaveTypedResource(this, source, static_cast<uint16_t>(mTreeId));
        if (code == 0)
            DropLoaded(KeyIn(kQHTypeTPRP, source, mTreeId));
        mDirty = false;
        return code;
    }
    bool IsDirty() override { return mDirty; }
    cIQHTreeFinder* GetTreeFinder() override { return mFinder; }
    int16_t GetTreeId() override { return mTreeId; }
    cIQHResourceFile* SourceOfTree() override { return mFinder ? mFinder->SourceForId(mTreeId) : nullptr; }
    void KindName(int32_t kind, cIJBString& out) override {
        out.SetCStr(kind == kQHLabelParameter ? "parameter" : kind == kQHLabelLocal ? "local" : "???");
    }
    int32_t GetLabelCount(int32_t kind) override {
        cIQHStringTable* table = StringTableOfKind(kind);
        return table ? table->GetCount(0) : 0;
    }
    void GetLabel(int32_t kind, int32_t index, cIJBString& out) override {
        cIQHStringTable* table = StringTableOfKind(kind);
        if (!table || index < 0 || index >= table->GetCount(0) || !table->GetString(out, index + 1, 0))
            out.SetCStr("");
    }
    void SetLabel(int32_t kind, int32_t index, const cIJBString& text) override {
        cIQHStringTable* table = StringTableOfKind(kind);
        if (table && index >= 0) {
            cXKString label(text);
            if (label.Length() == 0)
                label.Format("%d", index);
            table->SetString(label, index + 1, 0);
            if (kind == kQHLabelParameter && static_cast<std::size_t>(index) == mFlags.size())
                mFlags.push_back(1);
        }
        mDirty = true;
    }
    void RemoveLabel(int32_t kind, int32_t index) override {
        const int32_t count = GetLabelCount(kind);
        if (index < 0 || index >= count)
            return;
        cIQHStringTable* table = StringTableOfKind(kind);
        if (index == count - 1) {
            table->RemoveString(index + 1);
            if (kind == kQHLabelParameter && !mFlags.empty())
                mFlags.pop_back();
        } else {
            table->SetString(cXKString(), index + 1, 0);
        }
        mDirty = true;
        mDefaults = false;
    }
    bool IsParameterFlagSet(int32_t position) override {
        if (position < 0 || static_cast<std::size_t>(position) >= mFlags.size())
            return true;
        return mFlags[position] != 0;
    }
    void SetParameterFlag(int32_t position, uint8_t value) override {
        if (position >= 0 && static_cast<std::size_t>(position) < mFlags.size())
            mFlags[position] = value;
    }
    bool HasDefaultLabels() override { return mDefaults; }
    void SetDefaultLabels() override {
        for (int i = 0; i < 4; ++i) {
            cXKString label;
            label.Format("param %d", i);
            mTables[0]->SetString(label, i + 1, 0);
        }
        mFlags.assign(4, 1);
        mDefaults = true;
        mDirty = true;
    }
    void ClearDefaultLabelsFlag() override { mDefaults = false; }
    bool GetName(cIJBString& out) override {
        out.CopyString(mName);
        return true;
    }
    void SetName(const cIJBString& name) override {
        mName.CopyString(name);
        mDirty = true;
    }
    int32_t GetSecondTrailingWord() override { return mSecondTrailing; }
    void SetSecondTrailingWord(int32_t value) override { mSecondTrailing = value; }
    int32_t GetFirstTrailingWord() override { return mFirstTrailing; }
    void SetFirstTrailingWord(int32_t value) override { mFirstTrailing = value; }
    cIQHStringTable* StringTableOfKind(int32_t kind) override {
        return kind == kQHLabelParameter || kind == kQHLabelLocal ? mTables[kind].Get() : nullptr;
    }
    cIJBPersistResource* GetResourcePart() override { return this; }
    void Destroy() override { delete this; }

private:
    bool ReadLabels(cXKIStream& stream, int32_t version, int32_t kind, int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            cXKString label;
            if (!QHReadLabelString(stream, version, label))
                return false;
            mTables[kind]->SetString(label, i + 1, 0);
        }
        return true;
    }

    cIQHTreeFinder* mFinder = nullptr;
    int16_t mTreeId = 0;
    bool mDirty = false;
    bool mDefaults = false;
    cJBRefPtr<cIQHStringTable> mTables[2];
    std::vector<uint8_t> mFlags;
    cXKString mName;
    int32_t mFirstTrailing = 5;
    int32_t mSecondTrailing = 0;
};

bool cQHTreeLabels::Read(cXKIStream& stream) {
    uint32_t type = 0, reserved = 0;
    int32_t version = 0, p = 0, l = 0;
    if (!stream.ReadUInt32(&type) || !stream.ReadInt32(&version) || !stream.ReadUInt32(&reserved))
        return false;
    cQHVersionScope scope(stream, version);
    if (!stream.ReadInt32(&p) || !stream.ReadInt32(&l) || p < 0 || l < 0)
        return false;
    mTables[0] = NewStringTable();
    mTables[1] = NewStringTable();
    mFlags.clear();
    if (!ReadLabels(stream, version, kQHLabelParameter, p) || !ReadLabels(stream, version, kQHLabelLocal, l))
        return false;
    // The flags list matches the labels read, never the stored count.
    mFlags.assign(static_cast<std::size_t>(GetLabelCount(kQHLabelParameter)), 0);
    if (version >= 1) {
        uint32_t defaults = 0;
        if (!stream.ReadUInt32(&defaults))
            return false;
        mDefaults = defaults != 0;
    }
    if (version >= 2) {
        for (uint8_t& flag : mFlags)
            if (!stream.ReadUInt8(&flag))
                return false;
    }
    if (version >= 3 && !stream.ReadInt32(&mFirstTrailing))
        return false;
    if (version >= 4 && !stream.ReadInt32(&mSecondTrailing))
        return false;
    return true;
}

bool cQHTreeLabels::Write(cXKOStream& stream) {
    cQHVersionScope scope(stream, kQHLabelRecordVersion);
    const int32_t p = GetLabelCount(kQHLabelParameter);
    const int32_t l = GetLabelCount(kQHLabelLocal);
    if (!stream.WriteUInt32(kQHTypeTPRP) || !stream.WriteInt32(kQHLabelRecordVersion) || !stream.WriteUInt32(0) ||
        !stream.WriteInt32(p) || !stream.WriteInt32(l))
        return false;
    for (int32_t kind : {kQHLabelParameter, kQHLabelLocal}) {
        for (int32_t i = 0; i < GetLabelCount(kind); ++i) {
            cXKString label;
            GetLabel(kind, i, label);
            if (!stream.WriteString(label))
                return false;
        }
    }
    if (!stream.WriteUInt32(mDefaults ? 1 : 0))
        return false;
    for (int32_t i = 0; i < p; ++i)
        if (!stream.WriteUInt8(static_cast<std::size_t>(i) < mFlags.size() ? mFlags[i] : 0))
            return false;
    return stream.WriteInt32(mFirstTrailing) && stream.WriteInt32(mSecondTrailing);
}

void cQHTreeLabels::CopyFrom(cIJBUnknown* other) {
    cIQHTreeLabels* from = nullptr;
    if (!other || !other->QueryInterface(kJBIID_cIQHTreeLabelsB, reinterpret_cast<void**>(&from)))
        return;
    cQHTreeLabels* source = dynamic_cast<cQHTreeLabels*>(from);
    if (source && source != this) {
        for (int kind = 0; kind < 2; ++kind) {
            mTables[kind] = NewStringTable();
            mTables[kind]->CopyFrom(source->mTables[kind].Get());
        }
        mName.CopyString(source->mName);
        mFlags = source->mFlags;
        mDefaults = source->mDefaults;
        mFirstTrailing = source->mFirstTrailing;
        mSecondTrailing = source->mSecondTrailing;
        mDirty = true;
    }
    from->Release();
}

bool cQHTreeLabels::Equals(cIJBUnknown* other) {
    cIQHTreeLabels* from = nullptr;
    if (!other || !other->QueryInterface(kJBIID_cIQHTreeLabelsB, reinterpret_cast<void**>(&from)))
        return false;
    cQHTreeLabels* o = dynamic_cast<cQHTreeLabels*>(from);
    bool same = o && mDefaults == o->mDefaults && mSecondTrailing == o->mSecondTrailing &&
                mName.EqualsString(o->mName, true) && mFlags == o->mFlags;
    for (int32_t kind = 0; same && kind < 2; ++kind) {
        same = GetLabelCount(kind) == o->GetLabelCount(kind);
        for (int32_t i = 0; same && i < GetLabelCount(kind); ++i) {
            cXKString a, b;
            GetLabel(kind, i, a);
            o->GetLabel(kind, i, b);
            same = a.EqualsString(b, true);
        }
    }
    from->Release();
    return same;
}

}  // namespace

cIJBUnknown* QHCreateTreeConstantNames() {
    return static_cast<cIQHTreeConstantNames*>(new cQHTreeConstantNames);
}
cIJBUnknown* QHCreateTreeLabels() {
    return static_cast<cIQHTreeLabels*>(new cQHTreeLabels);
}
