#pragma once
// Folders: listings in the shape the game code expects of a find-first /
// find-next search, creating and removing folders, the user's special folders
// and volume information.
//
// Paths may use '\' or '/'; a name that is missing exactly is looked up again
// without case (see ToSystemPath in PlatFile.h). Every failure sets the last
// error (PlatError.h).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

// Attribute bits of a listing entry (the same values as the file layer).
constexpr uint32_t kAttributeReadOnly = 0x1;
constexpr uint32_t kAttributeHidden = 0x2;
constexpr uint32_t kAttributeDirectory = 0x10;
constexpr uint32_t kAttributeArchive = 0x20;
constexpr uint32_t kAttributeNormal = 0x80;
// A symbolic link (to a file or, with kAttributeDirectory, to a folder). Tree
// walks must not descend into one.
constexpr uint32_t kAttributeReparsePoint = 0x400;

struct FindData {
    std::string name;           // the name as stored on disk
    uint32_t attributes = 0;
    uint64_t size = 0;          // 0 for folders
    int64_t creationTime = 0;   // seconds since 1970 (status-change time)
    int64_t modificationTime = 0;
    int64_t accessTime = 0;
};

// One search. The last component of the pattern may hold '*' and '?' and is
// matched without case ("*.*" also matches names without a dot); without a
// wildcard it names one entry. A folder listing reports "." and ".." first
// (not for the root), the other names in a stable order (by name, without
// case). The listing is taken when the search starts.
class FindFile {
public:
    FindFile();
    ~FindFile();
    FindFile(const FindFile&) = delete;
    FindFile& operator=(const FindFile&) = delete;

    // False with kErrorFileNotFound when nothing matches, kErrorPathNotFound
    // when the folder is missing.
    bool First(std::string_view pattern, FindData& out);
    // False with kErrorNoMoreFiles at the end.
    bool Next(FindData& out);
    void Close();
    bool IsOpen() const;

private:
    struct State;
    std::unique_ptr<State> mState;
};

// Wildcard match of a whole text: '*' any run, '?' one character; with
// ignoreCase, ASCII letters match either case.
bool MatchWildcard(std::string_view text, std::string_view pattern, bool ignoreCase);

// Case-insensitive wildcard match of one name ('*' any run, '?' one
// character; a pattern ending in ".*" also matches the name without a dot).
bool MatchFileName(std::string_view name, std::string_view pattern);

// Creates one folder (its parent must exist): kErrorAlreadyExists when
// something of that name is there.
bool CreateDirectory(std::string_view path);
// Removes an empty folder; a symbolic link to a folder is removed itself.
// kErrorDirNotEmpty when entries remain.
bool RemoveDirectory(std::string_view path);

// Special folders of the user, from the XDG variables with the usual
// fall-backs below $HOME:
enum class SpecialFolder {
    Desktop,          // XDG_DESKTOP_DIR or $HOME/Desktop
    Documents,        // XDG_DOCUMENTS_DIR or $HOME/Documents
    Music,            // XDG_MUSIC_DIR or $HOME/Music
    ApplicationData,  // XDG_DATA_HOME or $HOME/.local/share
    LocalApplicationData,  // XDG_CONFIG_HOME or $HOME/.config
    Fonts,            // <application data>/fonts
    Trash,            // <application data>/Trash
    Programs,         // <application data>/applications
};
// The folder without a trailing separator; it need not exist. False (with
// kErrorPathNotFound) when neither the variable nor an absolute $HOME is set.
// Only absolute variable values count.
bool GetSpecialFolder(SpecialFolder folder, std::string& out);

struct VolumeInfo {
    std::string label;          // volumes have no labels here: always empty
    bool folderTimesTrusted = true;  // folder time stamps follow their changes
    uint64_t totalBytes = 0;
};
// Information about the volume holding path; false when the path is missing.
bool GetVolumeInformation(std::string_view path, VolumeInfo& out);

}  // namespace plat
