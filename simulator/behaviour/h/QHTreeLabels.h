#pragma once
// The editing forms of a tree's data: constant names (TRCN), a label,
// description and range for each value of a constants table, and tree
// labels (TPRP), names for a tree's parameters and locals. Both are made on
// demand by the simulator system when no stored record is loaded.

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;
class cIQHResourceFile;
class cIQHStringTable;
class cIQHTreeFinder;

constexpr uint32_t kQHCLSID_cQHTreeConstantNames = 0x5452434E;
constexpr uint32_t kJBIID_cIQHTreeConstantNames = 0x5C1286D6;
constexpr uint32_t kJBIID_cIQHConstantName = 0x5C1286D5;
constexpr uint32_t kQHCLSID_cQHTreeLabels = 0x1CB36828;
constexpr uint32_t kJBIID_cIQHTreeLabels = 0x1B36C827;
constexpr uint32_t kJBIID_cIQHTreeLabelsB = 0x1B36C800;
constexpr uint32_t kQHTypeTRCN = 0x5452434E;
constexpr uint32_t kQHTypeTPRP = 0x54505250;

// The record version written, and the first version whose strings are in
// the stream's own form rather than padded.
constexpr int32_t kQHLabelRecordVersion = 81;
constexpr int32_t kQHLabelStreamStringsVersion = 63;

// Label kinds of tree labels.
constexpr int32_t kQHLabelParameter = 0;
constexpr int32_t kQHLabelLocal = 1;

class cIQHConstantName : public cIJBStreamable {
public:
    virtual int32_t GetIndex() = 0;
    virtual uint32_t IsUsed() = 0;
    virtual int32_t GetOrder() = 0;
    virtual cIJBString* Label() = 0;
    virtual cIJBString* Description() = 0;
    virtual void SetLabel(const cIJBString& text) = 0;
    virtual void SetDescription(const cIJBString& text) = 0;
    virtual int16_t GetValue() = 0;
    virtual void SetValue(int16_t value) = 0;
    // False, leaving the outputs alone, without a range.
    virtual bool GetRange(int16_t& low, int16_t& high) = 0;
    virtual void SetRange(int16_t low, int16_t high) = 0;
    virtual void SetHasRange(bool on) = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHConstantName() = default;
};

using cQHConstantNameList = std::vector<cIQHConstantName*>;

class cIQHTreeConstantNames : public cIJBStreamable {
public:
    virtual void CopyFrom(cIQHTreeConstantNames* other) = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    // Persistence codes: 0 success.
    virtual int32_t LoadWithConstants(cIQHResourceFile* source, int16_t id) = 0;
    virtual int32_t SaveAgain() = 0;
    virtual int32_t Save(cIQHResourceFile* source, int16_t id) = 0;
    virtual cIQHResourceFile* GetSource() = 0;  // no reference added
    virtual int16_t GetConstantsId() = 0;
    virtual int32_t GetEntryCount() = 0;
    virtual int32_t AddConstant() = 0;
    virtual void RemoveConstant(int32_t index) = 0;
    virtual cIQHConstantName* GetEntry(int32_t index) = 0;  // no reference added
    virtual void SwapOrder(int32_t i, int32_t j) = 0;
    // The used entries by ascending order number.
    virtual const cQHConstantNameList& UsedEntriesByOrder() = 0;
    virtual uint8_t GetFlag() = 0;
    virtual void SetFlag(uint8_t flag) = 0;
    virtual cIJBPersistResource* GetResourcePart() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHTreeConstantNames() = default;
};

class cIQHTreeLabels : public cIJBStreamable {
public:
    virtual void Init(cIQHTreeFinder* finder, int16_t treeId) = 0;
    virtual void CopyFrom(cIJBUnknown* other) = 0;
    virtual bool Equals(cIJBUnknown* other) = 0;
    virtual int32_t Load() = 0;
    virtual int32_t Save() = 0;
    virtual bool IsDirty() = 0;
    virtual cIQHTreeFinder* GetTreeFinder() = 0;  // no reference added
    virtual int16_t GetTreeId() = 0;
    virtual cIQHResourceFile* SourceOfTree() = 0;
    virtual void KindName(int32_t kind, cIJBString& out) = 0;
    virtual int32_t GetLabelCount(int32_t kind) = 0;
    virtual void GetLabel(int32_t kind, int32_t index, cIJBString& out) = 0;
    virtual void SetLabel(int32_t kind, int32_t index, const cIJBString& text) = 0;
    virtual void RemoveLabel(int32_t kind, int32_t index) = 0;
    virtual bool IsParameterFlagSet(int32_t position) = 0;
    virtual void SetParameterFlag(int32_t position, uint8_t value) = 0;
    virtual bool HasDefaultLabels() = 0;
    virtual void SetDefaultLabels() = 0;
    virtual void ClearDefaultLabelsFlag() = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual int32_t GetSecondTrailingWord() = 0;
    virtual void SetSecondTrailingWord(int32_t value) = 0;
    virtual int32_t GetFirstTrailingWord() = 0;
    virtual void SetFirstTrailingWord(int32_t value) = 0;
    virtual cIQHStringTable* StringTableOfKind(int32_t kind) = 0;  // no reference added
    virtual cIJBPersistResource* GetResourcePart() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHTreeLabels() = default;
};

// New objects (count 0).
cIJBUnknown* QHCreateTreeConstantNames();
cIJBUnknown* QHCreateTreeLabels();
