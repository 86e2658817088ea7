// Texts from packages with names from saved neighbourhoods (which may hold
// tokens themselves) and any locals go through the token expander: no
// sanitizer report, no endless expansion, and the text never grows past the
// cap.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHTextTokens.h"
#include "simulator/behaviour/h/QHVMError.h"

namespace {

using k2gfuzz::Check;

// Every lookup answers with one of the fuzzed names, chosen by its key.
class cNames final : public cQHTextTokenSource {
public:
    std::vector<int16_t> locals;
    std::vector<std::string> names;

    bool HasFrame() override { return !locals.empty(); }
    int32_t GetLocalCount() override { return static_cast<int32_t>(locals.size()); }
    int16_t GetLocal(int32_t i) override { return locals.at(static_cast<std::size_t>(i)); }
    int16_t GetSubject() override { return locals.empty() ? 1 : locals[0]; }
    bool HasNeighbour(int16_t id) override { return id > 0; }
    bool GetNeighbourText(int16_t id, int32_t which, std::string& out) override { return Name(id + which, out); }
    bool GetNeighbourFamily(int16_t id, int32_t& family) override { return (family = id, id > 0); }
    void SetNeighbourOutputs(int16_t) override {}
    bool GetFamilyName(int32_t f, std::string& out) override { return Name(f, out); }
    bool GetFamilyAssets(int32_t f, int32_t& out) override { return (out = f * 1000, true); }
    bool GetFamilySecondValue(int32_t f, int16_t& out) override { return (out = static_cast<int16_t>(f), true); }
    bool GetFamilyLot(int32_t f, int32_t& lot) override { return (lot = f + 1, true); }
    void SetFamilyOutput(int16_t) override {}
    bool GetNeighbourhoodName(int32_t i, std::string& out) override { return Name(i, out); }
    bool GetPrimaryNeighbourhoodName(std::string& out) override { return Name(2, out); }
    bool GetLotName(int32_t lot, std::string& out) override { return Name(lot, out); }
    bool GetGroupName(int32_t g, std::string& out) override { return Name(g, out); }
    bool GetInventoryTokenGuid(bool, int32_t owner, bool, int32_t position, uint32_t& guid) override {
        return (guid = static_cast<uint32_t>(owner + position), position >= 0);
    }
    bool GetCatalogText(uint32_t guid, bool d, std::string& out) override {
        return Name(static_cast<int32_t>(guid & 0xFFFF) + d, out);
    }
    bool GetMyName(std::string& out) override { return Name(0, out); }
    bool IsMePerson() override { return names.size() % 2 == 0; }
    int16_t GetMyNeighbourId() override { return 3; }
    bool GetObjectDisplayName(int16_t id, std::string& out) override { return Name(id, out); }
    bool GetObjectCatalogName(int16_t id, std::string& out) override { return Name(id + 1, out); }
    bool GetObjectGroup(int16_t id, int32_t which, uint32_t& group, bool& exists) override {
        exists = id > 0;
        group = static_cast<uint32_t>(which);
        return id % 3 != 0;
    }
    bool IsPersonObject(int16_t id) override { return id % 2 == 0; }
    void SetObjectOutput(int16_t) override {}
    bool GetStackObjectAttribute(int32_t index, int16_t& value) override { return GetLocalAt(index, value); }
    bool GetWantText(int16_t p, bool f, bool h, int32_t e, std::string& out) override {
        return Name(p + f + h + e, out);
    }
    bool FormatPropertyValue(const std::string& name, std::string& out) override { return (out = name, true); }
    bool GetLocalizedText(uint32_t table, uint32_t index, uint32_t, std::string& out) override {
        return Name(static_cast<int32_t>((table + index) & 0xFFFF), out);
    }
    std::string FormatNumber(int32_t v) override { return std::to_string(v); }
    std::string FormatHour(int32_t h) override { return std::to_string(h); }
    std::string ComposeFullName(const std::string& a, const std::string& b) override { return a + " " + b; }

private:
    bool Name(int32_t key, std::string& out) {
        if (names.empty() || key < 0)
            return false;
        out = names[static_cast<std::size_t>(key) % names.size()];
        return true;
    }
    bool GetLocalAt(int32_t index, int16_t& value) {
        if (index < 0 || index >= static_cast<int32_t>(locals.size()))
            return false;
        value = locals[static_cast<std::size_t>(index)];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9 || size > 4096)
        return 0;
    cNames source;
    const std::size_t localCount = data[0] % 9;
    for (std::size_t i = 0; i < localCount; ++i)
        source.locals.push_back(static_cast<int16_t>((data[1 + i] % 16) - 2));
    // The rest: the text, then names separated by NUL bytes; a name repeats
    // itself to reach the cap quickly.
    std::vector<std::string> parts(1);
    for (std::size_t i = 9; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<char>(data[i]));
    }
    for (std::size_t i = 1; i < parts.size(); ++i)
        source.names.push_back(parts[i] + parts[i] + parts[i]);
    std::string text = parts[0];
    try {
        QHExpandTextTokens(text, source);
    } catch (const cQHVMError&) {
        return 0;
    }
    Check(text.size() <= kQHMaxExpandedTextLength || text.size() <= parts[0].size());
    return 0;
}
