#include "simulator/people/h/QHAttractionTraits.h"

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"

namespace {

constexpr uint32_t kTextGroup = 0x7FA7DC7C;
constexpr int16_t kThirdWord = 225;
constexpr uint32_t kAll = 0xFFFFFFFFu;
// Cologne and Vampirism come with the content of bit 2.
constexpr uint32_t kContent2 = 4;

struct sRow {
    const char* name;
    int16_t bit;
    int16_t on;
    int16_t off;
    int16_t id;
    uint32_t text;
    uint32_t content;
};

constexpr sRow kRows[] = {
    {"Cologne", 1, 182, 184, 1, 0x30010001, kContent2},
    {"Stink", 2, 182, 184, 2, 0x30010002, kAll},
    {"Fatness", 3, 182, 184, 3, 0x30010003, kAll},
    {"Fitness", 4, 182, 184, 4, 0x30010004, kAll},
    {"Formal Wear", 5, 182, 184, 5, 0x30010005, kAll},
    {"Swim Wear", 6, 182, 184, 6, 0x30010006, kAll},
    {"Underwear", 7, 182, 184, 7, 0x30010007, kAll},
    {"Vampirism", 8, 182, 184, 8, 0x30010008, kContent2},
    {"Facial Hair", 9, 182, 184, 9, 0x30010009, kAll},
    // The next four name entries 0x10 to 0x13 of their list, not 10 to 13.
    {"Glasses", 10, 182, 184, 10, 0x30010010, kAll},
    {"Makeup", 11, 182, 184, 11, 0x30010011, kAll},
    {"Full Face Makeup", 12, 182, 184, 12, 0x30010012, kAll},
    {"Hats", 13, 182, 184, 13, 0x30010013, kAll},
    // Trait id 14 is not used.
    {"Blonde Hair", 1, 183, 185, 15, 0x30020001, kAll},
    {"Red Hair", 2, 183, 185, 16, 0x30020002, kAll},
    {"Brown Hair", 3, 183, 185, 17, 0x30020003, kAll},
    {"Black Hair", 4, 183, 185, 18, 0x30020004, kAll},
    {"Custom Hair", 5, 183, 185, 19, 0x30020005, kAll},
    {"Grey Hair", 6, 183, 185, 20, 0x30020006, kAll},
};

class cQHAttractionTraits final : public cJBCountedSlotsOf<cQHAttractionTraits, cIQHAttractionTraits> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHAttractionTraits*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHAttractionTraits});
    }

    bool Init() override {
        mTraits.clear();
        for (const sRow& row : kRows) {
            sQHAttractionTrait t;
            t.position = static_cast<int32_t>(mTraits.size());
            t.bit = row.bit;
            t.turnOnWord = row.on;
            t.turnOffWord = row.off;
            t.thirdWord = kThirdWord;
            t.traitId = row.id;
            t.textGroup = kTextGroup;
            t.textInstance = row.text;
            t.contentMask = row.content;
            t.name = row.name;
            mTraits.push_back(t);
        }
        return true;
    }

    bool Clear() override {
        mTraits.clear();
        return true;
    }

    bool CollectTurnOns(int16_t neighbourId, QHAttractionTraitList& out) override {
        CollectOf(neighbourId, kQHTurnOnWordA, kQHTurnOnWordB, out);
        return false;
    }

    bool CollectTurnOffs(int16_t neighbourId, QHAttractionTraitList& out) override {
        CollectOf(neighbourId, kQHTurnOffWordA, kQHTurnOffWordB, out);
        return false;
    }

    void CollectByMask(int16_t wordIndex, int32_t bits, QHAttractionTraitList& out) override {
        uint32_t m = static_cast<uint32_t>(bits) & 0xFFFFu;
        if (m == 0)
            return;
        const uint32_t installed = GetInstalledContentMask();
        for (const sQHAttractionTrait& t : mTraits) {
            if (!(t.contentMask & installed) || (t.turnOnWord != wordIndex && t.turnOffWord != wordIndex))
                continue;
            if (t.bit < 1 || t.bit > 16)
                continue;
            const uint32_t bit = 1u << (t.bit - 1);
            if (!(m & bit))
                continue;
            out.push_back(&t);
            m &= ~bit;
            if (m == 0)
                return;
        }
    }

    void CollectAll(QHAttractionTraitList& out) override {
        const uint32_t installed = GetInstalledContentMask();
        for (const sQHAttractionTrait& t : mTraits)
            if (t.contentMask & installed)
                out.push_back(&t);
    }

    const sQHAttractionTrait* GetTrait(int32_t i) override {
        return i >= 0 && static_cast<std::size_t>(i) < mTraits.size() ? &mTraits[static_cast<std::size_t>(i)]
                                                                       : nullptr;
    }

    void AddTraitBits(const sQHAttractionTrait* t, bool turnOn, int16_t& wordA, int16_t& wordB) override {
        if (!t || t->bit < 1 || t->bit > 16)
            return;
        const auto bit = static_cast<int16_t>(1u << (t->bit - 1));
        const int16_t word = turnOn ? t->turnOnWord : t->turnOffWord;
        if (word == (turnOn ? kQHTurnOnWordA : kQHTurnOffWordA))
            wordA = static_cast<int16_t>(wordA | bit);
        else if (word == (turnOn ? kQHTurnOnWordB : kQHTurnOffWordB))
            wordB = static_cast<int16_t>(wordB | bit);
    }

private:
    void CollectOf(int16_t neighbourId, int16_t first, int16_t second, QHAttractionTraitList& out) {
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        cIQHPersonData* person = registry ? registry->GetNeighbourPersonData(neighbourId, true) : nullptr;
        if (!person)
            return;
        // Read both words before collecting: the record is the registry's.
        const int16_t a = person->GetPersonData(first);
        const int16_t b = person->GetPersonData(second);
        CollectByMask(first, a, out);
        CollectByMask(second, b, out);
    }

    std::vector<sQHAttractionTrait> mTraits;
};

}  // namespace

cIJBUnknown* QHCreateAttractionTraits() {
    return static_cast<cIQHAttractionTraits*>(new cQHAttractionTraits);
}
