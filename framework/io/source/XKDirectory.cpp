#include "framework/io/h/XKDirectory.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "framework/io/h/JBPath.h"
#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatDir.h"
#include "platform/h/PlatError.h"

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

std::string_view View(const cIJBString& s) { return std::string_view(s.Data(), s.Length()); }

void Store(cIJBString& out, std::string_view text) {
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

std::string WithSeparator(std::string_view path) {
    std::string r(path);
    if (r.empty() || !IsSep(r.back()))
        r += '\\';
    return r;
}

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

struct Listed {
    std::string name;
    bool folder;
    bool link;
};

// One search; the entries without "." and "..". False when nothing was
// found at all.
bool ListFolder(const std::string& folderWithSeparator, std::vector<Listed>& out) {
    plat::FindFile find;
    plat::FindData data;
    if (!find.First(folderWithSeparator + "*", data))
        return false;
    do {
        if (IsDotName(data.name))
            continue;
        out.push_back({data.name, (data.attributes & plat::kAttributeDirectory) != 0,
                       (data.attributes & plat::kAttributeReparsePoint) != 0});
    } while (find.Next(data));
    return true;
}

// The first "." and ".." folders of a listing stand for the folder and its
// parent; later entries of those names are ordinary entries.
enum class DotEntry { kNone, kDot, kDotDot };

// Calls visit(name, folder, dot) for each entry the search finds. False when
// it finds nothing at all.
template <class Visit>
bool ForEachFound(const std::string& search, Visit visit) {
    plat::FindFile find;
    plat::FindData data;
    if (!find.First(search, data))
        return false;
    bool seenDot = false, seenDotDot = false;
    do {
        const bool folder = (data.attributes & plat::kAttributeDirectory) != 0;
        DotEntry dot = DotEntry::kNone;
        if (folder && data.name == "." && !seenDot) {
            seenDot = true;
            dot = DotEntry::kDot;
        } else if (folder && data.name == ".." && !seenDotDot) {
            seenDotDot = true;
            dot = DotEntry::kDotDot;
        }
        visit(data.name, folder, dot);
    } while (find.Next(data));
    return true;
}

// A root ("/", "\\", "X:\") or nothing: never the target of a tree removal.
bool IsRootOrEmpty(std::string_view path) {
    if (path.find_first_not_of("\\/") == std::string_view::npos)
        return true;
    if (path.size() >= 2 && path[1] == ':' && path.substr(2).find_first_not_of("\\/") == std::string_view::npos)
        return true;
    return false;
}

}  // namespace

// ---- cXKDirectory ---------------------------------------------------------------

cXKDirectory::cXKDirectory(const cIJBString& path, bool scanNow, bool includeDotDot, bool includeDot)
    : mPattern("*"), mIncludeDotDot(includeDotDot), mIncludeDot(includeDot) {
    SetPath(path, scanNow);
}

cXKDirectory::cXKDirectory(const char* path, bool scanNow, bool includeDotDot, bool includeDot)
    : cXKDirectory(cXKString(path ? path : ""), scanNow, includeDotDot, includeDot) {}

cXKDirectory::~cXKDirectory() = default;

void cXKDirectory::ClearEntries() {
    mEntries.clear();
    mEntryCount = 0;
    mCursorIndex = -1;
    mCursor = mEntries.end();
}

bool cXKDirectory::SetPath(const cIJBString& path, bool rescan) {
    Store(mPath, WithSeparator(View(path)));
    if (rescan)
        Rescan();
    return true;
}

void cXKDirectory::SetPattern(const cIJBString& pattern, bool rescan) {
    if (pattern.Length() == 0)
        mPattern.SetCStr("*");
    else
        mPattern.AssignString(pattern);
    if (rescan)
        Rescan();
}

bool cXKDirectory::Rescan() {
    ClearEntries();
    std::string search(View(mPath));
    search += View(mPattern);

    bool seenDot = false, seenDotDot = false;
    const bool found = ForEachFound(search, [&](const std::string& name, bool folder, DotEntry dot) {
        if (dot == DotEntry::kDot) {
            seenDot = true;
            if (!mIncludeDot)
                return;
        } else if (dot == DotEntry::kDotDot) {
            seenDotDot = true;
            if (!mIncludeDotDot)
                return;
        }
        mEntries.push_back({this, cXKString(name), folder ? kXKDirEntryFolder : kXKDirEntryFile});
        ++mEntryCount;
    });
    if (!found)
        return false;

    if (mPattern.EqualsCStr("*", true)) {
        auto present = [&](const char* name) {
            for (const sXKDirectoryEntry& e : mEntries)
                if (e.name.EqualsCStr(name, true))
                    return true;
            return false;
        };
        if (mIncludeDotDot && !seenDotDot && !present("..")) {
            mEntries.push_front({this, cXKString(".."), kXKDirEntryFolder});
            ++mEntryCount;
        }
        if (mIncludeDot && !seenDot && !present(".")) {
            mEntries.push_front({this, cXKString("."), kXKDirEntryFolder});
            ++mEntryCount;
        }
    }
    return true;
}

const sXKDirectoryEntry* cXKDirectory::GetEntry(uint32_t index) {
    if (index >= mEntryCount)
        return nullptr;
    int64_t wanted = index;
    if (mCursorIndex >= 0 && wanted == mCursorIndex + 1) {
        ++mCursor;
    } else if (mCursorIndex >= 0 && wanted == mCursorIndex - 1) {
        --mCursor;
    } else if (mCursorIndex < 0 || wanted != mCursorIndex) {
        mCursor = mEntries.begin();
        for (uint32_t i = 0; i < index; ++i)
            ++mCursor;
    }
    mCursorIndex = static_cast<int32_t>(index);
    return &*mCursor;
}

void cXKDirectory::GetEntryPath(const sXKDirectoryEntry& entry, cIJBString& out) {
    if (!entry.owner) {
        out.AssignString(entry.name);
        return;
    }
    std::string r(View(entry.owner->mPath));
    r += View(entry.name);
    Store(out, r);
}

bool cXKDirectory::ListNames(XKStringList& list, uint32_t flags) {
    std::string search(View(mPath));
    search += View(mPattern);
    const bool found = ForEachFound(search, [&](const std::string& name, bool folder, DotEntry dot) {
        const uint32_t kind = dot == DotEntry::kDot      ? kXKDirListDot
                              : dot == DotEntry::kDotDot ? kXKDirListDotDot
                              : folder                   ? kXKDirListFolders
                                                         : kXKDirListFiles;
        if (flags & kind)
            list.emplace_back(name);
    });
    if (!found)
        return false;

    if (mPattern.EqualsCStr("*", true)) {
        auto present = [&](const char* name) {
            for (const cXKString& s : list)
                if (s.EqualsCStr(name, true))
                    return true;
            return false;
        };
        if ((flags & kXKDirListDotDot) && !present(".."))
            list.insert(list.begin(), cXKString(".."));
        if ((flags & kXKDirListDot) && !present("."))
            list.insert(list.begin(), cXKString("."));
    }
    return true;
}

bool cXKDirectory::ListFiles(XKStringList& list) { return ListNames(list, kXKDirListFiles); }

bool cXKDirectory::ListDirectories(XKStringList& list, uint32_t dotFlags) {
    return ListNames(list, (dotFlags & (kXKDirListDot | kXKDirListDotDot)) | kXKDirListFolders);
}

bool cXKDirectory::CollectFilesRecursive(const cIJBString& path, XKStringList& list, bool includeTopLevel) {
    ++mDepth;
    if (mDepth <= kMaxTreeDepth + 1)
        CollectFolder(path, list, includeTopLevel);
    --mDepth;
    return true;
}

bool cXKDirectory::CollectFolder(const cIJBString& path, XKStringList& list, bool includeTopLevel) {
    SetPath(path, true);
    std::string folder(View(mPath));
    if (includeTopLevel || mDepth > 1) {
        for (const sXKDirectoryEntry& e : mEntries) {
            if (e.kind != kXKDirEntryFile)
                continue;
            std::string full = folder;
            full += View(e.name);
            list.emplace_back(full);
        }
    }
    // The folders, whatever the pattern; links to folders are left out so
    // that a link back up cannot make the walk endless.
    std::vector<Listed> entries;
    ListFolder(folder, entries);
    for (const Listed& e : entries) {
        if (!e.folder || e.link)
            continue;
        cXKString sub(folder + e.name + "\\");
        CollectFilesRecursive(sub, list, includeTopLevel);
    }
    return true;
}

// ---- Free functions -----------------------------------------------------------

bool DirectoryExists(const cIJBString& path) {
    plat::FindFile find;
    plat::FindData data;
    return find.First(WithSeparator(View(path)) + "*", data);
}

bool EnsureDirectory(const cIJBString& path) {
    if (DirectoryExists(path))
        return true;
    return CreateDirectoryTree(path);
}

bool CreateDirectoryTree(const cIJBString& path) {
    if (path.Length() == 0)
        return false;
    std::string full = WithSeparator(View(path));
    if (full.size() >= 2 && full[1] == ':') {
        plat::SetLastError(plat::kErrorPathNotFound);
        return false;
    }
    size_t start = 0;
    if (full.size() > 2 && full[0] == '\\' && full[1] == '\\' && !IsSep(full[2])) {
        // The server part of a network path is never created.
        size_t third = full.find('\\', 2);
        start = third == std::string::npos ? full.size() : third + 1;
    }
    std::vector<std::string> created;
    for (size_t i = start; i < full.size(); ++i) {
        if (!IsSep(full[i]) || i == 0)
            continue;
        std::string prefix = full.substr(0, i + 1);
        if (DirectoryExists(cXKString(prefix)))
            continue;
        if (!plat::CreateDirectory(prefix)) {
            uint32_t error = plat::GetLastError();
            for (auto it = created.rbegin(); it != created.rend(); ++it)
                plat::RemoveDirectory(*it);
            plat::SetLastError(error);
            return false;
        }
        created.push_back(prefix);
    }
    return true;
}

bool RemoveDirectoryTree(const cIJBString& path, bool recursive) {
    std::string folder = WithSeparator(View(path));
    if (IsRootOrEmpty(View(path))) {
        plat::SetLastError(plat::kErrorAccessDenied);
        return false;
    }
    if (plat::RemoveDirectory(folder))
        return true;
    uint32_t error = plat::GetLastError();
    if (!recursive || error == plat::kErrorFileNotFound || error == plat::kErrorPathNotFound ||
        error == plat::kErrorWriteProtect || !DirectoryExists(path))
        return false;

    std::vector<Listed> entries;
    ListFolder(folder, entries);
    // A link to a folder is removed as one entry by the nested call, never
    // entered.
    for (const Listed& e : entries)
        if (e.folder && !RemoveDirectoryTree(cXKString(folder + e.name), true))
            return false;
    for (const Listed& e : entries)
        if (!e.folder && !DeleteFilePath(cXKString(folder + e.name)))
            return false;
    return plat::RemoveDirectory(folder);
}

bool CopyDirectoryTree(const cIJBString& from, const cIJBString& to, bool overwrite) {
    cXKString source(from), target(to);
    MakeDirectoryPath(source, '\\');
    MakeDirectoryPath(target, '\\');
    std::string src(View(source)), dst(View(target));

    std::vector<Listed> entries;
    if (!ListFolder(src, entries))
        return false;
    if (entries.empty())
        return true;
    bool ok = EnsureDirectory(target);
    for (const Listed& e : entries) {
        if (e.folder) {
            if (e.link)
                ok = false;  // not followed: it may lead back into the tree
            else if (!CopyDirectoryTree(cXKString(src + e.name), cXKString(dst + e.name), overwrite))
                ok = false;
        } else if (!CopyFilePath(cXKString(src + e.name), cXKString(dst + e.name), overwrite)) {
            ok = false;
        }
    }
    return ok;
}

bool SetTreeFileAttributes(const cIJBString& path, uint32_t flags, bool on) {
    std::string folder = WithSeparator(View(path));
    std::vector<Listed> entries;
    ListFolder(folder, entries);
    bool ok = true;
    for (const Listed& e : entries) {
        if (e.folder) {
            if (!e.link && !SetTreeFileAttributes(cXKString(folder + e.name), flags, on))
                ok = false;
        } else if (!FileAttributeOp(cXKString(folder + e.name), flags, on)) {
            ok = false;
        }
    }
    return ok;
}

bool GetSpecialFolderPath(int kind, cIJBString& out, bool create) {
    // Each kind's platform folder, and the one to fall back on when it has
    // none; the common (all-users) kinds share the user's folder.
    using Folder = plat::SpecialFolder;
    static constexpr struct {
        int kind;
        Folder first;
        Folder second;
    } kSources[] = {
        {kXKFolderRecycleBin, Folder::Trash, Folder::Desktop},
        {kXKFolderFonts, Folder::Fonts, Folder::Desktop},
        {kXKFolderDesktop, Folder::Desktop, Folder::Desktop},
        {kXKFolderCommonDesktop, Folder::Desktop, Folder::Desktop},
        {kXKFolderAppData, Folder::ApplicationData, Folder::ApplicationData},
        {kXKFolderCommonAppData, Folder::ApplicationData, Folder::ApplicationData},
        {kXKFolderDocuments, Folder::Documents, Folder::Documents},
        {kXKFolderCommonDocuments, Folder::Documents, Folder::Documents},
        {kXKFolderMusic, Folder::Music, Folder::Music},
        {kXKFolderCommonMusic, Folder::Music, Folder::Music},
        {kXKFolderPrograms, Folder::Programs, Folder::Programs},
        {kXKFolderCommonPrograms, Folder::Programs, Folder::Programs},
    };
    std::string path;
    bool ok = false;
    if (kind == kXKFolderProgram) {
        cXKString module;
        cXKString folder;
        ok = GetModulePath(module) > 0 && GetPathDirectory(module, folder);
        if (ok)
            path.assign(folder.Data(), folder.Length());
    } else {
        auto source = std::find_if(std::begin(kSources), std::end(kSources),
                                   [kind](const auto& s) { return s.kind == kind; });
        if (source == std::end(kSources))
            return false;  // the Windows folder and unknown kinds
        ok = (plat::GetSpecialFolder(source->first, path) && !path.empty()) ||
             (plat::GetSpecialFolder(source->second, path) && !path.empty());
    }
    if (!ok)
        return false;
    Store(out, WithSeparator(path));
    if (create)
        return EnsureDirectory(out);
    return true;
}

bool ListLogicalDrives(XKStringList& roots, std::vector<uint32_t>& kinds) {
    roots.clear();
    kinds.clear();
    roots.emplace_back("/");
    kinds.push_back(kXKDriveFixed);
    return true;
}
