#pragma once
// The 128-bit id of a piece of exchanged content: four 32-bit words, written
// as 32 lower-case hexadecimal digits, word 0 first. Packages name each file
// they carry by it and the content registry files packages under it.

#include <cstdint>
#include <string>

class cIJBString;

struct cQHContentId {
    uint32_t words[4] = {0, 0, 0, 0};

    bool IsNull() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    bool operator==(const cQHContentId& other) const {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
    bool operator!=(const cQHContentId& other) const { return !(*this == other); }
};

// "%08x%08x%08x%08x", followed by ".kyns" unless bare.
void FormatContentId(const cQHContentId& id, cIJBString& out, bool bare);
std::string ContentIdText(const cQHContentId& id);

// The identifier text of a package manifest, read from its end: the last
// eight characters (or fewer) give word 3, the eight before them word 2 and
// so on; each group is hexadecimal up to its first other character (a
// leading "0x" is allowed); characters before the last 32 are ignored.
cQHContentId ParseContentIdFromEnd(const char* text, std::size_t length);
