#include "persist/game/h/QHStampTable.h"

#include <cstring>

#include "framework/io/h/JBHash.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBTextUtils.h"
#include "framework/text/h/JBVariant.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"

namespace {

// The smallest stored entry: three key words, the stamp and a variant's
// type code.
constexpr uint64_t kMinEntryBytes = 20;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// ---------------------------------------------------------------- stamp table

cQHStampTable::cQHStampTable() { mEntries.reserve(100); }

cQHStampTable::~cQHStampTable() {
    for (auto& [key, entry] : mEntries)
        entry.value->Release();
}

void cQHStampTable::Erase(Map::iterator it) {
    cIJBVariant* value = it->second.value;
    mEntries.erase(it);
    value->Release();
}

void cQHStampTable::Store(const cJBResourceKey& key, uint32_t stamp, cIJBVariant* held) {
    auto [it, added] = mEntries.try_emplace(key, Entry{held, stamp});
    if (!added) {
        cIJBVariant* old = it->second.value;
        it->second = Entry{held, stamp};
        old->Release();
    }
    mChanged = true;
}

bool cQHStampTable::Get(const cJBResourceKey& key, uint32_t stamp, cIJBVariant** out) {
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return false;
    if (it->second.stamp != stamp) {
        Erase(it);
        return false;
    }
    if (!out)
        return false;
    it->second.value->AddRef();
    *out = it->second.value;
    return true;
}

void cQHStampTable::Set(const cJBResourceKey& key, uint32_t stamp, const cIJBVariant& value) {
    cIJBVariant* copy = nullptr;
    if (!value.Clone(&copy) || !copy)
        return;
    Store(key, stamp, copy);
}

void cQHStampTable::Remove(const cJBResourceKey& key) {
    auto it = mEntries.find(key);
    if (it == mEntries.end())
        return;
    Erase(it);
    mChanged = true;
}

bool cQHStampTable::Read(cIJBPersistDBSerialRecord& record) {
    for (auto& [key, entry] : mEntries)
        entry.value->Release();
    mEntries.clear();
    uint32_t version = 0, count = 0;
    if (!record.ReadUint32(version) || version != kQHStampTableVersion || !record.ReadUint32(count))
        return false;
    // The record is outside input: a count its bytes cannot hold is refused
    // before the table grows.
    const uint64_t size = record.GetSize();
    const uint64_t position = record.GetPosition();
    if (position > size || count * kMinEntryBytes > size - position)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        cJBResourceKey key;
        uint32_t stamp = 0;
        cIJBVariant* value = nullptr;
        if (!record.ReadUint32x3(key.type, key.group, key.instance) || !record.ReadUint32(stamp) ||
            !record.ReadVariant(&value) || !value)
            return false;
        Store(key, stamp, value);
    }
    mChanged = false;
    return true;
}

bool cQHStampTable::Write(cIJBPersistDBSerialRecord& record) {
    if (!record.WriteUint32(kQHStampTableVersion) || !record.WriteUint32(static_cast<uint32_t>(mEntries.size())))
        return false;
    for (const auto& [key, entry] : mEntries)
        if (!record.WriteUint32x3(key.type, key.group, key.instance) || !record.WriteUint32(entry.stamp) ||
            !record.WriteVariant(*entry.value))
            return false;
    mChanged = false;
    return true;
}

// ---------------------------------------------------------------- snapshot

cQHFolderSnapshot::cQHFolderSnapshot(const cIJBString& folderPath, cIJBPersistResourceManager* manager) {
    mPath.AssignString(folderPath);
    if (mPath.Length() == 0 || !IsSeparator(mPath.Data()[mPath.Length() - 1]))
        mPath.AppendChars("\\", 1);
    const cJBResourceKey key{kQHSnapshotRecordType, 0, HashCRC32(mPath.CStr(), true), 0};
    const uint32_t stamp = JBGetFolderStamp(mPath);
    cIJBPersistDBSegment* segment = manager ? manager->GetCacheSegment() : nullptr;
    if (segment && stamp && ReadCache(*segment, key, stamp)) {
        mFromCache = true;
        return;
    }
    ListFolder();
    IndexEntries();
    if (segment && stamp && JBFolderStampSettled(stamp))
        WriteCache(*segment, key, stamp);
}

// Walks the listing text: the folder path, then one string per entry (kind
// byte with bit 7 set, then the name) up to an empty string. Every name must
// be a plain name inside the folder.
bool cQHFolderSnapshot::IndexEntries() {
    mEntries.clear();
    const char* p = mText.data();
    const char* end = p + mText.size();
    const char* pathEnd = static_cast<const char*>(std::memchr(p, 0, end - p));
    if (!pathEnd)
        return false;
    p = pathEnd + 1;
    while (p < end && *p) {
        const char* stringEnd = static_cast<const char*>(std::memchr(p, 0, end - p));
        if (!stringEnd || !(static_cast<uint8_t>(*p) & 0x80) ||
            !JBIsPlainFileName(p + 1, static_cast<uint32_t>(stringEnd - p - 1))) {
            mEntries.clear();
            return false;
        }
        mEntries.push_back(p);
        p = stringEnd + 1;
    }
    return p < end;
}

bool cQHFolderSnapshot::ReadCache(cIJBPersistDBSegment& segment, const cJBResourceKey& key, uint32_t stamp) {
    cIJBPersistDBRecord* record = nullptr;
    if (!segment.OpenRecord(key, &record, kJBRecordAccessRead) || !record)
        return false;
    bool ok = false;
    uint32_t stored = 0;
    const uint32_t size = record->GetSize();
    if (size >= 4 && record->Read(&stored, 4) && stored == stamp) {
        // Two zero bytes after the text end any string it leaves open.
        mText.assign(size - 4 + 2, 0);
        ok = (size == 4 || record->Read(mText.data(), size - 4)) && TextEqualsNoCase(mText.data(), mPath.CStr()) &&
             IndexEntries();
    }
    record->Commit();
    record->Release();
    if (!ok) {
        mText.clear();
        mEntries.clear();
    }
    return ok;
}

void cQHFolderSnapshot::ListFolder() {
    mText.assign(mPath.Data(), mPath.Data() + mPath.Length());
    mText.push_back(0);
    cXKDirectory listing(mPath, false, false, false);
    listing.Rescan();
    for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
        const sXKDirectoryEntry* entry = listing.GetEntry(i);
        // A name the framework's paths cannot reach as one entry is left out.
        if (!entry || !JBIsPlainFileName(entry->name.Data(), entry->name.Length()))
            continue;
        mText.push_back(static_cast<char>(entry->kind | 0x80));
        mText.insert(mText.end(), entry->name.Data(), entry->name.Data() + entry->name.Length());
        mText.push_back(0);
    }
    mText.push_back(0);
}

void cQHFolderSnapshot::WriteCache(cIJBPersistDBSegment& segment, const cJBResourceKey& key, uint32_t stamp) {
    cIJBPersistDBRecord* record = nullptr;
    if (!segment.OpenRecord(key, &record, kJBRecordAccessWrite) || !record)
        return;
    const bool ok = record->SetLength(0) && record->SetPosition(0) && record->Write(&stamp, 4) &&
                    record->Write(mText.data(), static_cast<uint32_t>(mText.size()));
    if (ok)
        record->Commit();
    else
        record->Abort();
    record->Release();
}

uint8_t cQHFolderSnapshot::GetKind() const {
    return AtEnd() ? 0 : static_cast<uint8_t>(static_cast<uint8_t>(*mEntries[mCursor]) & 0x7F);
}

const char* cQHFolderSnapshot::GetName() const { return AtEnd() ? "" : mEntries[mCursor] + 1; }

void cQHFolderSnapshot::GetFullPath(cIJBString& out) const {
    cXKString path(mPath);
    path.AppendCStr(GetName());
    out.AssignString(path);
}
