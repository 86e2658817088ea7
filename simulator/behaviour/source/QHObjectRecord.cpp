// The object record: what an object writes into its lot's saved object
// section and reads back, in every layout since the first, and the parts of
// the object that save themselves inside it (its temporary token, its
// relationship store, its string list). A saved lot is outside input:
// stored counts never size storage, every read is checked and the reader
// stops at the first that fails.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHNeighbourHelpers.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr int32_t kDeadMarker = static_cast<int32_t>(0xDEADBEEF);
constexpr int16_t kSlotMarker = -101;
constexpr int16_t kOldSlotMarker = -100;
constexpr float kFixedOne = 65536.0f;
// Old records hold sixteenths of a tile.
constexpr int32_t kOldFixedScale = 4096;
constexpr uint32_t kQHCLSID_cQHRelationshipStoreClass = 0xCC364C2A;

// How many object data words a record of version v holds (from 11 on).
int32_t StoredDataWords(int32_t v) {
    struct Step {
        int32_t from;
        int32_t words;
    };
    static constexpr Step kSteps[] = {{192, 108}, {191, 104}, {188, 103}, {187, 102}, {182, 101}, {179, 99},
                                      {178, 98},  {163, 88},  {153, 87},  {152, 86},  {148, 85},  {145, 84},
                                      {137, 83},  {134, 80},  {126, 79},  {125, 78}};
    for (const Step& s : kSteps)
        if (v >= s.from)
            return s.words;
    return 72;
}


template <class T>
void Drop(T*& held) {
    T* old = held;
    held = nullptr;
    if (old)
        old->Release();
}

// The object folder's link writer and reader for the frames' tree sources.
cIQHObjectDefinitionBinder* DefinitionBinder() {
    cIJBUnknown* registry = QHGetDefinitionRegistry();
    cJBRefPtr<cIQHObjectFolder> folder;
    if (!registry || !registry->QueryInterface(kJBIID_cIQHObjectFolder, folder.ReceiveInto()) || !folder)
        return nullptr;
    return folder->GetBinder();
}

bool ReadWords(cXKIStream& s, int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!s.ReadInt16(&out[i]))
            return false;
    return true;
}

bool SkipWords(cXKIStream& s, int32_t count) {
    int16_t ignored = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!s.ReadInt16(&ignored))
            return false;
    return true;
}

bool WriteWords(cXKOStream& s, const int16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (!s.WriteInt16(words[i]))
            return false;
    return true;
}

// A stored list of words read into storage that grows only as words arrive.
bool ReadWordList(cXKIStream& s, int32_t count, std::vector<int16_t>& out) {
    out.clear();
    for (int32_t i = 0; i < count; ++i) {
        int16_t w = 0;
        if (!s.ReadInt16(&w))
            return false;
        out.push_back(w);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- parts

void cQHObjectInstance::CreateRecordParts() {
    mSceneBinding = JBNewThroughCOM<cIQHRelationshipStore>(kQHCLSID_cQHRelationshipStoreClass,
                                                         kJBIID_cIQHRelationshipStore);
    if (mRecord)
        mRecord->AddUse();
    mStringList = JBNewThroughCOM<cIQHStringTable>(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable);
    mToken = JBNewThroughCOM<cIQHInventoryToken>(kQHCLSID_cQHInventoryToken, kJBIID_cIQHInventoryToken);
}

void cQHObjectInstance::ReleaseRecordParts() {
    // The catalog counts live instances only while it is there to ask.
    if (mRecord && QHGetDefinitionRegistry())
        mRecord->ReleaseUse();
    for (cIQHContainmentSlot*& slot : mContainerSlots)
        Drop(slot);
    mContainerSlots.clear();
    Drop(mSceneBinding);
    Drop(mToken);
    Drop(mStringList);
    ReleaseMaterialOverrides();
}

int32_t cQHObjectInstance::GetSlotCount() {
    return static_cast<int32_t>(mContainerSlots.size());
}

cIJBUnknown* cQHObjectInstance::GetSlotEntry(int32_t slot) {
    return slot >= 0 && static_cast<std::size_t>(slot) < mContainerSlots.size()
               ? mContainerSlots[static_cast<std::size_t>(slot)]
               : nullptr;
}

void cQHObjectInstance::RemapSlotIds(cQHIdMap& idMap) {
    for (cIQHContainmentSlot* slot : mContainerSlots)
        if (slot && slot->GetHeldWord() != 0)
            slot->SetHeldWord(idMap.Map(slot->GetHeldWord()));
}

cIJBUnknown* cQHObjectInstance::GetStringList() {
    return mStringList;
}

cIJBUnknown* cQHObjectInstance::GetSceneBinding() {
    return mSceneBinding;
}

cIJBUnknown* cQHObjectInstance::GetSceneBinding2() {
    return mSceneBinding;
}

cIQHSceneObject* cQHObjectInstance::SceneObject() {
    cJBRefPtr<cIQHSceneObject> scene;
    if (!QueryComponent(kQHCLSID_cQHSceneObject, kJBIID_cIQHSceneObject, scene.ReceiveInto()) || !scene)
        return nullptr;
    // The component list holds it while it is attached.
    return scene.Get();
}

// ---------------------------------------------------------------- save

bool cQHObjectInstance::Save(cXKOStream& s) {
    if (!mToken || !mSceneBinding)
        return false;
    bool ok = s.WriteFloat(0.0f) && s.WriteFloat(0.0f) && s.WriteFloat(0.0f) && s.WriteFloat(0.0f) &&
              s.WriteFloat(static_cast<float>(mLocation[1]) / kFixedOne) &&
              s.WriteFloat(static_cast<float>(mLocation[0]) / kFixedOne) && s.WriteInt32(mLevel) &&
              s.WriteInt16(1) && s.WriteFloat(mPositionValue) && s.WriteInt32(mCustomValue) &&
              s.WriteInt16(mLinkedObjectId);
    ok = ok && s.WriteInt16(static_cast<int16_t>(mAttributes.size())) &&
         WriteWords(s, mAttributes.data(), mAttributes.size()) &&
         s.WriteInt16(static_cast<int16_t>(mSemiAttributes.size())) &&
         WriteWords(s, mSemiAttributes.data(), mSemiAttributes.size()) &&
         WriteWords(s, mTemps, kQHObjectTempCount) && WriteWords(s, mData, kQHObjectDataCount) &&
         WriteWords(s, mExtraWords, kQHObjectExtraWordCount) && mToken->Write(s);
    ok = ok && s.WriteInt16(static_cast<int16_t>(mArrays.size()));
    for (auto it = mArrays.begin(); ok && it != mArrays.end(); ++it)
        ok = s.WriteInt16(static_cast<int16_t>(it->size())) && WriteWords(s, it->data(), it->size());
    ok = ok && s.WriteInt16(static_cast<int16_t>(mArrayCursors.size())) &&
         WriteWords(s, mArrayCursors.data(), mArrayCursors.size()) && s.WriteInt32(mOwnerValue);

    const int32_t strings = mStringList ? mStringList->GetCount(0) : 0;
    ok = ok && s.WriteInt16(static_cast<int16_t>(strings));
    for (int32_t i = 1; ok && i <= strings; ++i) {
        cXKString text;
        mStringList->GetString(text, i, 0);
        ok = QHWriteStreamText(s, text);
    }
    ok = ok && s.WriteUInt16(mStateFlags2) && GetFrameList()->SaveFrames(s, DefinitionBinder()) &&
         mSceneBinding->Save(s, mObjectId);

    ok = ok && s.WriteInt16(kSlotMarker) && s.WriteInt16(static_cast<int16_t>(mContainerSlots.size()));
    for (auto it = mContainerSlots.begin(); ok && it != mContainerSlots.end(); ++it)
        ok = s.WriteInt16(*it ? (*it)->GetHeldWord() : static_cast<int16_t>(0));

    cJBRefPtr<cIQHObjectEffects> effects;
    if (cIQHSceneObject* scene = SceneObject())
        scene->GetSceneExtension(kJBIID_cIQHObjectEffects, effects.ReceiveInto(), 0);
    ok = ok && s.WriteInt16(effects ? 1 : 0) && (!effects || effects->SaveBlock(s));

    ok = ok && SaveMaterialOverrides(s);
    return ok && SaveAlarms(s);
}

// ---------------------------------------------------------------- load

bool cQHObjectInstance::Load(cXKIStream& s) {
    if (!mToken || !mSceneBinding)
        return false;
    const int32_t v = QHGetStreamVersion(s, kQHCurrentObjectVersion);

    // 1. The header.
    if (v > 102) {
        float header[6] = {};
        for (float& f : header)
            if (!s.ReadFloat(&f))
                return false;
        mLocation[1] = FloatToInt32Saturated(header[4] * kFixedOne);
        mLocation[0] = FloatToInt32Saturated(header[5] * kFixedOne);
    } else {
        int32_t header[6] = {};
        for (int32_t& w : header)
            if (!s.ReadInt32(&w))
                return false;
        mLocation[1] = static_cast<int32_t>(static_cast<int64_t>(header[4]) * kOldFixedScale);
        mLocation[0] = static_cast<int32_t>(static_cast<int64_t>(header[5]) * kOldFixedScale);
    }
    if (v > 24) {
        int32_t level = 0;
        if (!s.ReadInt32(&level))
            return false;
        if (level != kDeadMarker)
            SetLevel(static_cast<int16_t>(level));
    }
    int16_t word = 0;
    if (v < 47) {
        if (!s.ReadInt16(&word))
            return false;
        mObjectId = word;
        mData[kQHDataOwnId] = word;
    }
    if (!s.ReadInt16(&word))
        return false;
    if (v == 55) {
        int32_t flags = 0;
        if (!s.ReadInt32(&flags))
            return false;
        if (flags != kDeadMarker)
            mStateFlags = static_cast<uint32_t>(flags);
        mPositionValue = 0.0f;
    } else if (v < 105) {
        mPositionValue = 0.0f;
    } else if (!s.ReadFloat(&mPositionValue)) {
        return false;
    }
    mCustomValue = -1;
    if (v >= 116 && !s.ReadInt32(&mCustomValue))
        return false;
    mLinkedObjectId = 0;
    if (v >= 134 && !s.ReadInt16(&mLinkedObjectId))
        return false;

    // 2. The attributes and what follows them.
    const auto firstAttributes = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (!s.ReadInt16(&word))
                return false;
            if (static_cast<std::size_t>(i) < mAttributes.size())
                mAttributes[static_cast<std::size_t>(i)] = word;
        }
        return true;
    };
    if (v == 0) {
        if (!firstAttributes(8) || !ReadWords(s, mTemps, kQHObjectTempCount) || !SkipWords(s, 24) ||
            !ReadWords(s, mData, 32))
            return false;
    } else if (v <= 10) {
        if (!firstAttributes(8) || !ReadWords(s, mTemps, kQHObjectTempCount) || !ReadWords(s, mData, 36))
            return false;
    } else {
        if (v < 24) {
            if (!firstAttributes(8))
                return false;
        } else {
            int16_t n = 0;
            if (!s.ReadInt16(&n))
                return false;
            if (n >= 0) {
                std::vector<int16_t> words;
                if (!ReadWordList(s, n, words))
                    return false;
                mAttributes = std::move(words);
            }
            if (v >= 122) {
                int16_t m = 0;
                if (!s.ReadInt16(&m))
                    return false;
                std::vector<int16_t> words;
                if (!ReadWordList(s, m, words))
                    return false;
                if (words.size() > mSemiAttributes.size()) {
                    mSemiAttributes = std::move(words);
                    mData[79] = static_cast<int16_t>(mSemiAttributes.size());
                } else {
                    std::copy(words.begin(), words.end(), mSemiAttributes.begin());
                    std::fill(mSemiAttributes.begin() + static_cast<std::ptrdiff_t>(words.size()),
                              mSemiAttributes.end(), static_cast<int16_t>(0));
                }
            }
        }
        // 3. Temps and the object data words the version holds.
        const int32_t n = StoredDataWords(v);
        if (!ReadWords(s, mTemps, kQHObjectTempCount) || !ReadWords(s, mData, n))
            return false;
        std::fill(mData + n, mData + kQHObjectDataCount, static_cast<int16_t>(0));
        if (v < 125) {
            mData[71] = 0;
            for (int i = 72; i <= 75; ++i)
                mData[i] = 255;
        }
        // 4. The extra words and the token.
        if (v >= 102 && (!ReadWords(s, mExtraWords, kQHObjectExtraWordCount) || !mToken->Read(s)))
            return false;
        if (v < 177)
            mData[57] = 255;
    }

    // 5. Object arrays and their cursors.
    if (v >= 113) {
        int16_t rows = 0;
        if (!s.ReadInt16(&rows))
            return false;
        for (int32_t r = 0; r < rows; ++r) {
            int16_t length = 0;
            if (!s.ReadInt16(&length))
                return false;
            std::vector<int16_t> words;
            if (!ReadWordList(s, length, words))
                return false;
            if (static_cast<std::size_t>(r) < mArrays.size()) {
                if (words.capacity() < 16)
                    words.reserve(16);
                mArrays[static_cast<std::size_t>(r)] = std::move(words);
            }
        }
        int16_t cursors = 0;
        if (!s.ReadInt16(&cursors))
            return false;
        for (int32_t k = 0; k < cursors; ++k) {
            if (!s.ReadInt16(&word))
                return false;
            if (static_cast<std::size_t>(k) < mArrayCursors.size())
                mArrayCursors[static_cast<std::size_t>(k)] = word;
        }
    }
    // 6. The owner value.
    int32_t ignored32 = 0;
    if (v >= 142 && v < 144 && !s.ReadInt32(&ignored32))
        return false;
    if (v >= 143 && !s.ReadInt32(&mOwnerValue))
        return false;
    // 7. The string list, one string at a time.
    if (v >= 129) {
        int16_t count = 0;
        if (!s.ReadInt16(&count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            cXKString text;
            if (!QHReadStreamText(s, text))
                return false;
            if (mStringList)
                mStringList->SetString(text, i + 1, 0);
        }
    }
    // 8. The second state flags.
    uint16_t flags2 = 0;
    if (!s.ReadUInt16(&flags2))
        return false;
    mStateFlags2 = v >= 171 ? flags2 : static_cast<uint16_t>(0);
    // 9. The behaviour stack.
    if (!GetFrameList()->LoadFrames(s, DefinitionBinder(), mObjectId))
        return false;
    // 10. The relationship store.
    if (v >= 5) {
        bool loaded = false;
        if (v == 5 || v == 6) {
            cQHVersionScope scope(s, 0);
            loaded = mSceneBinding->Load(s, mObjectId);
        } else {
            loaded = mSceneBinding->Load(s, mObjectId);
        }
        if (!loaded)
            return false;
    }
    // 11. Words older records did not hold.
    if (v < 13)
        mData[9] = mData[10] = 0;
    if (v < 34)
        mData[16] = mData[17] = 0;
    // 12. Container slots.
    if (v >= 5 && !LoadContainerSlots(s))
        return false;
    // 13.
    if (v < 52) {
        mData[67] = static_cast<int16_t>(mContainerSlots.size());
        mData[55] = static_cast<int16_t>(mTargetingSlots.size());
    }
    // 14. A list older records kept and nothing reads.
    if (v >= 27 && v < 104) {
        int16_t n = 0;
        if (!s.ReadInt16(&n) || !SkipWords(s, n))
            return false;
    }
    // 15. The effects state.
    if (v >= 147) {
        int16_t flag = 0;
        if (!s.ReadInt16(&flag))
            return false;
        if (flag != 0 && !LoadEffects(s))
            return false;
    } else if (v >= 101) {
        uint32_t ignored = 0;
        int32_t n = 0;
        if (!s.ReadUInt32(&ignored) || !s.ReadInt32(&n))
            return false;
        for (int32_t i = 0; i < n; ++i) {
            // Without the class the record's length is unknown: the rest
            // cannot be read.
            cJBRefPtr<cIQHSlotLegacyRecord> legacy = cJBRefPtr<cIQHSlotLegacyRecord>::Adopt(
                JBNewThroughCOM<cIQHSlotLegacyRecord>(kQHCLSID_cQHSlotLegacyRecord, kJBIID_cIQHSlotLegacyRecord));
            if (!legacy || !legacy->Read(s))
                return false;
        }
    }
    // 16. Material overrides; 17. alarms.
    if (v >= 149 && !LoadMaterialOverrides(s))
        return false;
    if (v >= 150 && !LoadAlarms(s))
        return false;
    // 18, 19. The trailer of the catalog's special record and the stored
    // interaction-table override.
    return LoadRecordTrailer(s, v);
}

bool cQHObjectInstance::LoadContainerSlots(cXKIStream& s) {
    int16_t a = 0;
    if (!s.ReadInt16(&a))
        return false;
    std::vector<int16_t> held;
    if (a < 0) {
        int16_t ignored = 0;
        if (a == kOldSlotMarker && !s.ReadInt16(&ignored))
            return false;
        int16_t n = 0;
        if (!s.ReadInt16(&n) || !ReadWordList(s, n, held))
            return false;
    } else {
        int16_t pair[2] = {};
        if (a > 0 && !ReadWords(s, pair, 2))
            return false;
        if (a >= 2) {
            for (int32_t i = 0; i < a - 1; ++i) {
                if (!ReadWords(s, pair, 2))
                    return false;
                held.push_back(pair[1]);
            }
        }
    }
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (i >= mContainerSlots.size()) {
            cIQHContainmentSlot* slot =
                JBNewThroughCOM<cIQHContainmentSlot>(kQHCLSID_cQHContainmentSlot, kJBIID_cIQHContainmentSlot);
            if (!slot)
                break;
            mContainerSlots.push_back(slot);
        }
        mContainerSlots[i]->SetHeldWord(held[i]);
    }
    return true;
}

bool cQHObjectInstance::LoadEffects(cXKIStream& s) {
    if (cIQHSceneObject* scene = SceneObject())
        if (cIQHObjectEffects* effects = scene->GetOrAddObjectEffectsExtension())
            return effects->LoadBlock(s);
    // No scene: the block is read into an extension of its own and dropped.
    cJBRefPtr<cIQHObjectEffects> effects = cJBRefPtr<cIQHObjectEffects>::Adopt(
        JBNewThroughCOM<cIQHObjectEffects>(kQHCLSID_cQHObjectEffects, kJBIID_cIQHObjectEffects));
    return effects && effects->LoadBlock(s);
}

// ---------------------------------------------------------------- with scene

bool cQHObjectInstance::SaveWithScene(cXKOStream& s, bool withScene) {
    if (!Save(s))
        return false;
    cJBRefPtr<cIJBStreamable> tables;
    if (cIJBUnknown* data = GetObjectDataTables())
        data->QueryInterface(kJBIID_cIJBStreamable, tables.ReceiveInto());
    if (!tables || !tables->Write(s))
        return false;
    if (withScene)
        if (cIQHSceneObject* scene = SceneObject())
            return scene->SaveBlock(s);
    return true;
}

bool cQHObjectInstance::LoadWithScene(cXKIStream& s, cQHIdMap* idMap, bool withScene, int32_t version) {
    const int16_t given = mObjectId;
    const bool loaded = Load(s);
    if (idMap)
        idMap->Set(mData[kQHDataOwnId], given);
    if (!loaded)
        return false;
    if (version >= 4) {
        cJBRefPtr<cIJBStreamable> tables;
        cIJBUnknown* data = GetObjectDataTables();
        if (!data || !data->QueryInterface(kJBIID_cIJBStreamable, tables.ReceiveInto()) || !tables ||
            !tables->Read(s))
            return false;
        cJBRefPtr<cIQHDataTables> flags;
        if (data->QueryInterface(kJBIID_cIQHDataTables, flags.ReceiveInto()) && flags)
            flags->SetModified(false);
    }
    if (withScene)
        if (cIQHSceneObject* scene = SceneObject())
            return scene->LoadBlock(s, version);
    return true;
}
