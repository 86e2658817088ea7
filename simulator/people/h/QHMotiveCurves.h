#pragma once
// Motive weighting curves: one curve per motive mapping a motive value in
// -100..100 to a weight. A curve set loads its curves from a string list of
// "(x;y)" points and dumps them as a table; a motive scorer is a set of 16
// curves bound to a person that scores its mood, the mood an advertisement
// would give, its most urgent motives and the per-motive slopes.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectType;
class cIQHPersonData;
class cIQHTuningCurve;
struct cJBResourceKey;

constexpr uint32_t kJBIID_cIQHMotiveCurve = 0x7BCDF303;
constexpr uint32_t kJBIID_cIQHMotiveCurveSet = 0x7BCDF304;
constexpr uint32_t kJBIID_cIQHMotiveScorer = 0x9BF16BF3;
// The string-list type the curves are read from.
constexpr uint32_t kQHMotiveCurveListType = 0x53545223;  // STR#
// The motive names the dump prints.
constexpr uint32_t kQHMotiveNameGroup = 0x7FE59FD0;
constexpr uint32_t kQHMotiveNameTable = 134;

class cIQHMotiveCurve : public cIJBUnknown {
public:
    virtual cIQHTuningCurve* GetCurve() = 0;  // no reference added
    virtual void SetIndex(int32_t index) = 0;
    // The motive index; -1 after construction.
    virtual int32_t GetIndex() = 0;
    virtual float Evaluate(float x) = 0;
    // An empty curve keeping at most room points (0: no limit).
    virtual void Clear(int32_t room) = 0;

protected:
    ~cIQHMotiveCurve() = default;
};

class cIQHMotiveCurveSet : public cIJBUnknown {
public:
    // A tab-separated table: a header, then x = -100..100 with each curve's
    // value. Nothing when the file cannot be opened.
    virtual void DumpValues(const char* fileName) = 0;
    // Loads the string list of the given instance in the source's group.
    virtual bool LoadFrom(cIQHObjectType* source, int32_t instance) = 0;
    virtual int32_t GetCount() = 0;
    // Null outside the set; no reference added.
    virtual cIQHMotiveCurve* GetCurve(int32_t index) = 0;
    virtual void Destroy() = 0;
    // Curve i - 1 from entry i of the string list (empty for an empty
    // entry); curves beyond the list's entries become flat at 1. A missing
    // list loads as an empty one.
    virtual bool Load(const cJBResourceKey& key) = 0;

protected:
    ~cIQHMotiveCurveSet() = default;
};

// Fills the set from string-list entries exactly as Load does (entry i of
// the list is entries[i - 1]); entries beyond the set's curves are ignored.
void QHFillMotiveCurves(cIQHMotiveCurveSet& set, const std::vector<std::string>& entries);

// One motive's advertisement for an age class: the modifier row, the base
// and the amount.
struct sQHAdvertisement {
    int16_t modifier = 0;
    int16_t base = 0;
    int16_t amount = 0;
};

// What an interaction advertises per motive and age class.
class cIQHAdvertisementSource {
public:
    // False when the motive has no advertisement for the age class.
    virtual bool GetAdvertisement(int32_t motive, int32_t ageClass, sQHAdvertisement& out) = 0;

protected:
    ~cIQHAdvertisementSource() = default;
};

// The motives to choose from: at most count of those whose wanted flag is
// set and whose bit is not excluded.
struct sQHUrgentRequest {
    int32_t count = 0;
    bool wanted[16] = {};
    uint32_t excluded = 0;
};

class cIQHMotiveScorer : public cIJBUnknown {
public:
    virtual cIQHMotiveCurveSet* GetCurveSet() = 0;  // no reference added
    // Keeps the person (not counted: the person owns its scorer) and its
    // motive set (counted), and makes every curve the identity line.
    virtual void BindPerson(cIQHPersonData* person) = 0;
    virtual void Unbind() = 0;
    // The mean weighted motive over the counted motives (0 unbound, or for
    // a set of 6 curves or fewer).
    virtual float MoodScore() = 0;
    virtual float AdvertisedMoodScore(cIQHAdvertisementSource* source) = 0;
    // Bit i for each motive taken, least satisfied first.
    virtual uint32_t PickUrgentMotives(const sQHUrgentRequest& request) = 0;
    // out[i] = curve i at (motive i + 1) minus at motive i; out holds the
    // set's count. Answers the count (0 unbound).
    virtual int32_t MotiveSlopes(float* out) = 0;

protected:
    ~cIQHMotiveScorer() = default;
};

// A new set of count curves, and a new scorer of 16; each with a count of 0.
cIQHMotiveCurveSet* QHCreateMotiveCurveSet(int32_t count);
cIQHMotiveScorer* QHCreateMotiveScorer();
