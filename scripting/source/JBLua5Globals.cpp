// The globals a script function reads and writes, found in its binary dump.
// The dump is read like any outside bytes: every count is checked against
// what is left, and any mismatch gives nothing.

#include <cstring>
#include <vector>

#include "scripting/h/JBLua5Globals.h"
#include "scripting/source/JBLua5Wrapper.h"

namespace {

// The dump header of the linked Lua on a 64-bit little-endian machine:
// version 5.1, official format, 4-byte int, 8-byte size_t, 4-byte
// instructions, 8-byte floating-point numbers.
constexpr unsigned char kHeader[] = {0x1B, 'L', 'u', 'a', 0x51, 0x00, 0x01, 0x04, 0x08, 0x04, 0x08, 0x00};

constexpr uint32_t kOpGetGlobal = 5;
constexpr uint32_t kOpSetGlobal = 7;
constexpr int kConstNil = 0;
constexpr int kConstBoolean = 1;
constexpr int kConstNumber = 3;
constexpr int kConstString = 4;
// Functions nest no deeper in source the parser accepts; a dump claiming
// more is not one of ours.
constexpr int kMaxDepth = 250;
// The least a nested function takes: no source, two lines, four bytes and
// six empty counts.
constexpr size_t kMinPrototypeBytes = 8 + 2 * 4 + 4 + 6 * 4;

struct sConstant {
    int type = kConstNil;
    const char* text = nullptr;
    size_t length = 0;
};

struct sPrototype {
    int32_t firstLine = 0;
    std::vector<uint32_t> code;
    std::vector<int32_t> lines;
    std::vector<sConstant> constants;
    std::vector<sPrototype> nested;
};

class cDumpReader {
public:
    cDumpReader(const char* data, size_t size) : mData(data), mLeft(size) {}

    bool Bytes(size_t n, const char** out) {
        if (n > mLeft)
            return false;
        *out = mData;
        mData += n;
        mLeft -= n;
        return true;
    }
    bool Skip(size_t n) {
        const char* ignored;
        return Bytes(n, &ignored);
    }
    template <class T>
    bool Value(T& out) {
        const char* p;
        if (!Bytes(sizeof(T), &p))
            return false;
        std::memcpy(&out, p, sizeof(T));
        return true;
    }
    // A count of elements of size each that must fit in what is left.
    bool Count(size_t each, size_t& out) {
        int32_t n;
        if (!Value(n) || n < 0 || static_cast<uint64_t>(n) * each > mLeft)
            return false;
        out = static_cast<size_t>(n);
        return true;
    }
    // A length with the terminating zero, then the bytes; 0 for none.
    bool String(const char** text, size_t* length) {
        uint64_t size;
        if (!Value(size))
            return false;
        if (size == 0) {
            *text = nullptr;
            *length = 0;
            return true;
        }
        if (size > mLeft || !Bytes(static_cast<size_t>(size), text) || (*text)[size - 1] != '\0')
            return false;
        *length = static_cast<size_t>(size - 1);
        return true;
    }
    size_t Left() const { return mLeft; }

private:
    const char* mData;
    size_t mLeft;
};

bool ReadPrototype(cDumpReader& in, sPrototype& p, int depth) {
    if (depth > kMaxDepth)
        return false;
    const char* source;
    size_t sourceLength;
    int32_t lastLine;
    size_t n;
    if (!in.String(&source, &sourceLength) || !in.Value(p.firstLine) || !in.Value(lastLine) ||
        !in.Skip(4) || !in.Count(sizeof(uint32_t), n))
        return false;
    p.code.resize(n);
    for (uint32_t& i : p.code) {
        if (!in.Value(i))
            return false;
    }
    if (!in.Count(1, n))
        return false;
    p.constants.resize(n);
    for (sConstant& c : p.constants) {
        uint8_t type;
        if (!in.Value(type))
            return false;
        c.type = type;
        bool ok = true;
        switch (type) {
        case kConstNil: break;
        case kConstBoolean: ok = in.Skip(1); break;
        case kConstNumber: ok = in.Skip(sizeof(double)); break;
        case kConstString: ok = in.String(&c.text, &c.length); break;
        default: ok = false; break;
        }
        if (!ok)
            return false;
    }
    if (!in.Count(kMinPrototypeBytes, n))
        return false;
    p.nested.resize(n);
    for (sPrototype& child : p.nested) {
        if (!ReadPrototype(in, child, depth + 1))
            return false;
    }
    // Debug data: line numbers (none or one per instruction), locals and
    // upvalue names.
    if (!in.Count(sizeof(int32_t), n) || (n != 0 && n != p.code.size()))
        return false;
    p.lines.resize(n);
    for (int32_t& line : p.lines) {
        if (!in.Value(line))
            return false;
    }
    if (!in.Count(sizeof(uint64_t) + 2 * sizeof(int32_t), n))
        return false;
    for (size_t k = 0; k < n; ++k) {
        const char* name;
        size_t length;
        if (!in.String(&name, &length) || !in.Skip(2 * sizeof(int32_t)))
            return false;
    }
    if (!in.Count(sizeof(uint64_t), n))
        return false;
    for (size_t k = 0; k < n; ++k) {
        const char* name;
        size_t length;
        if (!in.String(&name, &length))
            return false;
    }
    return true;
}

bool Collect(const sPrototype& p, std::vector<sJBLua5GlobalRef>& out) {
    for (size_t pc = 0; pc < p.code.size(); ++pc) {
        const uint32_t i = p.code[pc];
        const uint32_t op = i & 0x3F;
        if (op != kOpGetGlobal && op != kOpSetGlobal)
            continue;
        const uint32_t k = i >> 14;
        if (k >= p.constants.size() || p.constants[k].type != kConstString)
            return false;
        sJBLua5GlobalRef ref;
        ref.kind = op == kOpGetGlobal ? kJBLua5GlobalRead : kJBLua5GlobalWrite;
        ref.line = p.lines.empty() ? 0 : p.lines[pc];
        ref.name.SetChars(p.constants[k].text, static_cast<uint32_t>(p.constants[k].length));
        out.push_back(std::move(ref));
    }
    for (const sPrototype& child : p.nested) {
        sJBLua5GlobalRef ref;
        ref.kind = kJBLua5NestedFunction;
        ref.line = child.firstLine;
        out.push_back(std::move(ref));
        if (!Collect(child, out))
            return false;
    }
    return true;
}

}  // namespace

bool JBLua5ScanFunctionDump(const char* data, size_t size, cJBLua5GlobalRefs& out) {
    cDumpReader in(data, size);
    const char* header;
    if (!in.Bytes(sizeof kHeader, &header) || std::memcmp(header, kHeader, sizeof kHeader) != 0)
        return false;
    sPrototype top;
    if (!ReadPrototype(in, top, 0) || in.Left() != 0)
        return false;
    std::vector<sJBLua5GlobalRef> found;
    if (!Collect(top, found))
        return false;
    out.insert(out.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    return true;
}
