#include "persist/framework/h/XKWinKeyAccelerator.h"

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBKeyAcceleratorTable.h"
#include "persist/framework/h/JBPersistResource.h"

namespace {

using Numbers = std::array<uint32_t, 4>;

std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Leading digits of a base; the value saturates far above any key code so
// that an over-long number never wraps into a small one.
uint64_t LeadingNumber(std::string_view text, int base) {
    uint64_t value = 0;
    for (char c : text) {
        const int d = HexDigitValue(c);
        if (d < 0 || d >= base)
            break;
        value = value > 0xFFFFFFFFull ? value : value * base + static_cast<uint64_t>(d);
    }
    return value;
}

bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!IsDigit(c))
            return false;
    return true;
}

// A value token that is a number as a whole, read as the 32-bit C library
// reads it: base from the token ("0x" hexadecimal, a leading 0 octal, else
// decimal); unsigned numbers beyond 32 bits give 0xFFFFFFFF, signed ones
// (tokens beginning with '-') clamp to the signed 32-bit range.
bool ParseValue(std::string_view token, uint32_t& out) {
    const bool isSigned = !token.empty() && token[0] == '-';
    bool negative = false;
    size_t at = 0;
    if (at < token.size() && (token[at] == '+' || token[at] == '-'))
        negative = token[at++] == '-';
    int base = 10;
    if (token.size() - at >= 2 && token[at] == '0' && (token[at + 1] == 'x' || token[at + 1] == 'X') &&
        token.size() - at > 2 && HexDigitValue(token[at + 2]) >= 0) {
        base = 16;
        at += 2;
    } else if (at < token.size() && token[at] == '0') {
        base = 8;
    }
    if (at >= token.size())
        return false;
    uint64_t magnitude = 0;
    for (; at < token.size(); ++at) {
        const int d = HexDigitValue(token[at]);
        if (d < 0 || d >= base)
            return false;
        magnitude = magnitude > 0xFFFFFFFFull ? magnitude : magnitude * base + static_cast<uint64_t>(d);
    }
    if (isSigned) {
        const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
        out = static_cast<uint32_t>(value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : value);
    } else if (magnitude > 0xFFFFFFFFull) {
        out = 0xFFFFFFFFu;
    } else {
        out = negative ? 0 - static_cast<uint32_t>(magnitude) : static_cast<uint32_t>(magnitude);
    }
    return true;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool BeginsWithAny(std::string_view text, std::initializer_list<std::string_view> starts) {
    for (std::string_view s : starts)
        if (text.substr(0, s.size()) == s)
            return true;
    return false;
}

// The key-name table, in the order its tests are made; 0 when no row fits.
uint64_t KeyFromName(std::string_view t) {
    struct Row {
        std::string_view part;
        uint32_t key;
    };
    static constexpr Row kContains[] = {
        {"numlock", 144}, {"capslock", 20}, {"scrolllock", 145}, {"back", 8},      {"tab", 9},
        {"return", 13},   {"enter", 13},    {"pause", 19},       {"break", 3},     {"cancel", 3},
        {"esc", 27},      {"space", 32},    {"pageup", 33},      {"pagedown", 34}, {"end", 35},
        {"home", 36},     {"left", 37},     {"up", 38},          {"right", 39},    {"down", 40},
        {"printscreen", 44}, {"insert", 45}, {"delete", 46},     {"help", 47},
    };
    for (const Row& row : kContains)
        if (Contains(t, row.part))
            return row.key;
    if (BeginsWithAny(t, {"`", "~"}))
        return 192;
    if (BeginsWithAny(t, {"-", "_"}))
        return 189;
    if (BeginsWithAny(t, {"=", "+"}))
        return 187;
    if (BeginsWithAny(t, {"[", "{"}))
        return 219;
    if (BeginsWithAny(t, {"]", "}"}))
        return 221;
    if (BeginsWithAny(t, {"\\", "|"}))
        return 220;
    if (BeginsWithAny(t, {";", ":", "semicolon"}))
        return 186;
    if (BeginsWithAny(t, {"'", "\""}))
        return 222;
    if (BeginsWithAny(t, {",", "<"}))
        return 188;
    if (BeginsWithAny(t, {".", ">"}))
        return 190;
    if (BeginsWithAny(t, {"/", "?"}))
        return 191;
    if (t.size() >= 2 && t[0] == 'f' && IsDigit(t[1]))
        return 111 + LeadingNumber(t.substr(1), 10);
    if (Contains(t, "numpad")) {
        const std::string_view rest = Trim(t.size() > 6 ? t.substr(6) : std::string_view());
        if (AllDigits(rest))
            return 96 + LeadingNumber(rest, 10);
        if (Contains(rest, "*"))
            return 106;
        if (Contains(rest, "+"))
            return 107;
        if (Contains(rest, "-"))
            return 109;
        if (Contains(rest, "."))
            return 110;
        if (Contains(rest, "/"))
            return 111;
    }
    return 0;
}

class cXKWinKeyAcceleratorRes final : public cIXKWinKeyAcceleratorRes, public cJBPersistResource {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIXKWinKeyAcceleratorRes*>(this), iid, out,
                                 {kJBIID_cIXKWinKeyAcceleratorRes}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool EnumerateBindings(cIJBKeyAcceleratorTable* table) override {
        if (!table)
            return true;
        // A copy, so that a table that calls back cannot disturb the walk.
        const Bindings bindings = mBindings;
        for (const auto& [key, numbers] : bindings) {
            const cJBWinMessage record{numbers[0], numbers[1], numbers[2], numbers[3]};
            table->AddBinding(key, &record);
        }
        return true;
    }
    bool ParseText(cIJBPersistDBSerialRecord* record) override {
        if (!record)
            return true;
        std::string line;
        char chunk[4096];
        for (;;) {
            const uint32_t size = record->GetSize(), at = record->GetPosition();
            const uint32_t n = at >= size ? 0 : (size - at < sizeof chunk ? size - at : sizeof chunk);
            if (n == 0 || !record->Read(chunk, n))
                break;
            for (uint32_t i = 0; i < n; ++i) {
                if (chunk[i] == '\r' || chunk[i] == '\n') {
                    ParseLine(line);
                    line.clear();
                } else {
                    line += chunk[i];
                }
            }
        }
        ParseLine(line);
        return true;
    }
    bool WriteText(cIJBPersistDBSerialRecord*) override { return false; }
    bool Reserved6() override { return false; }
    bool GetClassName(cIJBString& out) override {
        out.SetCStr("cXKWinKeyAcceleratorRes");
        return true;
    }
    bool Reserved8() override { return false; }

private:
    using Bindings = std::map<uint32_t, Numbers, std::less<uint32_t>,
                              JBAllocator<std::pair<const uint32_t, Numbers>>>;

    ~cXKWinKeyAcceleratorRes() override = default;

    void ParseLine(const std::string& text) {
        const std::string_view line = Trim(text);
        if (line.size() < 2 || line[0] == ';' || line.substr(0, 2) == "//")
            return;
        const size_t hex = line.find("0x");
        const size_t equals = line.find('=');
        if (hex == std::string_view::npos || equals == std::string_view::npos)
            return;
        std::string_view keyPart = line.substr(0, equals);
        std::string_view valuePart = line.substr(equals + 1);
        // "control = = 0x10" binds the equals key itself.
        const size_t second = line.find('=', equals + 1);
        if (second != std::string_view::npos && second < hex) {
            keyPart = line.substr(0, second - 1);
            valuePart = line.substr(second + 1);
        }

        bool release = false, control = false, shift = false, alt = false, all = false;
        uint64_t key = 0;
        for (std::string_view rest = keyPart; !rest.empty();) {
            const size_t blank = rest.find(' ');
            std::string token(Trim(rest.substr(0, blank)));
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            for (char& c : token)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            if (token.empty())
                continue;
            if (token == "down" && key) {
                release = false;
            } else if (token == "up" && key) {
                release = true;
            } else if (token == "control") {
                control = true;
            } else if (token == "shift") {
                shift = true;
            } else if (token == "alt") {
                alt = true;
            } else if (token == "all") {
                all = true;
            } else if (token.size() == 1 && ((token[0] >= 'a' && token[0] <= 'z') || IsDigit(token[0]))) {
                key = static_cast<uint64_t>(token[0] >= 'a' ? token[0] - 'a' + 'A' : token[0]);
            } else if (token.substr(0, 2) == "0x") {
                key = LeadingNumber(std::string_view(token).substr(2), 16);
            } else if (AllDigits(token)) {
                key = LeadingNumber(token, 10);
            } else if (const uint64_t named = KeyFromName(token)) {
                key = named;
            }
        }
        // A key code that does not fit its 16 bits would spill into the
        // modifier bits; such a line binds nothing.
        if (key > 0xFFFF)
            return;

        Numbers numbers{0, 0, 0, 0};
        const size_t quote = valuePart.find('"');
        if (quote != std::string_view::npos)
            valuePart = valuePart.substr(0, quote);
        size_t taken = 0;
        for (std::string_view rest = valuePart; !rest.empty() && taken < 4;) {
            const size_t blank = rest.find(' ');
            const std::string_view token = Trim(rest.substr(0, blank));
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            uint32_t value = 0;
            if (!token.empty() && ParseValue(token, value))
                numbers[taken++] = value;
        }

        if (key == 0) {
            if (control) {
                key = 17;
                control = false;
            } else if (shift) {
                key = 16;
                shift = false;
            } else if (alt) {
                key = 18;
                alt = false;
            } else {
                return;
            }
        }
        uint32_t code = static_cast<uint32_t>(key);
        if (release)
            code |= kJBKeyRelease;
        if (!all) {
            code |= (control ? kJBKeyControl : 0) | (shift ? kJBKeyShift : 0) | (alt ? kJBKeyAlt : 0);
            mBindings.try_emplace(code, numbers);
            return;
        }
        for (uint32_t combination = 0; combination < 8; ++combination) {
            const uint32_t modifiers = (combination & 1 ? kJBKeyControl : 0) | (combination & 2 ? kJBKeyShift : 0) |
                                       (combination & 4 ? kJBKeyAlt : 0);
            mBindings.try_emplace(code | modifiers, numbers);
        }
    }

    Bindings mBindings;
};

class cXKWinKeyAcceleratorFactory final : public cJBResourceFactory {
protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        if (type != kJBResourceTypeKeyAccelerators)
            return false;
        cJBRefPtr<cIXKWinKeyAcceleratorRes> resource(
            static_cast<cIXKWinKeyAcceleratorRes*>(JBCreateKeyAcceleratorResource()));
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIXKWinKeyAcceleratorRes> accelerators;
        if (!resource ||
            !resource->QueryInterface(kJBIID_cIXKWinKeyAcceleratorRes, accelerators.ReceiveInto()))
            return false;
        return accelerators->ParseText(record);
    }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

}  // namespace

cIJBUnknown* JBCreateKeyAcceleratorFactory() {
    return static_cast<cIJBResourceFactory*>(new cXKWinKeyAcceleratorFactory);
}

cIJBUnknown* JBCreateKeyAcceleratorResource() {
    return static_cast<cIXKWinKeyAcceleratorRes*>(new cXKWinKeyAcceleratorRes);
}
