#include "framework/io/h/XKFilePath.h"

#include <string>
#include <string_view>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view View(const cIJBString& s) { return std::string_view(s.Data(), s.Length()); }

void Store(cIJBString& out, std::string_view text) {
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

std::string NormDrive(std::string_view s) {
    if (s.empty())
        return std::string();
    std::string r(1, IsLetter(s[0]) ? s[0] : 'C');
    r += ':';
    return r;
}

// An empty folder stays empty: it is "no folder", not the root.
std::string NormDirectory(std::string_view s) {
    if (s.empty())
        return std::string();
    std::string r;
    if (!IsSep(s.front()))
        r += '\\';
    r += s;
    if (!IsSep(r.back()))
        r += '\\';
    return r;
}

std::string NormExtension(std::string_view s) {
    if (s.empty() || s.front() == '.')
        return std::string(s);
    return "." + std::string(s);
}

int Three(size_t a, size_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Over the shorter length, then by length.
int CompareText(std::string_view a, std::string_view b, bool caseSensitive) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(caseSensitive ? a[i] : Lower(a[i]));
        unsigned char cb = static_cast<unsigned char>(caseSensitive ? b[i] : Lower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return Three(a.size(), b.size());
}

unsigned SeparatorKinds(std::string_view s) {
    unsigned kinds = 0;
    for (char c : s)
        kinds |= c == '\\' ? 1u : c == '/' ? 2u : 0u;
    return kinds;
}

std::string Slashed(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c == '\\')
            c = '/';
    return r;
}

int CompareWholePaths(std::string_view a, std::string_view b) {
    unsigned ka = SeparatorKinds(a), kb = SeparatorKinds(b);
    if (ka == 0 || kb == 0 || (ka == kb && ka != 3))
        return CompareText(a, b, false);
    return CompareText(Slashed(a), Slashed(b), false);
}

// Folders written with one kind of separator compare exactly; once the kinds
// are mixed, only a comparison with one kind and without case is fair.
int CompareFolders(std::string_view a, std::string_view b) {
    if ((SeparatorKinds(a) | SeparatorKinds(b)) != 3)
        return CompareText(a, b, true);
    return CompareText(Slashed(a), Slashed(b), false);
}

}  // namespace

cXKFilePath::cXKFilePath(const char* path) { SetPath(path); }

cXKFilePath::cXKFilePath(const cIJBString& path) { SetPath(path); }

void cXKFilePath::SetPath(const char* path) { SetPath(cXKString(path ? path : "")); }

void cXKFilePath::SetPath(const cIJBString& path) {
    cXKString full;
    if (!MakeAbsolutePath(full, path, nullptr))
        full.AssignString(path);
    mFullPath = full;
    SplitPath(mFullPath, &mDrive, &mDirectory, &mName, &mExtension);
}

void cXKFilePath::SplitFrom(const cIJBString& path, bool drive, bool directory, bool name, bool extension) {
    SplitPath(path, drive ? &mDrive : nullptr, directory ? &mDirectory : nullptr, name ? &mName : nullptr,
              extension ? &mExtension : nullptr);
}

void cXKFilePath::GetDrive(cIJBString& out, bool resplit) {
    if (resplit && mDrive.Length() == 0 && mFullPath.Length() > 0)
        SplitFrom(cXKString(mFullPath), true, false, false, false);
    Store(out, NormDrive(View(mDrive)));
}

void cXKFilePath::GetDirectory(cIJBString& out, bool resplit) {
    if (resplit && mDirectory.Length() == 0 && mFullPath.Length() > 0)
        SplitFrom(cXKString(mFullPath), false, true, false, false);
    Store(out, NormDirectory(View(mDirectory)));
}

void cXKFilePath::GetName(cIJBString& out, bool resplit) {
    if (resplit && mName.Length() == 0 && mFullPath.Length() > 0)
        SplitFrom(cXKString(mFullPath), false, false, true, false);
    out.AssignString(mName);
}

void cXKFilePath::GetExtension(cIJBString& out, bool resplit) {
    if (resplit && mExtension.Length() == 0 && mFullPath.Length() > 0)
        SplitFrom(cXKString(mFullPath), false, false, false, true);
    Store(out, NormExtension(View(mExtension)));
}

bool cXKFilePath::SetDirectory(const char* text, bool fromPath) {
    std::string_view t = text ? text : "";
    if (t == NormDirectory(View(mDirectory)))
        return true;
    if (fromPath)
        SplitFrom(cXKString(std::string(t)), false, true, false, false);
    else
        Store(mDirectory, NormDirectory(t));
    return true;
}

bool cXKFilePath::SetName(const char* text, bool fromPath) {
    std::string_view t = text ? text : "";
    if (t == View(mName))
        return true;
    if (fromPath)
        SplitFrom(cXKString(std::string(t)), false, false, true, false);
    else
        Store(mName, t);
    return true;
}

bool cXKFilePath::SetExtension(const char* text, bool fromPath) {
    std::string_view t = text ? text : "";
    if (t == NormExtension(View(mExtension)))
        return true;
    if (fromPath)
        SplitFrom(cXKString(std::string(t)), false, false, false, true);
    else
        Store(mExtension, NormExtension(t));
    return true;
}

void cXKFilePath::Rebuild(uint32_t mask, cIJBString& out) {
    std::string r;
    if (mask & kDrive)
        r += NormDrive(View(mDrive));
    if (mask & kDirectory)
        r += NormDirectory(View(mDirectory));
    if (mask & kName)
        r += View(mName);
    if (mask & kExtension)
        r += NormExtension(View(mExtension));
    if ((mask & kAll) == kAll)
        Store(mFullPath, r);
    Store(out, r);
}

const cXKString& cXKFilePath::RebuildFull() {
    cXKString full;
    Rebuild(kAll, full);
    return mFullPath;
}

void cXKFilePath::ReplaceDriveAndDirectory(const char* path) {
    std::string_view p = path ? path : "";
    cXKString current;
    Rebuild(kDrive | kDirectory, current);
    if (p != View(current))
        SplitFrom(cXKString(std::string(p)), true, true, false, false);
}

void cXKFilePath::ReplaceNameAndExtension(const char* path) {
    std::string_view p = path ? path : "";
    cXKString current;
    Rebuild(kName | kExtension, current);
    if (p != View(current))
        SplitFrom(cXKString(std::string(p)), false, false, true, true);
}

bool cXKFilePath::Exists() { return PathExists(RebuildFull()); }

bool cXKFilePath::FolderExists() { return DirectoryExists(RebuildFull()); }

bool cXKFilePath::NamesAbsoluteFile() {
    return mName.Length() > 0 && IsAbsoluteCleanPath(RebuildFull());
}

bool cXKFilePath::ExistsAny() { return NamesAbsoluteFile() ? Exists() : FolderExists(); }

int cXKFilePath::Compare(cXKFilePath& other, bool partwise) {
    if (!partwise)
        return CompareWholePaths(View(RebuildFull()), View(other.RebuildFull()));
    int r = CompareText(NormDrive(View(mDrive)), NormDrive(View(other.mDrive)), false);
    if (!r)
        r = CompareFolders(NormDirectory(View(mDirectory)), NormDirectory(View(other.mDirectory)));
    if (!r)
        r = CompareText(View(mName), View(other.mName), false);
    if (!r)
        r = CompareText(NormExtension(View(mExtension)), NormExtension(View(other.mExtension)), false);
    return r;
}

int cXKFilePath::CompareDirectory(cXKFilePath& other, bool partwise) {
    if (!partwise) {
        cXKString a, b;
        Rebuild(kDrive | kDirectory, a);
        other.Rebuild(kDrive | kDirectory, b);
        return CompareWholePaths(View(a), View(b));
    }
    int r = CompareText(NormDrive(View(mDrive)), NormDrive(View(other.mDrive)), false);
    if (!r)
        r = CompareFolders(NormDirectory(View(mDirectory)), NormDirectory(View(other.mDirectory)));
    return r;
}
