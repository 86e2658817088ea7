#include "simulator/sim/h/QHObjectDefinition.h"

#include <algorithm>
#include <cstring>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kNameBytes = 64;
// The 32-bit fields and the first of the two 16-bit fields each overlays
// (low word first).
constexpr int32_t kFirstWide = 201;
constexpr int32_t kLastWide = 210;
constexpr int32_t kWideLow[] = {0, 14, 70, 72, 92, 21, 23, 29, 52, 64};
// The field block starts after the version (fields 0 and 1).
constexpr int32_t kFirstStored = 2;
constexpr int32_t kOldLastStored = 79;  // the 136 layout stops here
constexpr int32_t kOldVersion = 136;
constexpr int32_t kVersionField = 201;
constexpr int32_t kOldRecordField = 210;
constexpr int32_t kMultiTileGroup = 10;
constexpr int32_t kTilePosition = 11;
constexpr int32_t kFlags91 = 91;

bool IsWide(int32_t index) { return index >= kFirstWide && index <= kLastWide; }
bool IsShort(int32_t index) { return index >= 0 && index < kQHObjectDefinitionFieldCount; }

class cQHObjectDefinition final : public cJBPersistResource, public cIQHObjectDefinition, public cIJBStreamable {
public:
    cQHObjectDefinition() { mKey.type = kQHCLSID_cQHObjectDefinition; }

    bool QueryInterface(uint32_t iid, void** out) override {
        // Id 1 is the definition data, ahead of the resource part's answer.
        return JBAnswerInterface(static_cast<cIQHObjectDefinition*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHObjectDefinition}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    uint32_t GetRefCount() override { return cJBPersistResource::GetRefCount(); }

    int32_t GetFieldValue(int32_t index) override {
        if (IsShort(index))
            return mFields[index];
        if (IsWide(index)) {
            const int32_t low = kWideLow[index - kFirstWide];
            return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(mFields[low])) |
                                        static_cast<uint32_t>(static_cast<uint16_t>(mFields[low + 1])) << 16);
        }
        return -1;
    }
    bool GetField(int32_t index, int32_t& out) override {
        out = GetFieldValue(index);
        return IsShort(index) || IsWide(index);
    }
    int32_t GetShortFieldValue(int32_t index) override { return IsWide(index) ? 0xFFFF : GetFieldValue(index); }
    bool SetField(int32_t index, int32_t value) override {
        if (IsShort(index)) {
            mFields[index] = static_cast<int16_t>(value);
            return true;
        }
        if (!IsWide(index))
            return false;
        const int32_t low = kWideLow[index - kFirstWide];
        mFields[low] = static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFF);
        mFields[low + 1] = static_cast<int16_t>(static_cast<uint32_t>(value) >> 16);
        return true;
    }
    int16_t* GetFieldAddress(int32_t index) override {
        if (IsWide(index))
            return &mFields[kWideLow[index - kFirstWide]];
        if (!IsShort(index))
            return nullptr;
        // The high word of a pair answers with the pair.
        for (int32_t low : kWideLow)
            if (index == low + 1)
                return &mFields[low];
        return &mFields[index];
    }
    bool IsSingleTile() override { return mFields[kMultiTileGroup] == 0; }
    bool IsMultiTileMaster() override { return mFields[kMultiTileGroup] != 0 && mFields[kTilePosition] == -1; }
    void GetGroupAndPart(int32_t& group, int32_t& part) override {
        const int32_t position = mFields[kTilePosition];
        group = position >> 8;
        part = position & 0xFF;
    }
    int32_t ComposeGroupAndPart(int32_t group, int32_t part) override {
        return static_cast<int32_t>(static_cast<uint32_t>(group) << 8) | (part & 0xFF);
    }
    bool GetFlag91Bit0() override { return (mFields[kFlags91] & 1) != 0; }
    bool GetFlag91Bit1() override { return (mFields[kFlags91] & 2) != 0; }
    bool GetName(cIJBString& out) override {
        out.AssignString(mName);
        return true;
    }
    void SetName(const cIJBString& name) override { mName.AssignString(name); }

    bool Write(cXKOStream& stream) override {
        char field[kNameBytes] = {};
        std::memcpy(field, mName.Data(), std::min<uint32_t>(mName.Length(), kNameBytes));
        bool ok = stream.Write(field, kNameBytes) && stream.WriteInt32(kQHObjectDefinitionVersion);
        for (int32_t i = kFirstStored; ok && i < kQHObjectDefinitionFieldCount; ++i)
            ok = stream.WriteInt16(mFields[i]);
        // The name once more, whole, as a length and its bytes; readers skip it.
        return ok && QHWriteCountedText(stream, mName);
    }

    bool Read(cXKIStream& stream) override {
        // Read into a copy: a record that breaks off leaves the definition as
        // it was.
        cXKString name;
        int32_t version = 0;
        if (!QHReadNameField(stream, name) || !stream.ReadInt32(&version))
            return false;
        int16_t fields[kQHObjectDefinitionFieldCount];
        std::memcpy(fields, mFields, sizeof fields);
        int32_t last = -1;
        if (version == kOldVersion) {
            std::fill(fields + kFirstStored, fields + kQHObjectDefinitionFieldCount, int16_t{0});
            last = kOldLastStored;
        } else if (version > kOldVersion && version <= kQHObjectDefinitionVersion) {
            last = kQHObjectDefinitionFieldCount - 1;
        }
        // Any other version carries nothing more that this reader knows: the
        // fields keep their values and the read still succeeds.
        for (int32_t i = kFirstStored; i <= last; ++i)
            if (!stream.ReadInt16(&fields[i]))
                return false;
        std::memcpy(mFields, fields, sizeof fields);
        mName.AssignString(name);
        SetField(kVersionField, version);
        if (version < kQHObjectDefinitionVersion)
            SetField(kOldRecordField, 1);
        return true;
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHObjectDefinition; }

private:
    ~cQHObjectDefinition() override = default;

    int16_t mFields[kQHObjectDefinitionFieldCount] = {};
    cXKString mName;
};

}  // namespace

cIJBUnknown* QHCreateObjectDefinition() { return static_cast<cIQHObjectDefinition*>(new cQHObjectDefinition); }

bool QHNewObjectDefinition(uint32_t iid, void** out) {
    cJBRefPtr<cIJBUnknown> held(QHCreateObjectDefinition());
    return held->QueryInterface(iid, out);
}
