#pragma once
// The attraction traits: the fixed list of the traits a person can find
// attractive (turn-ons) or unattractive (turn-offs), and the mapping between
// that list and the person-data words that keep each person's choices as bit
// sets (182 and 183 the turn-ons, 184 and 185 the turn-offs).

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kQHCLSID_cQHAttractionTraits = 0x6FA08AAB;
constexpr uint32_t kJBIID_cIQHAttractionTraits = 0x8FA08AB0;

constexpr int16_t kQHTurnOnWordA = 182;
constexpr int16_t kQHTurnOnWordB = 183;
constexpr int16_t kQHTurnOffWordA = 184;
constexpr int16_t kQHTurnOffWordB = 185;

struct sQHAttractionTrait {
    int32_t position = 0;
    // 1-based, within its person-data word.
    int16_t bit = 0;
    int16_t turnOnWord = 0;
    int16_t turnOffWord = 0;
    int16_t thirdWord = 0;
    int16_t traitId = 0;
    uint32_t textGroup = 0;
    // (text list << 16) | entry of the trait's display name.
    uint32_t textInstance = 0;
    // The trait exists when this shares a bit with the installed content.
    uint32_t contentMask = 0;
    const char* name = "";
};

// Collected records stay the registry's; they live until its next Init or
// Clear.
using QHAttractionTraitList = std::vector<const sQHAttractionTrait*>;

class cIQHAttractionTraits : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Clear() = 0;
    // The neighbour's marked traits, appended in list order; nothing without
    // a neighbour registry or such a neighbour. Always false.
    virtual bool CollectTurnOns(int16_t neighbourId, QHAttractionTraitList& out) = 0;
    virtual bool CollectTurnOffs(int16_t neighbourId, QHAttractionTraitList& out) = 0;
    // The installed traits of the word whose bits are set in the low 16 bits.
    virtual void CollectByMask(int16_t wordIndex, int32_t bits, QHAttractionTraitList& out) = 0;
    virtual void CollectAll(QHAttractionTraitList& out) = 0;
    // Null when i is not below the count.
    virtual const sQHAttractionTrait* GetTrait(int32_t i) = 0;
    // Sets the trait's bit in word A (182 or 184) or word B (183 or 185).
    virtual void AddTraitBits(const sQHAttractionTrait* trait, bool turnOn, int16_t& wordA, int16_t& wordB) = 0;

protected:
    ~cIQHAttractionTraits() = default;
};

// A new, empty registry with no reference.
cIJBUnknown* QHCreateAttractionTraits();
