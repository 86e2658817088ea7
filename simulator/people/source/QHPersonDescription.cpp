#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kFormat = 112;
constexpr int32_t kDataVersion = 42;
constexpr int32_t kWords = kQHPersonDataWordCount;

// The number of data words a record of a data version stores.
int32_t WordsOfVersion(int32_t version) {
    static const int16_t kWordsFrom3[] = {80,  80,  80,  81,  83,  88,  89,  91,  92,  102, 104, 107, 111, 112,
                                          118, 119, 121, 122, 123, 124, 144, 157, 158, 161, 162, 163, 165, 166,
                                          167, 170, 178, 179, 180, 186, 189, 192, 193, 194, 195};
    if (version < 3)
        return 64;
    if (version >= kDataVersion)
        return kWords;
    return kWordsFrom3[version - 3];
}

class cQHPersonDescription final : public cIQHPersonDescription, public cJBHeapObject {
public:
    cQHPersonDescription() {
        mWords.fill(0);
        cJBRefPtr<cIJBUnknown> store(QHCreateRelationshipStore());
        if (!store->QueryInterface(kJBIID_cIQHRelationshipStore, mStore.ReceiveInto()))
            mStore.Reset();
        mResource.owner = this;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBPersistResource)
            return JBAnswerInterface(static_cast<cIJBPersistResource*>(&mResource), iid, out,
                                     {kJBIID_cIJBPersistResource});
        return JBAnswerInterface(static_cast<cIQHPersonDescription*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersonDescription, kJBIID_cIJBStreamable});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    bool Write(cXKOStream& s) override {
        mDataVersion = kDataVersion;
        bool ok = s.WriteUInt32(kFormat) && s.WriteInt32(kDataVersion) && s.WriteInt32(mDataVersion);
        for (int32_t i = 0; ok && i < kWords; ++i)
            ok = s.WriteInt16(mWords[static_cast<size_t>(i)]);
        ok = ok && s.WriteInt16(mPersonId) && s.WriteUInt32(mRecordId);
        ok = ok && (!mStore || mStore->Save(s, mPersonId));
        return ok && s.WriteUInt8(0);
    }

    bool Read(cXKIStream& s) override {
        uint32_t format = 0;
        if (!s.ReadUInt32(&format))
            return false;
        int32_t dataVersion = 0;
        if (format >= 30) {
            if (!s.ReadInt32(&dataVersion))
                return false;
            mDataVersion = dataVersion;
            if (dataVersion >= 2 && format < 111 && !SkipOldName(s, format))
                return false;
            if (dataVersion >= 1 && !ReadWords(s, dataVersion))
                return false;
        } else {
            mDataVersion = 0;
        }
        uint16_t id = 0;
        uint32_t recordId = 0;
        if (!s.ReadUInt16(&id) || !s.ReadUInt32(&recordId))
            return false;
        mPersonId = static_cast<int16_t>(id);
        mRecordId = recordId;
        mRecord.Reset();
        ResolveRecord();
        if (mStore && !mStore->Load(s, mPersonId))
            return false;
        uint8_t trailer = 0;
        return format <= 111 || s.ReadUInt8(&trailer);
    }
    uint32_t GetClassId() override { return kQHCLSID_cQHPersonDescription; }

    void Init(int16_t personId, cIQHPersonRecord* record) override {
        mPersonId = personId;
        mRecord = cJBRefPtr<cIQHPersonRecord>(record);
        mRecordId = record ? record->GetRecordId() : 0;
        mWords.fill(0);
    }
    void ReleaseLinks() override {
        mRecord.Reset();
        if (mStore)
            mStore->Clear(false);
        mStore.Reset();
        mTables.Reset();
    }
    int16_t GetId() override { return mPersonId; }
    int16_t GetPersonId() override { return mPersonId; }
    cIQHPersonRecord* GetPersonRecord() override {
        if (!mRecord && mRecordId != 0)
            ResolveRecord();
        return mRecord.Get();
    }
    void SetPersonRecord(cIQHPersonRecord* record) override { mRecord = cJBRefPtr<cIQHPersonRecord>(record); }
    cIQHRelationshipStore* GetRelationshipStore() override { return mStore.Get(); }
    void SetDataTables(cIQHDataTables* tables) override { mTables = cJBRefPtr<cIQHDataTables>(tables); }
    cIQHDataTables* GetDataTables(bool create) override {
        if (mTables || !create || mPersonId == 0 || mKey.group == 0)
            return mTables.Get();
        cJBResourceKey key{kJBCLSID_cQHDataTables, mKey.group, static_cast<uint32_t>(static_cast<uint16_t>(mPersonId)),
                           kQHCLSID_cQHPersonDescription};
        cJBRefPtr<cIQHDataTables> tables;
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system || !system->GetResource(key, kJBIID_cIQHDataTables, tables.ReceiveInto(), 0, 0) || !tables) {
            tables.Reset();
            cIJBCOM* com = GetCOM();
            if (com && com->GetClassObject(kJBCLSID_cQHDataTables, kJBIID_cIQHDataTables, tables.ReceiveInto()) &&
                tables)
                tables->SetModified(false);
            else
                tables.Reset();
        }
        mTables = tables;
        return mTables.Get();
    }
    uint32_t GetRecordId() override { return mRecordId; }
    int16_t GetData(int32_t index) override {
        return index >= 0 && index < kWords ? mWords[static_cast<size_t>(index)] : 0;
    }
    void SetData(int32_t index, int16_t value) override {
        if (index < 0 || index >= kWords || mWords[static_cast<size_t>(index)] == value)
            return;
        mWords[static_cast<size_t>(index)] = value;
        mChanged = true;
    }
    int16_t* GetDataWords(bool forReading) override {
        if (!forReading)
            mChanged = true;
        return mWords.data();
    }
    int32_t GetSpeciesMask() override {
        switch (Word(kQHPersonWordSpecies)) {
        case 1:
            return 2;
        case 2:
            return 4;
        default:
            return 1;
        }
    }
    bool IsGender0() override { return Word(kQHPersonWordGender) == 0; }
    bool IsGender1() override { return Word(kQHPersonWordGender) == 1; }
    bool IsStage0To1() override { return Stage(0, 0, 1); }
    bool IsStage2() override { return Stage(0, 2, 2); }
    bool IsStage3To15() override { return Stage(0, 3, 15); }
    bool IsStage16To18() override { return Stage(0, 16, 18); }
    bool IsFlaggedStage19To50() override { return Word(kQHPersonWordStageFlag) != 0 && Stage(0, 19, 50); }
    bool IsStage19To50() override { return Stage(0, 19, 50); }
    bool IsStageAbove50() override { return Stage(0, 51, INT16_MAX); }
    bool IsSpecies2Stage0To18() override { return Stage(2, 0, 18); }
    bool IsSpecies2StageAbove18() override { return Stage(2, 19, INT16_MAX); }
    bool IsSpecies1Stage0To18() override { return Stage(1, 0, 18); }
    bool IsSpecies1StageAbove18() override { return Stage(1, 19, INT16_MAX); }
    bool IsRecordKind17() override {
        cIQHPersonRecord* record = GetPersonRecord();
        cIQHPersonInnerRecord* inner = record ? record->GetInnerRecord() : nullptr;
        return inner && inner->GetValue(9) == 17;
    }
    bool IsRecordFlagged() override {
        cIQHPersonRecord* record = GetPersonRecord();
        cIQHPersonInnerRecord* inner = record ? record->GetInnerRecord() : nullptr;
        return inner && inner->IsFlagA();
    }
    bool GetSavedFlag() override { return mSaved; }
    void SetSavedFlag(bool value) override { mSaved = value; }
    bool IsChanged() override { return mChanged || (mStore && mStore->IsDirty()); }
    void SetChanged(bool value) override {
        mChanged = value;
        if (mStore)
            mStore->SetDirty(value);
    }
    bool GetFullName(cIJBString& out) override {
        cIQHPersonRecord* record = GetPersonRecord();
        if (!record) {
            out.SetCStr("");
            return false;
        }
        cXKString given, family, joined;
        record->GetGivenName(given);
        record->GetFamilyName(family);
        cIJBLocaleService* locales = GetLocale();
        cIJBLocale* locale = locales ? locales->GetLocaleObject(locales->GetLanguage()) : nullptr;
        if (locale) {
            locale->JoinNames(given, family, joined);
        } else if (given.Length() == 0) {
            joined.AssignString(family);
        } else {
            joined.AssignString(given);
            if (family.Length() != 0) {
                joined.AppendChars(" ", 1);
                joined.AppendString(family);
            }
        }
        out.AssignString(joined);
        return out.Length() != 0;
    }
    void* GetAuxiliary() override { return mAuxiliary; }
    void SetAuxiliary(void* pointer) override { mAuxiliary = pointer; }
    int32_t GetDataVersion() override { return mDataVersion; }
    // No character description sets exist yet: nothing to look values up in.
    int16_t QueryCharacterValue(int32_t, int32_t) override { return 0; }
    int32_t RatePair(cIQHPersonDescription* other, int32_t mode) override;
    bool GetRatioA(int32_t key, float* out) override { return Ratio(kQHRatioRecordA, key, out); }
    bool GetRatioB(int32_t key, float* out) override { return Ratio(kQHRatioRecordB, key, out); }
    cIJBPersistResource* GetResourceInterface() override { return &mResource; }

private:
    // The key part answers the resource interface; its count is the
    // description's.
    struct sResourcePart final : cIJBPersistResource {
        cQHPersonDescription* owner = nullptr;
        bool QueryInterface(uint32_t iid, void** out) override { return owner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return owner->AddRef(); }
        uint32_t Release() override { return owner->Release(); }
        void GetKey(cJBResourceKey& out) override { out = owner->mKey; }
        bool SetKey(const cJBResourceKey& key) override {
            if (!(key == owner->mKey))
                owner->mChanged = true;
            owner->mKey = key;
            return true;
        }
        uint32_t GetType() override { return owner->mKey.type; }
        uint32_t GetGroup() override { return owner->mKey.group; }
        uint32_t GetInstance() override { return owner->mKey.instance; }
        bool SetType(uint32_t type) override {
            owner->mKey.type = type;
            return true;
        }
        bool SetGroup(uint32_t group) override {
            owner->mKey.group = group;
            return true;
        }
        bool SetInstance(uint32_t instance) override {
            owner->mKey.instance = instance;
            return true;
        }
        uint32_t GetRefCount() override { return owner->mRefCount; }
    };

    ~cQHPersonDescription() = default;

    int16_t Word(int32_t index) const { return mWords[static_cast<size_t>(index)]; }
    bool Stage(int16_t species, int32_t low, int32_t high) const {
        const int32_t stage = Word(kQHPersonWordStage);
        return Word(kQHPersonWordSpecies) == species && stage >= low && stage <= high;
    }

    void ResolveRecord() {
        cIQHPersonList* list = QHGetPersonList();
        mRecord = cJBRefPtr<cIQHPersonRecord>(list && mRecordId != 0 ? list->FindByOwnerId(mRecordId) : nullptr);
    }

    // Layouts 30 to 110 kept a name and a number that are not used anymore.
    static bool SkipOldName(cXKIStream& s, uint32_t format) {
        cXKString name;
        if (format < 63) {
            cJBRefPtr<cIQHMemoryRecord> record;
            if (s.QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto()) && record) {
                if (!record->ReadPaddedString(name))
                    return false;
            } else if (!QHReadStreamText(s, name)) {
                return false;
            }
        } else if (!QHReadStreamText(s, name)) {
            return false;
        }
        uint32_t ignored = 0;
        return s.ReadUInt32(&ignored);
    }

    bool ReadWords(cXKIStream& s, int32_t dataVersion) {
        int32_t present = 0;
        if (!s.ReadInt32(&present))
            return false;
        mDataVersion = present;
        if (present == 0)
            return true;
        const int32_t n = WordsOfVersion(dataVersion);
        std::array<int16_t, kWords> words{};
        for (int32_t i = 0; i < n; ++i)
            if (!s.ReadInt16(&words[static_cast<size_t>(i)]))
                return false;
        if (dataVersion < 3) {
            int16_t dropped = 0;
            if (!s.ReadInt16(&dropped))
                return false;
        }
        mWords = words;
        return true;
    }

    bool Ratio(uint32_t type, int32_t key, float* out) {
        cIQHPersonRecords* records = QHGetPersonRecords();
        if (!records)
            return false;
        std::vector<cIQHPersonTypedRecord*> list;
        records->GetRecords(mPersonId, list);
        for (cIQHPersonTypedRecord* record : list) {
            if (!record || record->GetTypeCode() != type || record->GetValueCount() <= 1 || record->GetValue(0) != key)
                continue;
            const int16_t divisor = record->GetValue(1);
            if (divisor == 0)
                return false;
            if (out)
                *out = static_cast<float>(record->GetValue(2)) / static_cast<float>(divisor);
            return true;
        }
        return false;
    }

    uint32_t mRefCount = 0;
    sResourcePart mResource;
    int16_t mPersonId = 0;
    uint32_t mRecordId = 0;
    cJBRefPtr<cIQHPersonRecord> mRecord;
    cJBRefPtr<cIQHRelationshipStore> mStore;
    cJBRefPtr<cIQHDataTables> mTables;
    bool mSaved = true;
    bool mChanged = true;
    void* mAuxiliary = nullptr;
    int32_t mDataVersion = kDataVersion;
    std::array<int16_t, kWords> mWords;
    cJBResourceKey mKey;
};

// Value i of self's array for the other person, as a 16-bit number.
int16_t RelValue(cIQHPersonDescription* self, cIQHPersonDescription* other, int32_t i) {
    cIQHRelationshipStore* store = self->GetRelationshipStore();
    return store ? static_cast<int16_t>(store->GetArrayValue(other->GetId(), i)) : 0;
}

int32_t cQHPersonDescription::RatePair(cIQHPersonDescription* other, int32_t mode) {
    if (!other || (RelValue(this, other, 1) & 0x8000) == 0)
        return 0;
    cIQHPersonRecord* record = GetPersonRecord();
    cIQHPersonTuningProvider* provider = record ? record->GetTuningProvider() : nullptr;
    if (!provider)
        return 0;
    const int32_t mine = RelValue(this, other, 8), theirs = RelValue(other, this, 8);
    int32_t r = (mine + theirs) / 2;
    std::vector<int16_t> t;
    const bool found = provider->GetTuningTable(kQHPersonTuningTable, kQHPersonTuningKind, t) && t.size() > 45;
    auto at = [&t](size_t i) { return static_cast<int32_t>(t[i]); };
    if (found && (mine < at(3) || theirs < at(3)))
        r -= at(45);
    if (mode == 0)
        return r;
    if (mode != 1 || !found)
        return 0;
    int32_t c = 7;
    if (r <= at(5))
        c = 1;
    else if (r <= at(4))
        c = 2;
    else if (r <= at(3))
        c = 3;
    else if (r < at(0))
        c = 4;
    else if (r < at(1))
        c = 5;
    else if (r < at(2))
        c = 6;
    if (RelValue(this, other, 3) != 0 && (RelValue(this, other, 1) & 0x8) == 0)
        return 4;
    // Stage codes and preferences come from the stored words: the live
    // person's own copy is the same value while it is on the lot and written
    // back when it leaves.
    const int32_t selfStage = GetData(kQHPersonWordStage), otherStage = other->GetData(kQHPersonWordStage);
    const bool sameSpecies = GetData(kQHPersonWordSpecies) == other->GetData(kQHPersonWordSpecies);
    const bool teens = selfStage >= 16 && selfStage <= 18 && otherStage >= 16 && otherStage <= 18;
    const bool adults = selfStage > 18 && otherStage > 18;
    const bool stages = selfStage > 15 && (teens || adults);
    auto likes = [](cIQHPersonDescription* who, cIQHPersonDescription* whom) {
        const int32_t word = whom->GetData(kQHPersonWordGender) == 1 ? kQHPersonWordAttractionGender1
                                                                     : kQHPersonWordAttractionGender0;
        return who->GetData(word) > 0;
    };
    const bool preferences = likes(other, this) && likes(this, other);
    return sameSpecies && stages && preferences ? c : 0;
}

}  // namespace

cIJBUnknown* QHCreatePersonDescription() { return static_cast<cIQHPersonDescription*>(new cQHPersonDescription); }
