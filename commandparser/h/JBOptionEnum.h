#pragma once
// Keyword tables of the command language, and the folding and storage of
// command names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One pair of a declared keyword table; a table ends with a null name.
struct cJBOptionEnumPair {
    const char* name;
    int32_t value;
};

// Keyword-to-number table. Sorted by name length, then by the characters
// from the last one backwards, so most comparisons end at the first step.
// Names compare exactly and are expected to be unique.
class cJBOptionEnum {
public:
    explicit cJBOptionEnum(const cJBOptionEnumPair* table);

    // The value of name; fails with "Unknown enum '<name>'".
    int32_t ValueFromName(const char* name, size_t length) const;
    int32_t ValueFromCString(const char* name) const;
    // True and the value when name is in the table; value untouched otherwise.
    bool HasName(const char* name, int32_t& value) const;

    size_t GetCount() const { return mEntries.size(); }
    const char* GetName(size_t index) const { return mEntries[index].name.c_str(); }
    int32_t GetValue(size_t index) const { return mEntries[index].value; }

private:
    struct Entry {
        std::string name;
        int32_t value;
    };
    const Entry* Find(const char* name, size_t length) const;

    std::vector<Entry> mEntries;
};

// Clears bit 5 of every byte in place: ASCII letters become upper case (and
// a few other characters fold together, which is harmless for names that
// are folded alike when stored and looked up).
void FoldNameCase(char* text, size_t length);

// Append-only store of name copies in 4096-byte blocks. Copies are not
// terminated and are freed all at once.
class cJBNameArena {
public:
    static constexpr size_t kBlockSize = 4096;

    cJBNameArena() = default;
    cJBNameArena(const cJBNameArena&) = delete;
    cJBNameArena& operator=(const cJBNameArena&) = delete;
    ~cJBNameArena() { Clear(); }

    // The copy's address. A text longer than a block is refused with a
    // cError ("name too long").
    char* Add(const char* text, size_t length);
    void Clear();

private:
    std::vector<char*> mBlocks;
    size_t mUsed = kBlockSize;
};
