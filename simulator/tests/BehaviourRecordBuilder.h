#pragma once
// Writes behaviour records byte by byte, in the stored layouts of every
// version, for the tests and the fuzz seeds.

#include <cstdint>
#include <string>
#include <vector>

namespace behaviourrecords {

inline std::string U8(uint8_t v) {
    return std::string(1, static_cast<char>(v));
}
inline std::string U16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v)) + U16(static_cast<uint16_t>(v >> 16));
}
// A 64-byte name field.
inline std::string Name64(const std::string& name) {
    std::string field = name.substr(0, 64);
    field.resize(64, '\0');
    return field;
}

struct Node {
    uint16_t opcode;
    uint16_t trueExit;
    uint16_t falseExit;
    uint8_t version;
    uint16_t words[8];
};

// A tree record in the layout its signature selects.
inline std::string Tree(const std::string& name, uint16_t signature, const std::vector<Node>& nodes,
                        uint8_t args = 0, uint8_t locals = 0, uint8_t flags = 0, uint32_t version = 1,
                        uint8_t cacheMask = 0, uint8_t type = 0) {
    const int16_t sig = static_cast<int16_t>(signature);
    std::string out = Name64(name) + U16(signature);
    if (sig <= 0) {
        out += U16(static_cast<uint16_t>(nodes.size())) + U8(type) + U8(args) + U8(locals) + U8(flags) + U32(version);
        if (sig >= static_cast<int16_t>(0x8009))
            out += U8(cacheMask);
    }
    // 0x8000 is the smallest signed 16-bit value: the ranges start there.
    const bool byteExits = sig == 1 || sig <= static_cast<int16_t>(0x8006);
    const bool versionByte = sig >= static_cast<int16_t>(0x8005);
    const bool oldest = sig == 1 || sig <= static_cast<int16_t>(0x8002);
    const int words = oldest ? 4 : 8;
    for (const Node& n : nodes) {
        out += U16(n.opcode);
        if (byteExits) {
            auto narrow = [](uint16_t e) -> uint8_t {
                return e == 0xFFFC ? 0xFD : e == 0xFFFD ? 0xFE : e == 0xFFFE ? 0xFF : static_cast<uint8_t>(e);
            };
            out += U8(narrow(n.trueExit)) + U8(narrow(n.falseExit));
        } else {
            out += U16(n.trueExit) + U16(n.falseExit);
        }
        if (versionByte && words == 8)
            out += U8(n.version);
        for (int i = 0; i < words; ++i)
            out += U16(n.words[i]);
    }
    return out;
}

inline std::string Constants(const std::string& name, uint16_t countWord, const std::vector<int16_t>& values) {
    std::string out = Name64(name) + U16(countWord);
    for (int16_t v : values)
        out += U16(static_cast<uint16_t>(v));
    return out;
}

inline std::string FunctionTable(const std::vector<std::pair<int16_t, int16_t>>& guardAction) {
    std::string out = Name64("") + U32(0) + U32(0) + U32(0x4F424A66) + U32(static_cast<uint32_t>(guardAction.size()));
    for (auto [guard, action] : guardAction)
        out += U16(static_cast<uint16_t>(guard)) + U16(static_cast<uint16_t>(action));
    return out;
}

inline std::string AttributeTable(uint32_t version,
                                  const std::vector<std::pair<int32_t, std::vector<int16_t>>>& arrays) {
    std::string out = Name64("") + U32(0x54415454) + U32(version) + U32(0) + U32(static_cast<uint32_t>(arrays.size()));
    for (auto& [id, values] : arrays) {
        out += U32(static_cast<uint32_t>(id)) + U32(static_cast<uint32_t>(values.size()));
        for (int16_t v : values)
            out += U16(static_cast<uint16_t>(v));
    }
    return out;
}

// A string in the stream's own form: base-128 length, low group first.
inline std::string Str(const std::string& text) {
    std::string out;
    std::size_t n = text.size();
    do {
        uint8_t group = static_cast<uint8_t>(n & 0x7F);
        n >>= 7;
        out += static_cast<char>(n ? group | 0x80 : group);
    } while (n);
    return out + text;
}
// A padded string of the oldest label records: the text, its NUL, then a
// NUL more when that leaves the record at an odd offset (at counts the
// bytes before it, name field included).
inline std::string Padded(const std::string& text, std::size_t at) {
    std::string out = text + '\0';
    if ((at + out.size()) % 2)
        out += '\0';
    return out;
}

struct ConstantName {
    uint32_t used;
    int32_t order;
    std::string label, description;
    uint8_t hasRange;
    int16_t low, high;
};

// A TRCN record; below version 63 its strings are padded, counted from a
// record that follows a 64-byte name field.
inline std::string ConstantNames(uint32_t version, const std::vector<ConstantName>& entries) {
    std::string out = U32(0x5452434E) + U32(version) + U32(0) + U32(static_cast<uint32_t>(entries.size()));
    for (const ConstantName& e : entries) {
        out += U32(e.used) + U32(static_cast<uint32_t>(e.order));
        for (const std::string* text : {&e.label, &e.description})
            out += version < 63 ? Padded(*text, 64 + out.size()) : Str(*text);
        if (version != 0)
            out += U8(e.hasRange) + U16(static_cast<uint16_t>(e.low)) + U16(static_cast<uint16_t>(e.high));
    }
    return out;
}

// A TPRP record of any version.
inline std::string TreeLabels(uint32_t version, const std::vector<std::string>& params,
                              const std::vector<std::string>& locals, uint32_t defaults = 0,
                              const std::vector<uint8_t>& flags = {}, int32_t first = 5, int32_t second = 0) {
    std::string out = U32(0x54505250) + U32(version) + U32(0) + U32(static_cast<uint32_t>(params.size())) +
                      U32(static_cast<uint32_t>(locals.size()));
    for (const auto* list : {&params, &locals})
        for (const std::string& text : *list)
            out += version < 63 ? Padded(text, 64 + out.size()) : Str(text);
    if (version >= 1)
        out += U32(defaults);
    if (version >= 2)
        for (std::size_t i = 0; i < params.size(); ++i)
            out += U8(i < flags.size() ? flags[i] : 0);
    if (version >= 3)
        out += U32(static_cast<uint32_t>(first));
    if (version >= 4)
        out += U32(static_cast<uint32_t>(second));
    return out;
}

inline std::string F32(float v) {
    uint32_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof bits);
    return U32(bits);
}

struct Ad {
    int16_t min, range, personality;
};

struct TableEntry {
    int16_t action, check;
    uint32_t flags;
    int32_t index;
    int32_t attenuation;
    float custom;
    int32_t threshold, join;
    int16_t uiType;
    int32_t facial;
    float multiplier;
    int32_t iconGuid, iconIndex;
    std::vector<Ad> groups[7];
};

// One entry in the layout of a table version.
inline std::string TableEntryBytes(uint32_t version, const TableEntry& e) {
    std::string out = U16(static_cast<uint16_t>(e.action)) + U16(static_cast<uint16_t>(e.check));
    auto ads = [](const std::vector<Ad>& list) {
        std::string bytes;
        for (const Ad& a : list)
            bytes += U16(static_cast<uint16_t>(a.min)) + U16(static_cast<uint16_t>(a.range)) +
                     U16(static_cast<uint16_t>(a.personality));
        return bytes;
    };
    const std::string common = U32(e.flags) + U32(static_cast<uint32_t>(e.index)) +
                               U32(static_cast<uint32_t>(e.attenuation)) + F32(e.custom) +
                               U32(static_cast<uint32_t>(e.threshold)) + U32(static_cast<uint32_t>(e.join));
    if (version <= 67)
        return out + U32(static_cast<uint32_t>(e.groups[0].size())) + common + ads(e.groups[0]);
    for (const auto& group : e.groups)
        out += U32(static_cast<uint32_t>(group.size()));
    out += common;
    if (version >= 69)
        out += U16(static_cast<uint16_t>(e.uiType));
    if (version >= 70)
        out += U32(static_cast<uint32_t>(e.facial));
    if (version >= 74)
        out += F32(e.multiplier);
    if (version >= 76)
        out += U32(static_cast<uint32_t>(e.iconGuid)) + U32(static_cast<uint32_t>(e.iconIndex));
    for (const auto& group : e.groups)
        out += ads(group);
    return out;
}

// Table data of the current form (version 68 and later) or the old form
// (versions 8 and 9), without the name field.
inline std::string TableData(uint32_t version, const std::vector<TableEntry>& entries, const std::string& name = "") {
    std::string out;
    if (version >= 10)
        out = U16(0xFFFF) + U16(0xFFFF) + U32(version) + U32(0) + U16(static_cast<uint16_t>(entries.size()));
    else
        out = U16(static_cast<uint16_t>(entries.size())) + U16(static_cast<uint16_t>(version)) +
              (version >= 9 ? U8(0xEE) : "");
    const uint32_t entryVersion = version >= 10 ? version : 67;
    for (const TableEntry& e : entries)
        out += TableEntryBytes(entryVersion, e);
    if (version >= 71)
        out += Str(name);
    return out;
}

}  // namespace behaviourrecords
