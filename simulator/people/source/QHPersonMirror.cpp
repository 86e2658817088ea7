#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "simulator/people/h/QHPersonDescriptions.h"

namespace {

// (tag, word indexes) in the order the words are walked. The out-of-order
// entries (70 after 7, 101 before 100, the late group 46 to 51) are where
// the stored layouts put them.
struct sGroup {
    uint16_t tag;
    std::initializer_list<uint16_t> words;
};

std::vector<uint32_t> BuildMirrorTable() {
    static const sGroup kGroups[] = {
        {1, {2, 3, 4, 5, 6, 7, 70, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 58, 60, 61}},
        {2, {56, 57, 63}},
        {3, {65}},
        {4, {67, 68}},
        {5, {69}},
        {6, {74}},
        {7, {81, 82}},
        {8, {83, 84, 85, 86, 87}},
        {9, {88}},
        {10, {89, 90}},
        {11, {91}},
        {12, {93, 94, 95, 96, 97, 98, 99, 101, 100}},
        {15, {107, 108}},
        {16, {109, 110, 111}},
        {17, {112, 113, 114, 115, 116, 117}},
        {18, {118}},
        {19, {119, 120}},
        {20, {121}},
        {21, {122}},
        {22, {123}},
        {23, {124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143}},
        {24, {144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 155, 156}},
        {27, {159}},
        {24, {46, 47, 48, 49, 50, 51}},
        {6, {22, 23}},
        {30, {165}},
        {28, {162, 160, 161}},
        {32, {167, 168, 169}},
        {29, {92}},
        {33, {170, 171, 172, 173, 174, 175, 176, 177, 178}},
        {36, {180, 181, 182, 183, 184, 185}},
        {37, {186, 188}},
        {39, {192}},
        {42, {195, 196, 197, 198}},
    };
    std::vector<uint32_t> table;
    table.reserve(136);
    for (const sGroup& group : kGroups)
        for (uint16_t word : group.words)
            table.push_back(static_cast<uint32_t>(group.tag) << 16 | word);
    return table;
}

}  // namespace

const std::vector<uint32_t>& GetPersonDataMirrorTable() {
    // Built once, thread-safe, never changed afterwards.
    static const std::vector<uint32_t> table = BuildMirrorTable();
    return table;
}

bool GetMirrorEntry(int32_t position, int32_t& wordIndex, int32_t& tag) {
    const std::vector<uint32_t>& table = GetPersonDataMirrorTable();
    // Position 0 answers nothing although the table has a first entry:
    // callers count positions from 1.
    if (position <= 0 || position >= static_cast<int32_t>(table.size())) {
        wordIndex = 0;
        tag = 0;
        return false;
    }
    const uint32_t entry = table[static_cast<size_t>(position)];
    wordIndex = static_cast<int32_t>(entry & 0xFFFF);
    tag = static_cast<int32_t>(entry >> 16);
    return true;
}

int32_t GetMirrorCount() { return static_cast<int32_t>(GetPersonDataMirrorTable().size()); }
