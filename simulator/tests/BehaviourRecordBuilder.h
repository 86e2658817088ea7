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
    const bool byteExits = sig == 1 || (sig >= static_cast<int16_t>(0x8000) && sig <= static_cast<int16_t>(0x8006));
    const bool versionByte = sig >= static_cast<int16_t>(0x8005);
    const int words = (sig == 1 || (sig >= static_cast<int16_t>(0x8000) && sig <= static_cast<int16_t>(0x8002))) ? 4 : 8;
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

inline std::string AttributeTable(uint32_t version, const std::vector<std::pair<int32_t, std::vector<int16_t>>>& arrays) {
    std::string out = Name64("") + U32(0x54415454) + U32(version) + U32(0) + U32(static_cast<uint32_t>(arrays.size()));
    for (auto& [id, values] : arrays) {
        out += U32(static_cast<uint32_t>(id)) + U32(static_cast<uint32_t>(values.size()));
        for (int16_t v : values)
            out += U16(static_cast<uint16_t>(v));
    }
    return out;
}

}  // namespace behaviourrecords
