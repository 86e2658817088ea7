#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/io/h/JBHash.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBDBRecordDirectoryFile.h"
#include "platform/h/PlatClock.h"
#include "platform/h/PlatDir.h"

namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Exactly 8 hexadecimal digits (the caller counted them).
uint32_t Hex8(const char* p) {
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = p[i];
        const uint32_t digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value << 4 | digit;
    }
    return value;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string LowerText(const char* text, std::size_t n) {
    std::string out(text, n);
    for (char& c : out)
        c = Lower(c);
    return out;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Where the name begins: after the last separator.
uint32_t NameStart(const cIJBString& path) {
    uint32_t at = path.Length();
    while (at > 0 && !IsSeparator(path.Data()[at - 1]))
        --at;
    return at;
}

// Splits name.extension at the last '.'; without one the extension is empty.
void SplitName(const char* text, uint32_t n, uint32_t& nameLength, const char*& extension, uint32_t& extensionLength) {
    uint32_t dot = n;
    while (dot > 0 && text[dot - 1] != '.')
        --dot;
    if (dot == 0) {
        nameLength = n;
        extension = text + n;
        extensionLength = 0;
    } else {
        nameLength = dot - 1;
        extension = text + dot;
        extensionLength = n - dot;
    }
}

// Keeps the segment alive across calls that may drop what the timer or the
// open records held of it.
class cHoldSelf {
public:
    explicit cHoldSelf(cIJBUnknown& self) : mSelf(self) { mSelf.AddRef(); }
    ~cHoldSelf() { mSelf.Release(); }
    cHoldSelf(const cHoldSelf&) = delete;
    cHoldSelf& operator=(const cHoldSelf&) = delete;

private:
    cIJBUnknown& mSelf;
};

void AppendUint32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool ReadUint32(cIJBPersistDBRecord& record, uint32_t& v) {
    uint8_t b[4];
    if (!record.Read(b, 4))
        return false;
    v = b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    return true;
}

// A file of the folder whose name the framework's paths reach as one entry
// (a name holding '\' would name a path elsewhere once joined).
bool IsListedFile(const sXKDirectoryEntry* entry) {
    return entry && entry->kind == kXKDirEntryFile && JBIsPlainFileName(entry->name.Data(), entry->name.Length());
}

void ConfigurationEntry(const cIJBString& key, const cIJBString& value, JBWord user) {
    auto* segment = reinterpret_cast<cJBDBSegmentDirectoryFiles*>(user);
    if (ParseHexUInt32(key.CStr()) == segment->GetDefaultGroup())
        segment->ApplyTypeConfiguration(value.CStr());
}

}  // namespace

// ---------------------------------------------------------------- folder stamps

uint32_t JBGetFolderStamp(const cIJBString& folderPath) {
    std::string path(folderPath.Data(), folderPath.Length());
    if (!path.empty() && IsSeparator(path.back()))
        path.pop_back();
    if (path.empty())
        return 0;
    plat::VolumeInfo volume;
    if (plat::GetVolumeInformation(path, volume) && !volume.folderTimesTrusted)
        return 0;
    const int64_t time = GetFileTimeByPath(cXKString(path), kJBFileTimeModification);
    return time > 0 && time <= 0xFFFFFFFFll ? static_cast<uint32_t>(time) : 0;
}

bool JBFolderStampSettled(uint32_t stamp) { return plat::WallSeconds() - static_cast<int64_t>(stamp) >= 2; }

bool JBIsPlainFileName(const char* name, uint32_t length) {
    if (!name || length == 0 || length > kJBMaxCachedNameLength)
        return false;
    if ((length == 1 && name[0] == '.') || (length == 2 && name[0] == '.' && name[1] == '.'))
        return false;
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] == '\0' || IsSeparator(name[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------- type map

bool cJBResourceTypeMap::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBResourceTypeMap*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBResourceTypeMap});
}

uint32_t cJBResourceTypeMap::AddRef() { return ++mRefCount; }

uint32_t cJBResourceTypeMap::Release() {
    if (mRefCount < 2) {
        mRefCount = 0;
        if (!mEmbedded)
            delete this;
        return 0;
    }
    return --mRefCount;
}

bool cJBResourceTypeMap::Add(uint32_t type, const cIJBString& extension) {
    auto at = std::upper_bound(mEntries.begin(), mEntries.end(), type,
                               [](uint32_t t, const std::pair<uint32_t, cXKString>& e) { return t < e.first; });
    mEntries.emplace(at, type, cXKString(extension));
    return true;
}

bool cJBResourceTypeMap::FindType(const char* extension, uint32_t length, uint32_t& type) const {
    if (length > 0 && extension[0] == '.') {
        ++extension;
        --length;
    }
    for (const auto& [t, e] : mEntries)
        if (e.Length() == length && TextEqualsNoCase(e.Data(), extension, length)) {
            type = t;
            return true;
        }
    return false;
}

bool cJBResourceTypeMap::FindType(const cIJBString& extension, uint32_t& type) {
    return FindType(extension.Data(), extension.Length(), type);
}

bool cJBResourceTypeMap::GetExtension(const uint32_t& type, cIJBString& out) {
    auto at = std::lower_bound(mEntries.begin(), mEntries.end(), type,
                               [](const std::pair<uint32_t, cXKString>& e, uint32_t t) { return e.first < t; });
    if (at == mEntries.end() || at->first != type)
        return false;
    out.AssignString(at->second);
    return true;
}

bool cJBResourceTypeMap::Holds(uint32_t type, const cIJBString& extension) const {
    for (const auto& [t, e] : mEntries)
        if (t == type && e.EqualsString(extension, false))
            return true;
    return false;
}

void cJBResourceTypeMap::Clear() { mEntries.clear(); }

void cJBResourceTypeMap::CopyFrom(cIJBResourceTypeMap* other) {
    if (other == this)
        return;
    mEntries.clear();
    if (auto* map = static_cast<cJBResourceTypeMap*>(other))
        mEntries = map->mEntries;
}

uint32_t cJBResourceTypeMap::GetCount() { return static_cast<uint32_t>(mEntries.size()); }

// ---------------------------------------------------------------- segment

cJBDBSegmentDirectoryFiles::cJBDBSegmentDirectoryFiles() {
    mKeys.reserve(100);
    mInstanceCache.reserve(100);
}

cJBDBSegmentDirectoryFiles::~cJBDBSegmentDirectoryFiles() {
    // Runs this class's own steps: a derived part is gone already.
    cJBDBSegmentDirectoryFiles::Shutdown();
}

bool cJBDBSegmentDirectoryFiles::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBSegmentDirectoryFiles*>(this), iid, out,
                             {kJBIID_cIJBPersistDBSegmentDirectoryFiles}) ||
           cJBDBSegment::QueryInterface(iid, out);
}

uint32_t cJBDBSegmentDirectoryFiles::AddRef() { return cJBDBSegment::AddRef(); }
uint32_t cJBDBSegmentDirectoryFiles::Release() { return cJBDBSegment::Release(); }

cIJBPersistDBSegment* cJBDBSegmentDirectoryFiles::GetSegment() { return this; }

bool cJBDBSegmentDirectoryFiles::Init() {
    mInitialised = true;
    return true;
}

bool cJBDBSegmentDirectoryFiles::Shutdown() {
    cHoldSelf hold(static_cast<cIJBPersistDBSegment&>(*this));
    ScopedLock guard(mLock);
    if (!mInitialised)
        return true;
    mRefreshTimer.Cancel();
    // Closed while still initialised, so that a derived close can still store
    // what it holds back.
    if (mAccess)
        Close();
    mInitialised = false;
    mNextUniqueInstance = 1;
    mPath.SetCStr("");
    mDefaultGroup = 0;
    mSegmentId = 0;
    mHexAtStart = true;
    mHexAtEnd = false;
    mTypeMap.Clear();
    mKeys.clear();
    mInstanceCache.clear();
    if (cIJBPersistDBFileNamer* namer = std::exchange(mNamer, nullptr))
        namer->Release();
    return cJBDBSegment::Shutdown();
}

void cJBDBSegmentDirectoryFiles::LogError(const char*) {}

void cJBDBSegmentDirectoryFiles::LogErrorf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    JBVFormat(text, sizeof text, format, args);
    va_end(args);
    LogError(text);
}

void cJBDBSegmentDirectoryFiles::RunDeferredOpen() {
    if (mAccess || (!mDeferredRead && !mDeferredWrite))
        return;
    if (!Open(mDeferredRead, mDeferredWrite) && mDeferredRead && mDeferredWrite)
        Open(true, false);
}

bool cJBDBSegmentDirectoryFiles::SetOpenMode(bool read, bool write) {
    ScopedLock guard(mLock);
    mDeferredRead = read;
    mDeferredWrite = write;
    return true;
}

bool cJBDBSegmentDirectoryFiles::IsOpen() { return mAccess != 0; }
bool cJBDBSegmentDirectoryFiles::IsOpenForWrite() { return (mAccess & kJBRecordAccessWrite) != 0; }
bool cJBDBSegmentDirectoryFiles::Flush() { return true; }

bool cJBDBSegmentDirectoryFiles::SetSegmentID(const uint32_t& id) {
    mSegmentId = id;
    if (mDefaultGroup == 0)
        mDefaultGroup = id;
    return true;
}

bool cJBDBSegmentDirectoryFiles::Open(bool read, bool write) {
    ScopedLock guard(mLock);
    if (mAccess)
        return true;
    if (!mInitialised || mPath.Length() == 0 || (!read && !write)) {
        LogError("cJBDBSegmentDirectoryFiles::Open: Unable to open for one of various reasons.\n");
        return false;
    }
    mAccess = static_cast<uint8_t>((read ? kJBRecordAccessRead : 0) | (write ? kJBRecordAccessWrite : 0));
    ReadConfiguration();
    if (!BuildKeyList()) {
        // A folder that cannot be listed leaves the segment closed, so that a
        // later Open tries again instead of answering from an empty table.
        mAccess = 0;
        mKeys.clear();
        mInstanceCache.clear();
        return false;
    }
    if (mAutoRefresh && !mRefreshTimer.IsRunning())
        StartRefreshTimer();
    return true;
}

bool cJBDBSegmentDirectoryFiles::Close() {
    cHoldSelf hold(static_cast<cIJBPersistDBSegment&>(*this));
    ScopedLock guard(mLock);
    if (!mAccess)
        return true;
    for (auto& [key, entry] : mKeys) {
        for (cJBDBRecordDirectoryFile* record : entry.records) {
            record->CommitFile();
            record->Detach();
            record->Release();
        }
        entry.records.clear();
    }
    mAccess = 0;
    mKeys.clear();
    mInstanceCache.clear();
    mFromKeyList = false;
    return true;
}

cIJBString* cJBDBSegmentDirectoryFiles::GetPathString() { return &mPath; }

bool cJBDBSegmentDirectoryFiles::GetPath(cIJBString& out) {
    ScopedLock guard(mLock);
    out.AssignString(mPath);
    return true;
}

bool cJBDBSegmentDirectoryFiles::SetPath(const cIJBString& path) {
    ScopedLock guard(mLock);
    if (mAccess || path.Length() == 0)
        return false;
    mPath.AssignString(path);
    if (!IsSeparator(mPath.Data()[mPath.Length() - 1]))
        mPath.AppendChars("\\", 1);
    return true;
}

void cJBDBSegmentDirectoryFiles::SetDefaultGroup(uint32_t group) { mDefaultGroup = group; }
uint32_t cJBDBSegmentDirectoryFiles::GetDefaultGroup() { return mDefaultGroup; }
cIJBResourceTypeMap* cJBDBSegmentDirectoryFiles::GetTypeMap() { return &mTypeMap; }

bool cJBDBSegmentDirectoryFiles::CopyTypeMap(cIJBResourceTypeMap** out) {
    if (!out)
        return false;
    auto* map = new cJBResourceTypeMap;
    map->CopyFrom(&mTypeMap);
    map->AddRef();
    *out = map;
    return true;
}

bool cJBDBSegmentDirectoryFiles::AddTypeExtension(uint32_t type, const cIJBString& extension) {
    ScopedLock guard(mLock);
    return mTypeMap.Add(type, extension);
}

void cJBDBSegmentDirectoryFiles::SetHexNames(bool atStart, bool atEnd) {
    mHexAtStart = atStart;
    mHexAtEnd = atEnd;
}

void cJBDBSegmentDirectoryFiles::SetHashedNames(bool on) { mHashedNames = on; }
void cJBDBSegmentDirectoryFiles::SetMatchWithoutInstanceHigh(bool on) { mMatchWithoutHigh = on; }
void cJBDBSegmentDirectoryFiles::SetFallBackToInstanceLow(bool on) { mFallBackToLow = on; }

void cJBDBSegmentDirectoryFiles::SetFileNamer(cIJBPersistDBFileNamer* namer) {
    ScopedLock guard(mLock);
    if (namer)
        namer->AddRef();
    if (cIJBPersistDBFileNamer* old = std::exchange(mNamer, namer))
        old->Release();
}

cIJBPersistDBFileNamer* cJBDBSegmentDirectoryFiles::GetFileNamer() { return mNamer; }

// ---------------------------------------------------------------- configuration

void cJBDBSegmentDirectoryFiles::ReadConfiguration() {
    cIJBFrameWork* framework = GetFrameWork();
    cJBRefPtr<cIJBStringMap> map;
    if (!framework || !framework->FindService(kJBSID_StringMapService, kJBIID_cIJBStringMap, map.ReceiveInto()) ||
        !map)
        return;
    map->EnumerateScheme(kJBDirectoryFilesScheme, &ConfigurationEntry, reinterpret_cast<JBWord>(this));
}

void cJBDBSegmentDirectoryFiles::ApplyTypeConfiguration(const char* value) {
    static constexpr std::string_view kHashedMarker = ":filenameasinstanceid";
    std::string_view rest = value ? value : "";
    ScopedLock guard(mLock);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        if (item.empty())
            break;
        std::string text = LowerText(item.data(), item.size());
        uint32_t type = 0;
        std::string extension = text;
        if (const std::size_t colon = text.find(':'); colon != std::string::npos) {
            type = ParseHexUInt32(text.substr(0, colon).c_str());
            extension = text.substr(colon + 1);
        }
        if (extension.size() >= kHashedMarker.size())
            if (const std::size_t at = extension.find(kHashedMarker); at != std::string::npos) {
                mHashedNames = true;
                extension.resize(at);
            }
        const cXKString ext(extension);
        if (!mTypeMap.Holds(type, ext))
            mTypeMap.Add(type, ext);
        if (extension.empty())
            break;
    }
}

// ---------------------------------------------------------------- names and keys

bool cJBDBSegmentDirectoryFiles::KeyFromText(const char* name, uint32_t n, const char* extension, uint32_t m,
                                             cJBResourceKey& out) {
    if (mNamer) {
        cXKString joined(name, n);
        joined.AppendChars(".", 1);
        joined.AppendChars(extension, m);
        if (!mNamer->KeyFromFileName(joined, out, this))
            return false;
    } else {
        uint32_t group = mDefaultGroup;
        uint32_t instance = 0;
        bool named = false;
        if (n >= 8 && mHexAtStart) {
            uint32_t digits = 0;
            while (digits < 16 && digits < n && IsHexDigit(name[digits]))
                ++digits;
            if (digits >= 8) {
                instance = Hex8(name);
                if (digits == 16)
                    group = Hex8(name + 8);
                named = true;
            }
        }
        if (!named && n >= 8 && mHexAtEnd) {
            uint32_t digits = 0;
            while (digits < 16 && digits < n && IsHexDigit(name[n - 1 - digits]))
                ++digits;
            if (digits == 16) {
                group = Hex8(name + n - 8);
                instance = Hex8(name + n - 16);
                named = true;
            } else if (digits >= 8) {
                instance = Hex8(name + n - 8);
                named = true;
            }
        }
        if (!named) {
            if (!mHashedNames)
                return false;
            instance = HashCRC24(std::string(name, n).c_str(), false) | 0xFF000000u;
        }
        uint32_t type = 0;
        if (!mTypeMap.FindType(extension, m, type)) {
            if (m > 0 && extension[0] == '.') {
                ++extension;
                --m;
            }
            if (m != 8)
                return false;
            type = ParseHexUInt32(std::string(extension, m).c_str());
        }
        out.type = type;
        out.group = group;
        out.instance = instance;
    }
    if (mKeyTranslator) {
        const cJBResourceKey in = out;
        mKeyTranslator->ToResourceKey(in, out);
    }
    return true;
}

bool cJBDBSegmentDirectoryFiles::KeyFromFileName(const cIJBString& name, const cIJBString& extension,
                                                 cJBResourceKey& out) {
    ScopedLock guard(mLock);
    return KeyFromText(name.Data(), name.Length(), extension.Data(), extension.Length(), out);
}

bool cJBDBSegmentDirectoryFiles::KeyFromListedName(const cIJBString& fileName, cJBResourceKey& out) {
    uint32_t nameLength = 0;
    const char* extension = nullptr;
    uint32_t extensionLength = 0;
    SplitName(fileName.Data(), fileName.Length(), nameLength, extension, extensionLength);
    out = {};
    return KeyFromText(fileName.Data(), nameLength, extension, extensionLength, out);
}

bool cJBDBSegmentDirectoryFiles::IsResourceFileName(const cIJBString& path) {
    ScopedLock guard(mLock);
    if (mNamer)
        return mNamer->IsResourceFileName(path, this);
    const uint32_t start = NameStart(path);
    const cXKString fileName(path.Data() + start, path.Length() - start);
    cJBResourceKey key;
    return KeyFromListedName(fileName, key);
}

bool cJBDBSegmentDirectoryFiles::GetFileNameFromKey(const cJBResourceKey& key, cIJBString& name,
                                                    cIJBString& extension) {
    ScopedLock guard(mLock);
    cJBResourceKey file = key;
    if (mKeyTranslator)
        mKeyTranslator->ToFileKey(key, file);
    if (mNamer)
        return mNamer->GetFileNameFromKey(file, name, extension, this);
    if (!mTypeMap.GetExtension(file.type, extension)) {
        LogError("cJBDBSegmentDirectoryFiles::GetFileNameFromKey: Unrecognized resource type.\n");
        return false;
    }
    if (file.group == mDefaultGroup)
        name.Format("%8.8x", file.instance);
    else
        name.Format("%8.8x%8.8x", file.instance, file.group);
    return true;
}

bool cJBDBSegmentDirectoryFiles::GetNewFileName(const cJBResourceKey& key, cIJBString& name, cIJBString& extension) {
    return GetFileNameFromKey(key, name, extension);
}

cJBDBSegmentDirectoryFiles::KeyTable::iterator cJBDBSegmentDirectoryFiles::LookUp(const cJBResourceKey& key) {
    auto it = mKeys.find(key);
    if (it != mKeys.end())
        return it;
    if (mFallBackToLow && key.instanceHigh != 0) {
        cJBResourceKey low = key;
        low.instanceHigh = 0;
        return mKeys.find(low);
    }
    if (!mMatchWithoutHigh || key.instanceHigh != 0)
        return mKeys.end();
    // The cache is keyed by the instance alone: instances are hashes of
    // names, so one instance rarely stands for two resources.
    if (auto cached = mInstanceCache.find(key.instance); cached != mInstanceCache.end()) {
        if (!cached->second.found)
            return mKeys.end();
        cJBResourceKey high = key;
        high.instanceHigh = cached->second.instanceHigh;
        return mKeys.find(high);
    }
    for (auto walk = mKeys.begin(); walk != mKeys.end(); ++walk) {
        const cJBResourceKey& k = walk->first;
        if (k.type == key.type && k.group == key.group && k.instance == key.instance) {
            mInstanceCache[key.instance] = {true, k.instanceHigh};
            return walk;
        }
    }
    mInstanceCache[key.instance] = {false, 0};
    return mKeys.end();
}

cXKString cJBDBSegmentDirectoryFiles::PathOf(const cIJBString& fileName) const {
    cXKString path(mPath);
    path.AppendString(fileName);
    return path;
}

const cJBResourceKey* cJBDBSegmentDirectoryFiles::FindKey(const cJBResourceKey& key) {
    auto it = LookUp(key);
    return it == mKeys.end() ? nullptr : &it->first;
}

bool cJBDBSegmentDirectoryFiles::GetFileNameOfKey(const cJBResourceKey& key, cIJBString& out) {
    ScopedLock guard(mLock);
    auto it = LookUp(key);
    if (it == mKeys.end())
        return false;
    out.AssignString(it->second.fileName);
    return true;
}

bool cJBDBSegmentDirectoryFiles::GetFullPathOfKey(const cJBResourceKey& key, cIJBString& out) {
    ScopedLock guard(mLock);
    auto it = LookUp(key);
    if (it == mKeys.end())
        return false;
    const cXKString path = PathOf(it->second.fileName);
    out.AssignString(path);
    return true;
}

bool cJBDBSegmentDirectoryFiles::MakeUniqueKey(uint32_t type, cJBResourceKey& out) {
    ScopedLock guard(mLock);
    RunDeferredOpen();
    if (!mInitialised)
        return false;
    cJBResourceKey key{type, mDefaultGroup, 0, out.instanceHigh};
    while (mNextUniqueInstance != 0xFFFFFFFFu) {
        key.instance = mNextUniqueInstance++;
        if (mKeys.find(key) == mKeys.end()) {
            out = key;
            return true;
        }
    }
    return false;
}

uint32_t cJBDBSegmentDirectoryFiles::GetFileNames(cIJBString** names, uint32_t count) {
    ScopedLock guard(mLock);
    if (!names)
        return static_cast<uint32_t>(mKeys.size());
    uint32_t filled = 0;
    for (auto it = mKeys.begin(); it != mKeys.end() && filled < count && names[filled]; ++it, ++filled)
        names[filled]->AssignString(it->second.fileName);
    return filled;
}

// ---------------------------------------------------------------- the key list

cJBResourceKey cJBDBSegmentDirectoryFiles::KeyListRecordKey() const {
    const std::string path = LowerText(mPath.Data(), mPath.Length());
    return {kJBKeyListRecordType, 0, HashCRC32(path.c_str(), false), 0};
}

bool cJBDBSegmentDirectoryFiles::ReadKeyListRecord(uint32_t stamp, const cJBResourceKey& recordKey) {
    cIJBPersistDBRecord* record = nullptr;
    if (!mCacheSegment->OpenRecord(recordKey, &record, kJBRecordAccessRead) || !record)
        return false;
    // The cache is a user-writable file: every count and length is checked
    // against the bytes that are there, and every name must stay inside the
    // folder, before anything is used.
    std::vector<std::pair<cJBResourceKey, cXKString>> entries;
    const uint64_t size = record->GetSize();
    uint32_t stored = 0;
    uint32_t count = 0;
    bool ok = size >= 8 && ReadUint32(*record, stored) && stored == stamp && ReadUint32(*record, count) &&
              static_cast<uint64_t>(count) * 16 <= size - 8;
    uint64_t used = 8;
    for (uint32_t i = 0; ok && i < count; ++i) {
        cJBResourceKey key;
        uint32_t length = 0;
        ok = ReadUint32(*record, key.type) && ReadUint32(*record, key.group) && ReadUint32(*record, key.instance) &&
             ReadUint32(*record, length);
        used += 16;
        ok = ok && length > 0 && length <= kJBMaxCachedNameLength && used + length <= size;
        char name[kJBMaxCachedNameLength];
        ok = ok && record->Read(name, length) && JBIsPlainFileName(name, length);
        used += length;
        if (ok)
            entries.emplace_back(key, cXKString(name, length));
    }
    record->Commit();
    record->Release();
    if (!ok)
        return false;
    for (auto& [key, name] : entries) {
        auto [it, added] = mKeys.try_emplace(key);
        if (added)
            it->second.fileName = std::move(name);
    }
    return true;
}

void cJBDBSegmentDirectoryFiles::WriteKeyListRecord(uint32_t stamp, const cJBResourceKey& recordKey) {
    std::vector<uint8_t> bytes;
    AppendUint32(bytes, stamp);
    AppendUint32(bytes, static_cast<uint32_t>(mKeys.size()));
    for (const auto& [key, entry] : mKeys) {
        AppendUint32(bytes, key.type);
        AppendUint32(bytes, key.group);
        AppendUint32(bytes, key.instance);
        AppendUint32(bytes, entry.fileName.Length());
        bytes.insert(bytes.end(), entry.fileName.Data(), entry.fileName.Data() + entry.fileName.Length());
    }
    cIJBPersistDBRecord* record = nullptr;
    if (!mCacheSegment->OpenRecord(recordKey, &record, kJBRecordAccessWrite) || !record)
        return;
    const bool ok = record->SetLength(0) && record->SetPosition(0) &&
                    record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (ok)
        record->Commit();
    else
        record->Abort();
    record->Release();
}

bool cJBDBSegmentDirectoryFiles::BuildKeyList() {
    ScopedLock guard(mLock);
    mFromKeyList = false;
    cXKString folder(mPath);
    if (folder.Length() > 1 && IsSeparator(folder.Data()[folder.Length() - 1]))
        folder.Resize(folder.Length() - 1);
    if (!PathMatchesAttributes(folder, kJBPathDirectory)) {
        LogErrorf("cJBDBSegmentDirectoryFiles::BuildKeyList: Directory doesn't exist: \"%s\"\n", mPath.CStr());
        return false;
    }
    const uint32_t stamp = JBGetFolderStamp(mPath);
    const cJBResourceKey recordKey = KeyListRecordKey();
    if (mCacheSegment && stamp && ReadKeyListRecord(stamp, recordKey)) {
        mFromKeyList = true;
        return true;
    }

    cXKDirectory listing(mPath, false, false, false);
    listing.Rescan();
    for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
        const sXKDirectoryEntry* file = listing.GetEntry(i);
        if (!IsListedFile(file))
            continue;
        cJBResourceKey key;
        if (!KeyFromListedName(file->name, key))
            continue;
        auto [it, added] = mKeys.try_emplace(key);
        if (!added) {
            LogErrorf(
                "cJBDBSegmentDirectoryFiles::BuildKeyList: Duplicate resource key encountered: \"%s%s\" conflicts "
                "with existing \"%s\"\n",
                mPath.CStr(), file->name.CStr(), it->second.fileName.CStr());
            continue;
        }
        it->second.fileName = file->name;
    }
    if (mCacheSegment && stamp && JBFolderStampSettled(stamp))
        WriteKeyListRecord(stamp, recordKey);
    return true;
}

// ---------------------------------------------------------------- records

bool cJBDBSegmentDirectoryFiles::OpenRecordForWrite(const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    return OpenRecordInternal(key, out, kJBRecordAccessWrite);
}

bool cJBDBSegmentDirectoryFiles::OpenRecordInternal(const cJBResourceKey& key, cIJBPersistDBRecord** out,
                                                    uint8_t access) {
    ScopedLock guard(mLock);
    RunDeferredOpen();
    if (!mInitialised || access == 0 || access > kJBFileRecordCreate || !out) {
        LogError(
            "cJBDBSegmentDirectoryFiles::OpenRecordInternal: Segment not intialized or the record access type is "
            "0.\n");
        return false;
    }
    auto it = LookUp(key);
    const bool listed = it != mKeys.end();
    if (listed && !it->second.records.empty()) {
        if (access != kJBFileRecordRead) {
            LogError(
                "cJBDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for write access when it "
                "is already open.\n");
            return false;
        }
        if (it->second.records.front()->GetKind() != kJBFileRecordRead) {
            LogError(
                "cJBDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for read access when it "
                "is already open for write access.\n");
            return false;
        }
    }
    if (!listed && access == kJBFileRecordRead) {
        LogError(
            "cJBDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for read access when it "
            "doesn't exist.\n");
        return false;
    }
    cXKString fileName;
    if (access == kJBFileRecordCreate) {
        cXKString name, extension;
        if (!GetNewFileName(key, name, extension))
            return false;
        fileName = name;
        fileName.AppendChars(".", 1);
        fileName.AppendString(extension);
    } else if (listed) {
        fileName = it->second.fileName;
    }
    const cXKString path = PathOf(fileName);

    auto* record = new cJBDBRecordDirectoryFile(this);
    record->AddRef();  // the segment's
    if (!record->Open(key, path, access)) {
        record->Detach();
        record->Release();
        return false;
    }
    if (!listed) {
        it = mKeys.try_emplace(key).first;
        it->second.fileName = fileName;
        it->second.pendingCreate = true;
    }
    it->second.records.insert(it->second.records.begin(), record);
    if (!record->QueryInterface(kJBIID_cIJBPersistDBRecord, reinterpret_cast<void**>(out))) {
        TakeBack(static_cast<cIJBPersistDBRecord*>(record), false);
        return false;
    }
    return true;
}

cJBDBRecordDirectoryFile* cJBDBSegmentDirectoryFiles::FindOpenRecord(cIJBPersistDBRecord* record,
                                                                     KeyTable::iterator& entry) {
    if (!record)
        return nullptr;
    entry = LookUp(*record->GetKey());
    if (entry == mKeys.end())
        return nullptr;
    for (cJBDBRecordDirectoryFile* file : entry->second.records)
        if (static_cast<cIJBPersistDBRecord*>(file) == record)
            return file;
    return nullptr;
}

bool cJBDBSegmentDirectoryFiles::TakeBack(cIJBPersistDBRecord* record, bool keep) {
    KeyTable::iterator entry;
    cJBDBRecordDirectoryFile* file = FindOpenRecord(record, entry);
    if (!file)
        return false;
    auto& records = entry->second.records;
    records.erase(std::find(records.begin(), records.end(), file));
    const bool created = file->GetKind() == kJBFileRecordCreate;
    const bool ok = keep ? file->CommitFile() : file->AbortFile();
    if (created && entry->second.pendingCreate && records.empty()) {
        // A creation that stored nothing takes away the entry it added.
        const cXKString path = PathOf(entry->second.fileName);
        if (ok && keep)
            entry->second.pendingCreate = false;
        else if (!PathExists(path)) {
            ForgetInstance(entry->first.instance);
            mKeys.erase(entry);
        }
    }
    file->Detach();
    file->Release();
    return keep ? ok : true;
}

bool cJBDBSegmentDirectoryFiles::DoCloseRecord(cIJBPersistDBRecord* record) { return TakeBack(record, true); }
bool cJBDBSegmentDirectoryFiles::DoAbortRecord(cIJBPersistDBRecord* record) { return TakeBack(record, false); }

bool cJBDBSegmentDirectoryFiles::DoHasRecord(const cJBResourceKey& key) {
    RunDeferredOpen();
    return LookUp(key) != mKeys.end();
}

int32_t cJBDBSegmentDirectoryFiles::DoGetRecordSize(const cJBResourceKey& key) {
    RunDeferredOpen();
    if (!mInitialised)
        return kJBRecordSizeUnknown;
    auto it = LookUp(key);
    if (it == mKeys.end()) {
        LogError("cJBDBSegmentDirectoryFiles::DoGetRecordSize: Record is unknown.\n");
        return kJBRecordSizeUnknown;
    }
    const auto& records = it->second.records;
    for (auto r = records.rbegin(); r != records.rend(); ++r)
        if ((*r)->GetKind() != kJBFileRecordRead)
            return static_cast<int32_t>((*r)->GetSize());
    const cXKString path = PathOf(it->second.fileName);
    return GetFileSizeByPath(path);
}

bool cJBDBSegmentDirectoryFiles::DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out,
                                              uint32_t access) {
    if (access & kJBRecordAccessWrite)
        return OpenRecordInternal(key, out, kJBFileRecordWrite);
    if (access & kJBRecordAccessRead)
        return OpenRecordInternal(key, out, kJBFileRecordRead);
    return false;
}

bool cJBDBSegmentDirectoryFiles::DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    if (!OpenRecordInternal(key, out, kJBFileRecordCreate))
        return false;
    ForgetInstance(key.instance);
    return true;
}

bool cJBDBSegmentDirectoryFiles::DoDeleteRecord(const cJBResourceKey& key) {
    RunDeferredOpen();
    if (!mInitialised)
        return false;
    auto it = LookUp(key);
    if (it == mKeys.end()) {
        LogError("cJBDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete an unknown record.\n");
        return false;
    }
    if (!it->second.records.empty()) {
        LogError("cJBDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete a record that is already open.\n");
        return false;
    }
    const cXKString path = PathOf(it->second.fileName);
    ForgetInstance(it->first.instance);
    mKeys.erase(it);
    DeleteFilePath(path);
    return true;
}

int32_t cJBDBSegmentDirectoryFiles::DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) {
    RunDeferredOpen();
    const uint32_t wanted = size;
    size = 0;
    if (!mInitialised)
        return -1;
    auto it = LookUp(key);
    if (it == mKeys.end()) {
        LogError("cJBDBSegmentDirectoryFiles::DoReadRecord: Record is unknown.\n");
        return -1;
    }
    const auto& records = it->second.records;
    if (records.size() == 1 && records.front()->GetKind() != kJBFileRecordRead) {
        LogError("cJBDBSegmentDirectoryFiles::DoReadRecord: Trying to read a record that is already open for writing.\n");
        return -1;
    }
    const cXKString path = PathOf(it->second.fileName);
    if (!buffer)
        return GetFileSizeByPath(path);
    cJBRefPtr<cXKFile> file(new cXKFile(path));
    file->SetBufferSizes(-1, -1);
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return -1;
    const uint32_t length = file->GetLength();
    const uint32_t n = std::min(wanted, length);
    if (length == kJBFileBadLength || length > INT32_MAX || (n && !file->ReadExact(buffer, n)))
        return -1;
    size = n;
    return static_cast<int32_t>(n);
}

bool cJBDBSegmentDirectoryFiles::DoWriteRecord(const cJBResourceKey&, const void*, uint32_t) { return false; }

uint32_t cJBDBSegmentDirectoryFiles::DoGetRecordCount(cIJBPersistDBKeyFilter* filter) {
    RunDeferredOpen();
    uint32_t count = 0;
    for (const auto& [key, entry] : mKeys)
        count += !filter || filter->Accept(key);
    return count;
}

uint32_t cJBDBSegmentDirectoryFiles::DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    RunDeferredOpen();
    uint32_t count = 0;
    for (const auto& [key, entry] : mKeys)
        if (!filter || filter->Accept(key)) {
            out.push_back(key);
            ++count;
        }
    return count;
}

bool cJBDBSegmentDirectoryFiles::DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out) {
    RunDeferredOpen();
    if (!mInitialised)
        return false;
    auto it = LookUp(key);
    if (it == mKeys.end())
        return false;
    out = 0;
    for (cJBDBRecordDirectoryFile* record : it->second.records)
        if (record->GetKind() != kJBFileRecordRead)
            return true;
    const cXKString path = PathOf(it->second.fileName);
    const int32_t size = GetFileSizeByPath(path);
    const int64_t time = GetFileTimeByPath(path, kJBFileTimeModification);
    if (size != -1 && time != 0)
        out = static_cast<uint32_t>(size) ^ static_cast<uint32_t>(time);
    return true;
}

// ---------------------------------------------------------------- refresh

bool cJBDBSegmentDirectoryFiles::UpdateFile(const cIJBString& fileName, bool add) {
    ScopedLock guard(mLock);
    if (add) {
        cJBResourceKey key;
        if (KeyFromListedName(fileName, key) && mKeys.find(key) == mKeys.end()) {
            mKeys.try_emplace(key).first->second.fileName.AssignString(fileName);
            ForgetInstance(key.instance);
        }
        return false;
    }
    const std::string wanted(fileName.Data(), fileName.Length());
    for (auto it = mKeys.begin(); it != mKeys.end(); ++it) {
        if (!it->second.records.empty() ||
            LowerText(it->second.fileName.Data(), it->second.fileName.Length()) != wanted)
            continue;
        ForgetInstance(it->first.instance);
        mKeys.erase(it);
        return true;
    }
    return false;
}

bool cJBDBSegmentDirectoryFiles::Refresh() {
    ScopedLock guard(mLock);
    if (!mInitialised)
        return false;
    std::vector<std::string> listed;
    cXKDirectory listing(mPath, false, false, false);
    listing.Rescan();
    for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
        const sXKDirectoryEntry* file = listing.GetEntry(i);
        if (IsListedFile(file) && IsResourceFileName(file->name))
            listed.push_back(LowerText(file->name.Data(), file->name.Length()));
    }
    bool changed = false;
    if (!listed.empty() && !mKeys.empty()) {
        std::vector<std::string> known;
        known.reserve(mKeys.size());
        for (const auto& [key, entry] : mKeys)
            known.push_back(LowerText(entry.fileName.Data(), entry.fileName.Length()));
        // Equal names cancel in pairs; what is left was removed or added.
        std::sort(listed.begin(), listed.end());
        std::sort(known.begin(), known.end());
        std::vector<std::string> added, removed;
        std::set_difference(listed.begin(), listed.end(), known.begin(), known.end(), std::back_inserter(added));
        std::set_difference(known.begin(), known.end(), listed.begin(), listed.end(), std::back_inserter(removed));
        for (const std::string& name : removed)
            UpdateFile(cXKString(name), false);
        for (const std::string& name : added)
            UpdateFile(cXKString(name), true);
        changed = !added.empty() || !removed.empty();
    }
    if (mAutoRefresh)
        StartRefreshTimer();
    return changed;
}

void cJBDBSegmentDirectoryFiles::RefreshCallback(JBWord segment) {
    reinterpret_cast<cJBDBSegmentDirectoryFiles*>(segment)->Refresh();
}

void cJBDBSegmentDirectoryFiles::StartRefreshTimer() {
    // Spread the rescans of many folders over [interval, 2 x interval).
    const uint32_t seconds = std::min<uint32_t>(mRefreshSeconds, 1000000);
    const int32_t delay = mRandom.NextInRange(static_cast<int32_t>(seconds), static_cast<int32_t>(2 * seconds));
    mRefreshTimer.SetCallback(&RefreshCallback, reinterpret_cast<JBWord>(this));
    mRefreshTimer.StartOnce(static_cast<uint32_t>(delay) * 1000u, static_cast<cIJBPersistDBSegment*>(this));
}

bool cJBDBSegmentDirectoryFiles::GetAutoRefresh() { return mAutoRefresh; }

void cJBDBSegmentDirectoryFiles::SetAutoRefresh(bool enable, uint32_t seconds) {
    cHoldSelf hold(static_cast<cIJBPersistDBSegment&>(*this));
    ScopedLock guard(mLock);
    if (enable != mAutoRefresh) {
        if (!enable)
            mRefreshTimer.Cancel();
        else if (mInitialised && !mRefreshTimer.IsRunning())
            StartRefreshTimer();
    }
    mAutoRefresh = enable;
    mRefreshSeconds = std::max(seconds, kJBMinimumRefreshSeconds);
}

cIJBUnknown* JBCreateSegmentDirectoryFiles() {
    return static_cast<cIJBPersistDBSegment*>(new cJBDBSegmentDirectoryFiles);
}
