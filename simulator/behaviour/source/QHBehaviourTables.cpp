#include "simulator/behaviour/h/QHBehaviourTables.h"

#include <map>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"

namespace {

// ---------------------------------------------------------------- BCON

class cQHBehaviorConstants final : public cQHKeyedResource<cIQHBehaviorConstants> {
public:
    cQHBehaviorConstants() : cQHKeyedResource(kQHTypeBCON) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == 1 || iid == kJBIID_cIQHBehaviorConstants || iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Read(cXKIStream& stream) override {
        uint16_t word = 0;
        if (!QHReadNameField(stream, mName) || !stream.ReadUInt16(&word))
            return false;
        mFlag = static_cast<uint8_t>(word >> 15);
        mValues.clear();
        for (int32_t i = 0; i < (word & 0x7FFF); ++i) {
            int16_t v = 0;
            if (!stream.ReadInt16(&v))
                return false;
            mValues[i] = v;
        }
        return true;
    }
    bool Write(cXKOStream& stream) override {
        const uint32_t count = GetCount();
        const uint16_t word = static_cast<uint16_t>((count & 0x7FFF) | (mFlag ? 0x8000 : 0));
        if (!QHWriteNameField(stream, mName) || !stream.WriteUInt16(word))
            return false;
        for (uint32_t i = 0; i < (count & 0x7FFF); ++i)
            if (!stream.WriteInt16(GetValue(static_cast<int32_t>(i))))
                return false;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHBehaviorConstants; }
    cIJBPersistResource* GetResourcePart() override { return this; }
    uint8_t GetFlag() override { return mFlag; }
    void SetFlag(uint8_t flag) override { mFlag = flag; }
    uint32_t GetCount() override { return static_cast<uint32_t>(mValues.size()); }
    bool HasValue(int32_t index) override { return mValues.count(index) != 0; }
    int16_t GetValue(int32_t index) override {
        auto it = mValues.find(index);
        return it == mValues.end() ? 0 : it->second;
    }
    void SetValue(int32_t index, int16_t value) override { mValues[index] = value; }
    bool GetName(cIJBString& out) override {
        out.CopyString(mName);
        return true;
    }
    void SetName(const cIJBString& name) override { mName.CopyString(name); }

private:
    uint8_t mFlag = 0;
    std::map<int32_t, int16_t> mValues;
    cXKString mName;
};

// ---------------------------------------------------------------- OBJf

class cQHFunctionEntry final : public cJBUnknownImplOf<cIQHFunctionEntry> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFunctionEntry*>(this), iid, out,
                                 {1, kJBIID_cIQHFunctionEntry, kJBIID_cIJBStreamable});
    }
    bool Write(cXKOStream& stream) override { return stream.WriteInt16(mGuard) && stream.WriteInt16(mAction); }
    bool Read(cXKIStream& stream) override { return stream.ReadInt16(&mGuard) && stream.ReadInt16(&mAction); }
    uint32_t GetClassId() override { return 0; }
    int16_t GetActionTree() override { return mAction; }
    void SetActionTree(int16_t tree) override { mAction = tree; }
    int16_t GetGuardTree() override { return mGuard; }
    void SetGuardTree(int16_t tree) override { mGuard = tree; }
    void CopyFrom(cIQHFunctionEntry* other) override {
        if (other) {
            mAction = other->GetActionTree();
            mGuard = other->GetGuardTree();
        }
    }
    void Destroy() override { delete this; }

private:
    int16_t mAction = 0;
    int16_t mGuard = 0;
};

class cQHObjectFunctionTable final : public cQHKeyedResource<cIQHObjectFunctionTable> {
public:
    cQHObjectFunctionTable() : cQHKeyedResource(kQHTypeOBJf) { mEntries.reserve(32); }
    ~cQHObjectFunctionTable() override { Resize(0); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHObjectFunctionTable || iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Read(cXKIStream& stream) override {
        uint32_t reserved = 0;
        int32_t count = 0;
        if (!QHSkipNameField(stream) || !stream.ReadUInt32(&reserved) || !stream.ReadUInt32(&reserved) ||
            !stream.ReadUInt32(&reserved) || !stream.ReadInt32(&count))
            return false;
        // Entries are appended as they are read: the stored count never
        // sizes the list.
        for (int32_t i = 0; i < count; ++i) {
            cQHFunctionEntry entry;
            entry.AddRef();  // lives on the stack: never released to zero
            if (!entry.Read(stream))
                return false;
            EntryAt(static_cast<int32_t>(mEntries.size()))->CopyFrom(&entry);
        }
        return true;
    }
    bool Write(cXKOStream& stream) override {
        if (!QHWriteEmptyNameField(stream) || !stream.WriteUInt32(0) || !stream.WriteUInt32(0) ||
            !stream.WriteUInt32(kQHTypeOBJf) || !stream.WriteInt32(static_cast<int32_t>(mEntries.size())))
            return false;
        for (cQHFunctionEntry* entry : mEntries)
            if (!entry->Write(stream))
                return false;
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHObjectFunctionTable; }
    void Reserved6(JBWord) override {}
    uint32_t GetCount() override { return static_cast<uint32_t>(mEntries.size()); }
    int16_t GetActionTree(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mEntries.size() ? mEntries[index]->GetActionTree() : 0;
    }
    int16_t GetGuardTree(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mEntries.size() ? mEntries[index]->GetGuardTree() : 0;
    }
    void CopyFrom(cIQHObjectFunctionTable* other) override {
        if (!other || other == this)
            return;
        const uint32_t count = other->GetCount();
        Resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            mEntries[i]->SetActionTree(other->GetActionTree(static_cast<int32_t>(i)));
            mEntries[i]->SetGuardTree(other->GetGuardTree(static_cast<int32_t>(i)));
        }
    }
    cIQHFunctionEntry* EntryAt(int32_t index) override {
        if (index < 0)
            return nullptr;
        if (static_cast<std::size_t>(index) >= mEntries.size())
            Resize(static_cast<std::size_t>(index) + 1);
        return mEntries[index];
    }

private:
    void Resize(std::size_t count) {
        while (mEntries.size() > count) {
            mEntries.back()->Release();
            mEntries.pop_back();
        }
        while (mEntries.size() < count) {
            cQHFunctionEntry* entry = new cQHFunctionEntry;
            entry->AddRef();
            mEntries.push_back(entry);
        }
    }

    std::vector<cQHFunctionEntry*> mEntries;
};

// ---------------------------------------------------------------- TATT

class cQHAttributeArray final : public cJBUnknownImplOf<cIQHAttributeArray> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHAttributeArray*>(this), iid, out, {1, kJBIID_cIQHAttributeArray});
    }
    bool Init(uint32_t id, uint32_t size) override {
        mId = id;
        mValues.assign(size, 0);
        return true;
    }
    uint32_t GetSize() override { return static_cast<uint32_t>(mValues.size()); }
    int16_t Get(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mValues.size() ? mValues[index] : 0;
    }
    uint32_t GetId() override { return mId; }
    int16_t* GetValues() override { return mValues.data(); }
    void Set(int32_t index, int16_t value) override {
        if (index >= 0 && static_cast<std::size_t>(index) < mValues.size())
            mValues[index] = value;
    }
    void SetId(uint32_t id) override { mId = id; }
    void ClearValues() override { mValues.assign(mValues.size(), 0); }

private:
    uint32_t mId = 0;
    std::vector<int16_t> mValues;
};

class cQHAttributeArrayTable final : public cQHKeyedResource<cIQHAttributeArrayTable> {
public:
    cQHAttributeArrayTable() : cQHKeyedResource(kQHTypeTATT) {}
    ~cQHAttributeArrayTable() override { Clear(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == 1 || iid == kJBIID_cIQHAttributeArrayTable || iid == kJBIID_cIQHAttributeArrayTableB ||
            iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Read(cXKIStream& stream) override {
        uint32_t type = 0, reserved = 0;
        int32_t version = 0;
        if (!QHSkipNameField(stream) || !stream.ReadUInt32(&type) || !stream.ReadInt32(&version) ||
            !stream.ReadUInt32(&reserved))
            return false;
        cQHVersionScope scope(stream, version);
        uint32_t count = 0;
        if (!stream.ReadUInt32(&count))
            return false;
        int16_t scratch[128];
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id = 0;
            uint32_t n = 0;
            if (!stream.ReadInt32(&id))
                return false;
            cIQHAttributeArray* array = GetArray(id);
            if (!stream.ReadUInt32(&n))
                return false;
            const uint32_t room = array ? array->GetSize() : 128;
            if (n > room)
                return false;
            int16_t* values = array ? array->GetValues() : scratch;
            for (uint32_t k = 0; k < n; ++k)
                if (!stream.ReadInt16(&values[k]))
                    return false;
            for (uint32_t k = n; k < room; ++k)
                values[k] = 0;
        }
        return true;
    }
    bool Write(cXKOStream& stream) override {
        if (!QHWriteEmptyNameField(stream))
            return false;
        cQHVersionScope scope(stream, kQHTableRecordVersion);
        if (!stream.WriteUInt32(kQHTypeTATT) || !stream.WriteInt32(kQHTableRecordVersion) ||
            !stream.WriteUInt32(0) || !stream.WriteUInt32(static_cast<uint32_t>(mArrays.size())))
            return false;
        for (auto& [id, array] : mArrays) {
            const uint32_t size = array->GetSize();
            if (!stream.WriteInt32(id) || !stream.WriteUInt32(size))
                return false;
            for (uint32_t k = 0; k < size; ++k)
                if (!stream.WriteInt16(array->Get(static_cast<int32_t>(k))))
                    return false;
        }
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHAttributeArrayTable; }
    cIJBPersistResource* GetResourcePart() override { return this; }
    cIQHAttributeArray* GetArray(int32_t id) override {
        auto it = mArrays.find(id);
        return it == mArrays.end() ? nullptr : it->second;
    }
    void AddArray(cIQHAttributeArray* array) override {
        if (!array)
            return;
        array->AddRef();
        cIQHAttributeArray*& slot = mArrays[static_cast<int32_t>(array->GetId())];
        if (slot)
            slot->Release();
        slot = array;
    }
    void MergeFrom(cIJBUnknown* other) override {
        cIQHAttributeArrayTable* table = nullptr;
        if (!other || !other->QueryInterface(kJBIID_cIQHAttributeArrayTable, reinterpret_cast<void**>(&table)))
            return;
        auto* same = dynamic_cast<cQHAttributeArrayTable*>(table);
        if (same && same != this)
            for (auto& [id, array] : same->mArrays)
                AddArray(array);
        table->Release();
    }
    bool SaveToDatabase() override {
        return QHWriteRecord(mKey, *this);
    }
    void Clear() override {
        for (auto& [id, array] : mArrays)
            array->Release();
        mArrays.clear();
    }
    void Destroy() override { delete this; }

private:
    std::map<int32_t, cIQHAttributeArray*> mArrays;
};

}  // namespace

cIJBUnknown* QHCreateBehaviorConstants() {
    return static_cast<cIQHBehaviorConstants*>(new cQHBehaviorConstants);
}
cIJBUnknown* QHCreateObjectFunctionTable() {
    return static_cast<cIQHObjectFunctionTable*>(new cQHObjectFunctionTable);
}
cIJBUnknown* QHCreateAttributeArrayTable() {
    return static_cast<cIQHAttributeArrayTable*>(new cQHAttributeArrayTable);
}
cIJBUnknown* QHCreateAttributeArray() {
    return static_cast<cIQHAttributeArray*>(new cQHAttributeArray);
}
