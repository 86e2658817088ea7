#include "framework/io/h/XKIniFile.h"

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatError.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatThread.h"

namespace {

constexpr uint32_t kReadChunk = 40;

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = Lower(c);
    return r;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

std::string_view View(const cIJBString& s) { return std::string_view(s.Data(), s.Length()); }

void Store(cIJBString& out, std::string_view text) {
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

std::string_view TrimLeft(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return s.substr(i);
}

std::string_view TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1]))
        --n;
    return s.substr(0, n);
}

// A header is '[' with its first ']' at least two characters later; the name
// lies between them. The line is already trimmed on the left.
bool ParseHeader(std::string_view line, std::string_view& name) {
    if (line.empty() || line[0] != '[')
        return false;
    size_t close = line.find(']');
    if (close == std::string_view::npos || close < 2)
        return false;
    name = line.substr(1, close - 1);
    return true;
}

void ParseEntry(std::string_view line, std::string_view& key, std::string_view& value) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        key = std::string_view();
        value = TrimRight(line);
        return;
    }
    key = TrimRight(line.substr(0, eq));
    value = TrimRight(TrimLeft(line.substr(eq + 1)));
}

bool IsCommentOrEmpty(std::string_view trimmed) { return trimmed.empty() || trimmed[0] == ';'; }

// The line at pos of an in-memory file, read the way ReadLine reads the
// file: *next is the start of the following line, past every CR and LF.
std::string LineAt(const std::string& d, size_t pos, size_t* next) {
    size_t end = pos;
    while (end < d.size() && !IsLineEnd(d[end]))
        ++end;
    std::string line = d.substr(pos, end - pos);
    for (char& c : line)
        if (c == '\0')
            c = ' ';
    while (end < d.size() && IsLineEnd(d[end]))
        ++end;
    *next = end;
    return line;
}

bool EndsInLineEnd(const std::string& d) { return !d.empty() && IsLineEnd(d.back()); }

// The bytes of the file with key set in section, as an edit in place gives
// them: a known key keeps its line, a new key goes directly before the next
// header, and a new section goes at the end after a blank line.
std::string EditBytes(const std::string& d, std::string_view section, std::string_view key,
                      const std::string& header, const std::string& entry) {
    std::string lsection = Lowered(section);
    std::string lkey = Lowered(key);
    size_t pos = 0;
    bool found = false;
    while (pos < d.size()) {
        size_t next;
        std::string line = LineAt(d, pos, &next);
        std::string_view name;
        if (ParseHeader(TrimLeft(line), name) && Lowered(name) == lsection) {
            found = true;
            pos = next;
            break;
        }
        pos = next;
    }
    if (!found) {
        std::string r = d;
        r += EndsInLineEnd(d) ? "\r\n" : "\r\n\r\n";
        r += header;
        r += entry;
        return r;
    }
    while (pos < d.size()) {
        size_t next;
        std::string line = LineAt(d, pos, &next);
        std::string_view trimmed = TrimLeft(line);
        std::string_view name;
        if (ParseHeader(trimmed, name))
            return d.substr(0, pos) + entry + d.substr(pos);
        if (!IsCommentOrEmpty(trimmed)) {
            std::string_view k, v;
            ParseEntry(trimmed, k, v);
            if (!k.empty() && Lowered(k) == lkey)
                return d.substr(0, pos) + entry + d.substr(next);
        }
        pos = next;
    }
    std::string r = d;
    if (!EndsInLineEnd(d))
        r += "\r\n";
    r += entry;
    return r;
}

// Decodes pairs of digits; false (nothing promised in out) on a bad one.
bool DecodeHex(std::string_view text, uint8_t* out, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) {
        int hi = HexDigitValue(text[2 * i]), lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

cXKIniFile::cXKIniFile() { MakeFile(); }

cXKIniFile::cXKIniFile(const char* path) : mPath(path ? path : "") { MakeFile(); }

cXKIniFile::cXKIniFile(const cIJBString& path) : mPath(path) { MakeFile(); }

cXKIniFile::cXKIniFile(cXKFile* file) {
    if (!file) {
        MakeFile();
        return;
    }
    mFile = file;
    mFile->AddRef();
    mPath.SetCStr(mFile->GetPathCStr());
}

cXKIniFile::~cXKIniFile() {
    Close();
    if (mFile)
        mFile->Release();
}

void cXKIniFile::MakeFile() {
    mFile = new cXKFile(mPath);
    mFile->AddRef();
    mFile->SetBufferSizes(4096, 0);
}

const cXKString& cXKIniFile::GetPath() const { return mPath; }

void cXKIniFile::SetPath(const cIJBString& path) {
    if (mIndexed || (mFile && mFile->IsOpen()))
        Close();
    mPath.AssignString(path);
}

cXKFile* cXKIniFile::GetFile() const { return mFile; }

bool cXKIniFile::SetFile(cXKFile* file) {
    if (file && file == mFile)
        return true;
    Close();
    cXKFile* old = mFile;
    if (file) {
        file->AddRef();
        mFile = file;
    } else {
        MakeFile();
    }
    if (old)
        old->Release();
    return true;
}

void cXKIniFile::Close() {
    if (mFile && mFile->IsOpen())
        mFile->Close();
    mSectionIndex.clear();
    mSectionNames.clear();
    mIndexed = false;
    mOpenForWriting = false;
}

void cXKIniFile::CloseUnlessKeptOpen() {
    if (!mKeepOpen)
        Close();
}

void cXKIniFile::SetKeepOpen(bool on) {
    mKeepOpen = on;
    if (!on)
        Close();
}

bool cXKIniFile::Open(bool forWriting) {
    uint32_t access = forWriting ? (kJBFileAccessRead | kJBFileAccessWrite) : kJBFileAccessRead;
    uint32_t creation = forWriting ? kJBFileOpenAlways : kJBFileOpenExisting;
    uint32_t share = forWriting ? 0 : kJBFileShareRead;
    if (mFile->IsOpen()) {
        if (mOpenForWriting == forWriting)
            return true;
        mFile->Close();
    }
    for (uint32_t attempt = 0;; ++attempt) {
        if (mFile->Open(access, creation, share)) {
            mOpenForWriting = forWriting;
            return true;
        }
        // Only a lock held by someone else passes; anything else (a missing
        // file, no permission) fails the same way on every try.
        uint32_t error = mFile->GetErrorCode();
        if ((error != plat::kErrorSharingViolation && error != plat::kErrorLockViolation) ||
            attempt >= kOpenRetries || !mFile->Exists())
            return false;
        plat::SleepEx(kOpenRetryMilliseconds, false);
    }
}

bool cXKIniFile::ReadLine(cIJBString& out) {
    if (!mFile->IsOpen())
        return false;
    std::string line;
    bool any = false;
    char chunk[kReadChunk];
    for (;;) {
        int32_t start = mFile->GetPosition();
        uint32_t n = kReadChunk;
        if (start < 0 || !mFile->Read(chunk, n) || n == 0)
            break;
        any = true;
        uint32_t i = 0;
        while (i < n && !IsLineEnd(chunk[i]))
            ++i;
        for (uint32_t k = 0; k < i; ++k)
            line += chunk[k] == '\0' ? ' ' : chunk[k];
        if (i == n)
            continue;
        // Past the whole run of line ends, which may go on in later chunks.
        int64_t next = static_cast<int64_t>(start) + i;
        uint32_t j = i;
        for (;;) {
            for (; j < n && IsLineEnd(chunk[j]); ++j)
                ++next;
            if (j < n)
                break;
            n = kReadChunk;
            if (!mFile->Read(chunk, n) || n == 0)
                break;
            j = 0;
        }
        mFile->SeekTo(static_cast<int32_t>(next));
        Store(out, line);
        return true;
    }
    if (!any)
        return false;
    Store(out, line);
    return true;
}

bool cXKIniFile::Index(bool forWriting) {
    mSectionIndex.clear();
    mSectionNames.clear();
    mIndexed = false;
    if (!mFile->IsOpen()) {
        mFile->SetPathString(mPath);
        if (!Open(forWriting))
            return false;
    }
    // Positions are 32-bit: a larger file cannot be indexed faithfully.
    uint32_t length = mFile->GetLength();
    if (length == kJBFileBadLength || length > kMaxFileBytes)
        return false;
    if (mFile->SeekToStart() != 0)
        return false;
    cXKString line;
    for (;;) {
        int32_t pos = mFile->GetPosition();
        if (pos < 0 || !ReadLine(line))
            break;
        std::string_view name;
        if (ParseHeader(TrimLeft(View(line)), name)) {
            std::string lower = Lowered(name);
            if (mSectionIndex.emplace(lower, static_cast<uint32_t>(pos)).second)
                mSectionNames.emplace(lower, std::string(name));
        }
    }
    mIndexed = true;
    return true;
}

bool cXKIniFile::EnsureIndexed() {
    if (mIndexed)
        return true;
    if (Index(false))
        return true;
    CloseUnlessKeptOpen();
    return false;
}

bool cXKIniFile::SeekToSection(const char* section) {
    auto it = mSectionIndex.find(Lowered(section));
    if (it == mSectionIndex.end())
        return false;
    uint32_t length = mFile->GetLength();
    if (length == kJBFileBadLength || it->second >= length)
        return false;
    if (mFile->SeekTo(static_cast<int32_t>(it->second)) != static_cast<int32_t>(it->second))
        return false;
    cXKString header;
    return ReadLine(header);
}

// The next entry of the section the file stands in, skipping comments and
// blank lines; false at the next header or the end of the file. key and
// value view line.
bool cXKIniFile::NextEntry(cXKString& line, std::string_view& key, std::string_view& value) {
    while (ReadLine(line)) {
        std::string_view trimmed = TrimLeft(View(line));
        std::string_view name;
        if (IsCommentOrEmpty(trimmed))
            continue;
        if (ParseHeader(trimmed, name))
            return false;
        ParseEntry(trimmed, key, value);
        return true;
    }
    return false;
}

bool cXKIniFile::GetValue(const char* section, const char* key, cIJBString& out) {
    if (!section || !key || !*key)
        return false;
    if (!EnsureIndexed())
        return false;
    bool found = false;
    if (SeekToSection(section)) {
        std::string lkey = Lowered(key);
        cXKString line;
        std::string_view k, v;
        while (NextEntry(line, k, v)) {
            if (!k.empty() && Lowered(k) == lkey) {
                Store(out, v);
                found = true;
                break;
            }
        }
    }
    CloseUnlessKeptOpen();
    return found;
}

bool cXKIniFile::GetInteger(const char* section, const char* key, int32_t& out) {
    cXKString text;
    if (!GetValue(section, key, text))
        return false;
    const char* p = text.CStr();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    // 32-bit arithmetic that wraps, as a 32-bit long reader does.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

uint32_t cXKIniFile::GetBinary(const char* section, const char* key, void* buffer, uint32_t maxBytes) {
    cXKString text;
    if (!buffer || !GetValue(section, key, text))
        return 0;
    uint64_t chars = std::min<uint64_t>(text.Length(), 2ull * maxBytes);
    size_t bytes = static_cast<size_t>(chars / 2);
    std::vector<uint8_t> decoded(bytes);
    if (!DecodeHex(View(text), decoded.data(), bytes))
        return 0;
    if (bytes)
        std::memcpy(buffer, decoded.data(), bytes);
    return static_cast<uint32_t>(bytes);
}

uint32_t cXKIniFile::GetBinaryAlloc(const char* section, const char* key, void*& out) {
    out = nullptr;
    cXKString text;
    if (!GetValue(section, key, text))
        return 0;
    size_t bytes = text.Length() / 2;
    if (bytes == 0)
        return 0;
    auto* block = static_cast<uint8_t*>(JBMemAlloc(bytes));
    if (!block)
        return 0;
    if (!DecodeHex(View(text), block, bytes)) {
        JBMemFree(block);
        return 0;
    }
    out = block;
    return static_cast<uint32_t>(bytes);
}

bool cXKIniFile::SetValue(const char* section, const char* key, const char* value) {
    if (!section || !*section || !key || !*key)
        return false;
    if (!value)
        value = "";
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value))
        return false;
    std::string header = std::string("[") + section + "]\r\n";
    std::string entry = std::string(key) + " = " + value + "\r\n";

    Close();
    std::string bytes;
    if (!PathExists(mPath)) {
        bytes = header + entry;
    } else {
        // Replacing the file must not get round its read-only mark.
        if (!PathMatchesAttributes(mPath, kJBPathWritable | kJBPathNoShortcutCheck))
            return false;
        mFile->SetPathString(mPath);
        if (!Open(false))
            return false;
        uint32_t length = mFile->GetLength();
        if (length == kJBFileBadLength || length > kMaxFileBytes) {
            Close();
            return false;
        }
        std::string current(length, '\0');
        uint32_t n = length;
        bool read = mFile->SeekToStart() == 0 && mFile->Read(current.data(), n);
        Close();
        if (!read)
            return false;
        current.resize(n);
        bytes = EditBytes(current, section, key, header, entry);
    }
    return WriteWhole(bytes);
}

bool cXKIniFile::WriteWhole(const std::string& bytes) {
    cXKString folder, name;
    GetPathDirectory(mPath, folder);
    GetPathFileName(mPath, name, true);
    name.AppendCStr("~");
    cXKString ext(".tmp");
    if (!MakeTempFilePathIn(folder, name, &ext))
        return false;
    const cXKString& temp = name;

    cXKFile* file = new cXKFile(temp);
    file->AddRef();
    bool ok = file->Open(kJBFileAccessWrite, kJBFileTruncateExisting, 0);
    if (ok && !bytes.empty())
        ok = file->WriteExact(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (ok)
        ok = file->FlushToDisk();
    if (file->IsOpen() && !file->Close())
        ok = false;
    file->Release();
    // The replacement keeps the permissions of the file it replaces (a new
    // file keeps the defaults).
    if (ok && plat::GetFileAttributes(View(mPath)) != plat::kInvalidFileAttributes)
        ok = plat::CopyFileMode(View(mPath), View(temp));
    if (ok)
        ok = plat::MoveFile(View(temp), View(mPath), plat::kMoveFileReplaceExisting);
    if (!ok)
        DeleteFilePath(temp);
    return ok;
}

bool cXKIniFile::SetInteger(const char* section, const char* key, int32_t n) {
    if (!section || !*section || !key || !*key)
        return false;
    return SetValue(section, key, std::to_string(n).c_str());
}

bool cXKIniFile::SetBinary(const char* section, const char* key, const void* data, uint32_t n) {
    if (!section || !*section || !key || !*key || (!data && n))
        return false;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2ull * n);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < n; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0xF];
    }
    return SetValue(section, key, text.c_str());
}

bool cXKIniFile::EnumKeys(const char* section, XKIniEnumCallback callback, void* user) {
    if (!section || !EnsureIndexed())
        return false;
    if (!SeekToSection(section)) {
        CloseUnlessKeptOpen();
        return false;
    }
    std::vector<std::pair<std::string, std::string>> entries;
    cXKString line;
    std::string_view k, v;
    while (NextEntry(line, k, v)) {
        if (!k.empty() && !v.empty())
            entries.emplace_back(std::string(k), std::string(v));
    }
    CloseUnlessKeptOpen();
    // Called only now, so that a callback may use this object again.
    if (callback)
        for (const auto& [k, v] : entries)
            callback(k.c_str(), v.c_str(), user);
    return true;
}

bool cXKIniFile::EnumSections(XKIniEnumCallback callback, void* user) {
    if (!EnsureIndexed())
        return false;
    std::vector<std::string> names;
    for (const auto& [lower, written] : mSectionNames)
        names.push_back(written);
    CloseUnlessKeptOpen();
    if (callback)
        for (const std::string& n : names)
            callback(n.c_str(), "", user);
    return true;
}

bool cXKIniFile::HasSection(const char* section) {
    if (!section || !EnsureIndexed())
        return false;
    bool has = mSectionIndex.count(Lowered(section)) != 0;
    CloseUnlessKeptOpen();
    return has;
}
