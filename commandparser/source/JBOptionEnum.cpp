#include "commandparser/h/JBOptionEnum.h"

#include <algorithm>
#include <cstring>

#include "commandparser/h/JBCommandParserError.h"

using nJBCommandParser::cError;

namespace {

// Length first, then the characters from the last one backwards as signed
// bytes: keywords of one table mostly differ in length or in their ending.
int CompareKeys(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (size_t i = aLength; i-- > 0;) {
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

}  // namespace

cJBOptionEnum::cJBOptionEnum(const cJBOptionEnumPair* table) {
    for (const cJBOptionEnumPair* pair = table; pair && pair->name; ++pair)
        mEntries.push_back(Entry{pair->name, pair->value});
    std::stable_sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
        return CompareKeys(a.name.data(), a.name.size(), b.name.data(), b.name.size()) < 0;
    });
}

const cJBOptionEnum::Entry* cJBOptionEnum::Find(const char* name, size_t length) const {
    auto at = std::lower_bound(mEntries.begin(), mEntries.end(), 0, [name, length](const Entry& e, int) {
        return CompareKeys(e.name.data(), e.name.size(), name, length) < 0;
    });
    if (at == mEntries.end() || CompareKeys(at->name.data(), at->name.size(), name, length) != 0)
        return nullptr;
    return &*at;
}

int32_t cJBOptionEnum::ValueFromName(const char* name, size_t length) const {
    if (!name)
        length = 0;
    if (const Entry* entry = Find(name ? name : "", length))
        return entry->value;
    const std::string written(name ? name : "", length);
    throw cError("Unknown enum '%s'", written.c_str());
}

int32_t cJBOptionEnum::ValueFromCString(const char* name) const {
    return ValueFromName(name, name ? std::strlen(name) : 0);
}

bool cJBOptionEnum::HasName(const char* name, int32_t& value) const {
    if (!name)
        return false;
    const Entry* entry = Find(name, std::strlen(name));
    if (!entry)
        return false;
    value = entry->value;
    return true;
}

void FoldNameCase(char* text, size_t length) {
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) & ~0x20u);
}

char* cJBNameArena::Add(const char* text, size_t length) {
    if (length > kBlockSize)
        throw cError("name too long");
    if (mBlocks.empty() || mUsed + length > kBlockSize) {
        mBlocks.push_back(new char[kBlockSize]);
        mUsed = 0;
    }
    char* copy = mBlocks.back() + mUsed;
    if (length)
        std::memcpy(copy, text, length);
    mUsed += length;
    return copy;
}

void cJBNameArena::Clear() {
    for (char* block : mBlocks)
        delete[] block;
    mBlocks.clear();
    mUsed = kBlockSize;
}
