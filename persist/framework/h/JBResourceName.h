#pragma once
// Scene-graph resource names and the keys they stand for.
//
// A name such as "floor_tile_txmt" may carry a group prefix ending in '!':
// "#0x7f0012ab!" or "##0x7f0012ab!" (a number, hexadecimal after "0x", else
// decimal), "*!" (the group text the caller passes), "!" (the default group)
// or any other text (a named group). The instance is the CRC-24 of the
// lower-cased name with the top byte 0xFF, the instance-high its CRC-32; the
// type comes from the caller or from the name's suffix. Stored records and
// package indexes depend on these exact values.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

struct cJBResourceKey;
class cIJBString;

constexpr uint32_t kSGDefaultGroup = 0x1C0532FA;
// The persistence system's group names (service 0x056B906E).
constexpr uint32_t kJBIID_cIQHGroupNameLookup = 0x2EFE1873;

// The persistence system's numbering of named groups. Without it a named
// group is the CRC-24 of its lower-cased name with the top byte 0x7F.
class cIQHGroupNameLookup : public cIJBUnknown {
public:
    // The same name gives the same id for the rest of the run.
    virtual uint32_t GetGroupId(const char* name) = 0;

protected:
    ~cIQHGroupNameLookup() = default;
};

// Fills out from the name; true. A non-zero type is used as given; groupText
// counts only with the "*!" prefix (null or empty: the group named "*").
bool ParseResourceName(cJBResourceKey& out, const char* name, uint32_t type, const char* groupText = nullptr);
// A name that ParseResourceName reads back to the group: the name with
// "#0x%08x!" in front unless the group is 0 or the default group; a non-empty
// groupText replaces group by that named group's id. A name starting with
// "##" is written unchanged. True.
bool FormatResourceName(cIJBString& out, const char* name, uint32_t group, const char* groupText = nullptr);

// An entry of the names whose instance keeps only its low 24 bits.
struct sJBIdAndName {
    uint32_t instance;
    const char* name;
};
// By instance, then by name without regard to case; 0 when equal.
int CompareIdAndName(const sJBIdAndName& a, const sJBIdAndName& b);
// The group id of a named group.
uint32_t NamedGroupId(const char* text);
