#pragma once
// The one-object sample the interpreter's tests run: a function table, a
// constants table and three trees, all of one private group.
//
// Expression nodes (opcode 2): word 0 left index, word 1 right index, byte 5
// operator (1 <, 3 +=, 5 :=), byte 6 left owner, byte 7 right owner; owners
// 0 attribute, 3 object data, 7 literal, 9 parameter, 25 local, 26 constant.

#include <cstdint>
#include <string>
#include <vector>

#include "simulator/tests/BehaviourRecordBuilder.h"

namespace vmtest {

using behaviourrecords::Node;

constexpr uint16_t kMain = 0x1000;
constexpr uint16_t kInit = 0x1001;
constexpr uint16_t kAdd = 0x1002;
constexpr uint16_t kConstants = 0x1000;

enum : uint8_t { kLess = 1, kAddTo = 3, kAssign = 5 };
enum : uint8_t { kAttribute = 0, kObjectData = 3, kLiteral = 7, kParameter = 9, kLocal = 25, kConstant = 26 };

inline Node Expression(int16_t left, uint8_t leftOwner, uint8_t op, int16_t right, uint8_t rightOwner,
                       uint16_t trueExit, uint16_t falseExit) {
    Node n{2, trueExit, falseExit, 0, {}};
    n.words[0] = static_cast<uint16_t>(left);
    n.words[1] = static_cast<uint16_t>(right);
    n.words[2] = static_cast<uint16_t>(op << 8);                   // byte 5
    n.words[3] = static_cast<uint16_t>(leftOwner | (rightOwner << 8));  // bytes 6 and 7
    return n;
}

// A tree call: four operands of three bytes (owner, 16-bit index), then the
// call flags in byte 12.
inline Node Call(uint16_t tree, std::vector<std::pair<uint8_t, int16_t>> operands, uint8_t flags, uint16_t exit) {
    uint8_t bytes[16] = {};
    for (std::size_t i = 0; i < operands.size() && i < 4; ++i) {
        bytes[3 * i] = operands[i].first;
        bytes[3 * i + 1] = static_cast<uint8_t>(operands[i].second);
        bytes[3 * i + 2] = static_cast<uint8_t>(static_cast<uint16_t>(operands[i].second) >> 8);
    }
    bytes[12] = flags;
    Node n{tree, exit, exit, 1, {}};
    for (int w = 0; w < 8; ++w)
        n.words[w] = static_cast<uint16_t>(bytes[2 * w] | (bytes[2 * w + 1] << 8));
    return n;
}

inline std::string MainTree() {
    Node wait{0, 4, 4, 0, {}};  // Wait Ticks on parameter 0
    return behaviourrecords::Tree("VMTest main", 0x8009,
                                  {Expression(1, kAttribute, kAddTo, 1, kLiteral, 1, 1),
                                   Call(kAdd, {{kLiteral, 10}, {kConstant, 0}}, 1, 2),
                                   Expression(0, kParameter, kAssign, 1, kLiteral, 3, 3), wait,
                                   Expression(1, kAttribute, kLess, 5, kLiteral, 0, 5),
                                   Expression(2, kAttribute, kAssign, 7, kLiteral, 2, 2)},
                                  1, 0, 0, 1, 0, 0);
}

inline std::string InitTree() {
    return behaviourrecords::Tree("VMTest init", 0x8009,
                                  {Expression(0, kAttribute, kAssign, 100, kLiteral, 1, 1),
                                   Expression(25, kObjectData, kAssign, 1, kLiteral, 0xFFFD, 0xFFFD)},
                                  0, 0, 0, 1, 0, 0);
}

inline std::string AddTree() {
    return behaviourrecords::Tree("VMTest add", 0x8009,
                                  {Expression(0, kLocal, kAssign, 0, kParameter, 1, 1),
                                   Expression(0, kLocal, kAddTo, 1, kParameter, 2, 2),
                                   Expression(3, kAttribute, kAssign, 0, kLocal, 0xFFFD, 0xFFFD)},
                                  2, 1, 0, 1, 0, 0);
}

inline std::string FunctionTable() {
    return behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kInit)}, {0, static_cast<int16_t>(kMain)}});
}

inline std::string ConstantsTable() {
    return behaviourrecords::Constants("VMTest constants", 1, {32});
}

}  // namespace vmtest
