#pragma once
// The stored description of a person of a neighbourhood, on a lot or not:
// its person id, the id of the person record that stands for it in the
// application service's person list, 199 signed 16-bit data words (stage,
// gender, species, attraction and the other values the live person holds),
// its relationship store and its data tables. The simulator implements it;
// persistence code, the behaviour primitives and the want code read persons
// through it.

#include <cstdint>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;
class cIQHDataTables;
class cIQHPersonRecord;
class cIQHRelationshipStore;

constexpr uint32_t kQHCLSID_cQHPersonDescription = 0xAACE2EFB;
constexpr uint32_t kJBIID_cIQHPersonDescription = 0x3B43BF8A;
// The package type of descriptions is the class id.
constexpr uint32_t kQHTypePersonDescription = 0xAACE2EFB;
constexpr int32_t kQHPersonDataWordCount = 199;

// Data words with a meaning of their own.
constexpr int32_t kQHPersonWordAttractionGender0 = 22;
constexpr int32_t kQHPersonWordAttractionGender1 = 23;
constexpr int32_t kQHPersonWordStage = 58;
constexpr int32_t kQHPersonWordGender = 65;
constexpr int32_t kQHPersonWordStageFlag = 175;
constexpr int32_t kQHPersonWordSpecies = 186;

// Its streamable part is the primary interface: Write, Read and the type
// code (GetClassId, 0xAACE2EFB) are its first slots.
class cIQHPersonDescription : public cIJBStreamable {
public:
    // Stores the id, holds the record and takes its record id; zeroes the words.
    virtual void Init(int16_t personId, cIQHPersonRecord* record) = 0;
    // Drops the record, the data tables and the relationship store (cleared).
    virtual void ReleaseLinks() = 0;
    virtual int16_t GetId() = 0;
    virtual int16_t GetPersonId() = 0;  // the same id
    // Resolved from the record id through the person list on first use; no
    // reference added; null when there is none.
    virtual cIQHPersonRecord* GetPersonRecord() = 0;
    virtual void SetPersonRecord(cIQHPersonRecord* record) = 0;
    virtual cIQHRelationshipStore* GetRelationshipStore() = 0;  // no reference added
    virtual void SetDataTables(cIQHDataTables* tables) = 0;
    // The held tables; with create, fetched or made under the person's key.
    // No reference added.
    virtual cIQHDataTables* GetDataTables(bool create) = 0;
    virtual uint32_t GetRecordId() = 0;
    // 0 for an index outside 0..198; SetData ignores those and marks the
    // description changed only when the word changes.
    virtual int16_t GetData(int32_t index) = 0;
    virtual void SetData(int32_t index, int16_t value) = 0;
    // The 199 words; a caller that will write passes false (marks changed).
    virtual int16_t* GetDataWords(bool forReading) = 0;
    // 1, 2 or 4 for species 0, 1 and 2.
    virtual int32_t GetSpeciesMask() = 0;
    virtual bool IsGender0() = 0;
    virtual bool IsGender1() = 0;
    virtual bool IsStage0To1() = 0;
    virtual bool IsStage2() = 0;
    virtual bool IsStage3To15() = 0;
    virtual bool IsStage16To18() = 0;
    virtual bool IsFlaggedStage19To50() = 0;
    virtual bool IsStage19To50() = 0;
    virtual bool IsStageAbove50() = 0;
    virtual bool IsSpecies2Stage0To18() = 0;
    virtual bool IsSpecies2StageAbove18() = 0;
    virtual bool IsSpecies1Stage0To18() = 0;
    virtual bool IsSpecies1StageAbove18() = 0;
    virtual bool IsRecordKind17() = 0;
    virtual bool IsRecordFlagged() = 0;
    virtual bool GetSavedFlag() = 0;
    virtual void SetSavedFlag(bool value) = 0;
    // The description's own changed state or its store's.
    virtual bool IsChanged() = 0;
    virtual void SetChanged(bool value) = 0;
    // Given and family name joined; false (and empty) without a record.
    virtual bool GetFullName(cIJBString& out) = 0;
    virtual void* GetAuxiliary() = 0;
    virtual void SetAuxiliary(void* pointer) = 0;
    virtual int32_t GetDataVersion() = 0;
    virtual int16_t QueryCharacterValue(int32_t a, int32_t b) = 0;
    // Mode 0: the mutual relationship score; mode 1: its category 0..7.
    virtual int32_t RatePair(cIQHPersonDescription* other, int32_t mode) = 0;
    virtual bool GetRatioA(int32_t key, float* out) = 0;
    virtual bool GetRatioB(int32_t key, float* out) = 0;
    virtual cIJBPersistResource* GetResourceInterface() = 0;  // no reference added

protected:
    ~cIQHPersonDescription() = default;
};
