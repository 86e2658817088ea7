// Want texts come from data: definition texts, names and token suffixes
// from any bytes must give a text, no longer than the input plus what the
// replacements insert.

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

using k2gfuzz::Check;

const char* const kTokens[] = {"$Value", "$Money", "$Neighbor", "$Object", "$ObjectType", "$ObjectTypePlural",
                               "$Skill", "$Level", "$CareerTrack", "$JobTitle", "$Badge", "$"};

class cDefinition final : public cJBUnknownImplOf<cIQHWantDefinition> {
public:
    std::string texts[5];
    int32_t multiplier = 1;
    uint32_t GetID() override { return 1; }
    std::string GetName() override { return "n"; }
    std::string GetCategory() override { return ""; }
    int32_t GetScore() override { return 0; }
    int32_t GetInfluence() override { return 0; }
    bool IsFear() override { return false; }
    int32_t GetLevel() override { return 0; }
    cJBResourceKey GetPrimaryIconKey() override { return {}; }
    cJBResourceKey GetSecondaryIconKey() override { return {}; }
    void GetText(int32_t index, std::string& out) override { out = texts[index & 3]; }
    std::string GetCheckTreeName() override { return ""; }
    std::string GetFeedbackTreeName() override { return ""; }
    std::string GetKynArrayTreeName() override { return ""; }
    int32_t GetObjectType() override { return 0; }
    int32_t GetIntegerOperator() override { return 0; }
    int32_t GetIntegerMultiplier() override { return multiplier; }
    uint32_t GetGameVersionFlags() override { return 1; }
    void WriteProperties(cXKPropertyHolderBase&) override {}
    void ReadProperties(cXKPropertyHolderBase&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8 || size > 4096)
        return 0;
    static wantfake::cFakeWantServices services;
    const std::string input(reinterpret_cast<const char*>(data) + 8, size - 8);
    // Four parts: two texts, a name and a replacement.
    const size_t quarter = input.size() / 4;
    const std::string t1 = input.substr(0, quarter), t2 = input.substr(quarter, quarter),
                      name = input.substr(2 * quarter, quarter), replacement = input.substr(3 * quarter);

    // Every replacement inserts at most its own length per occurrence of the
    // token, and occurrences do not overlap.
    std::string text = t1;
    const char* token = kTokens[data[0] % (sizeof kTokens / sizeof kTokens[0])];
    const size_t most = t1.size() + (t1.size() / std::string(token).size() + 1) * replacement.size();
    QHReplaceAll(text, token, replacement);
    Check(text.size() <= most);

    cJBRefPtr<cDefinition> definition(new cDefinition);
    definition->texts[1] = t1;
    definition->texts[2] = t2;
    definition->texts[3] = name;
    definition->multiplier = static_cast<int32_t>(data[1]) << (data[2] % 32);
    services.Put(definition.Get());
    services.neighbours = {{1, {name, (data[3] & 1) != 0}}};
    services.catalog = {{1, {name, 1}}};
    services.categoryNames = {{{1, 1}, replacement}, {{1, 2}, name}};
    services.skills = {{1, name}};
    services.careers = {{1, replacement}};
    services.badgeTexts = {{{1, 0}, t2}};
    services.boundless = data[4];
    const sQHWantSubject subject{data[5] % 9, 1, static_cast<int16_t>(data[6] | data[7] << 8)};
    cJBRefPtr<cIQHWantInstance> instance(QHNewWantInstance(1, 1, subject, nullptr, nullptr));
    instance->SetScore(data[6]);
    instance->SetInfluence(-static_cast<int32_t>(data[7]));
    std::string out;
    instance->GetText(out, (data[4] & 1) != 0, ' ', ' ');
    // The texts and every name inserted, each token at most once per
    // character of the text, plus the numbers and labels of the points.
    const size_t names = name.size() + replacement.size() + 64;
    Check(out.size() <= (t1.size() + t2.size() + name.size() + 1) * (names + 1) + 256);
    services.Undefine(1);
    return 0;
}
