#pragma once
// Path texts and file-system operations on files named by path.
//
// Path texts are byte strings in the framework encoding. Both '\' and '/'
// count as separators and drive letters ("C:") are understood, so paths
// written by content keep working; the platform layer turns them into system
// paths at the system-call boundary. A path that begins with one separator
// is absolute (the root of the file system).
//
// Nothing here throws and no error state is kept: every function reports a
// failure through its result.

#include <cstdint>

class cIJBString;

// Longest path after normalisation, and the buffer that holds it.
constexpr uint32_t kJBMaxPathLength = 520;
constexpr uint32_t kJBPathBufferBytes = 524;
// Buffers of the split parts: drive ("C:" and its zero), the other parts.
constexpr uint32_t kJBPathDriveBytes = 3;
constexpr uint32_t kJBPathPartBytes = 256;
// One slot of SplitPathComponents.
constexpr uint32_t kJBPathComponentBytes = 260;
using JBPathComponent = char[kJBPathComponentBytes];

// Attribute flags of PathMatchesAttributes and FileAttributeOp.
constexpr uint32_t kJBPathWritable = 0x2;
constexpr uint32_t kJBPathDirectory = 0x8;
constexpr uint32_t kJBPathShortcut = 0x10;
constexpr uint32_t kJBPathArchive = 0x20;
constexpr uint32_t kJBPathHidden = 0x40;
constexpr uint32_t kJBPathSystem = 0x80;
constexpr uint32_t kJBPathNoShortcutCheck = 0x400;
constexpr uint32_t kJBPathReadOnly = 0x1000;

// Kinds of GetFileTimeByPath / SetFileTimeByPath.
constexpr int kJBFileTimeCreation = 1;
constexpr int kJBFileTimeModification = 2;
constexpr int kJBFileTimeAccess = 3;

// ---- Path texts -----------------------------------------------------------

// drive: "X:" when the second character is ':'; dir: after the drive up to
// and including the last separator; ext: from the last '.' after the last
// separator (dot included); name: the rest. Outputs may be null; drive holds
// kJBPathDriveBytes, the others kJBPathPartBytes (longer parts are cut).
void SplitPathParts(const char* path, char* drive, char* dir, char* name, char* ext);
// Joins the parts: "X:", dir (with '\' appended when it ends in no
// separator), name, ext (with '.' in front when missing). Null or empty parts
// are skipped. The result is cut to fit bufferBytes (including the zero).
void MakePathParts(char* buffer, const char* drive, const char* dir, const char* name,
                   const char* ext, uint32_t bufferBytes = kJBPathBufferBytes);
void SplitPath(const cIJBString& path, cIJBString* drive, cIJBString* dir, cIJBString* name,
               cIJBString* ext);
void MakePath(cIJBString& out, const cIJBString* drive, const cIJBString* dir,
              const cIJBString* name, const cIJBString* ext);
bool GetPathDirectory(const cIJBString& path, cIJBString& out);
bool GetPathFileName(const cIJBString& path, cIJBString& out, bool withExtension);
bool GetPathExtension(const cIJBString& path, cIJBString& out);
bool GetDriveRoot(const cIJBString& path, cIJBString& out);

// Splits the path into components from the end backwards, each with one
// separator appended when it has none; the last free slot takes the whole
// remaining front part. count is the number of slots in, the number filled
// out (0 on failure: an empty component or one above 254 characters).
bool SplitPathComponents(const char* path, JBPathComponent* slots, uint32_t& count);

// base + separator + path with "." and ".." components folded away. The
// result goes into out (at most maxLength bytes with its zero) or, when out
// is null, into a new block of the framework heap that the caller frees with
// JBMemFree. Null on failure (too long, ".." above the root).
char* ResolvePathAgainstBase(char* out, const char* path, uint32_t maxLength, const char* base);
// The path made full: a "\\server" path keeps its two separators, "X:rest"
// uses drive X, a leading separator means the root and anything else is taken
// relative to the current directory.
char* GetFullPathText(char* out, const char* path, uint32_t maxLength);
bool GetFullPath(cIJBString& out, const cIJBString& path);
bool ResolvePathToString(cIJBString& out, const cIJBString& path, const cIJBString* base);
// An absolute clean path is copied; anything else is resolved against base
// when one is given (and not empty), else made full against the current
// directory.
bool MakeAbsolutePath(cIJBString& out, const cIJBString& path, const cIJBString* base);
// Absolute ("X:\", "\\", or one leading separator) and without "." or ".."
// components.
bool IsAbsoluteCleanPath(const cIJBString& path);
bool IsAbsoluteCleanPath(const char* path);
// False for the nine characters Windows refuses in names: " * / : < > ? \ |
bool IsValidFileNameChar(char c);
// A separator of the prefix matches either separator; other characters match
// without case. The prefix must end at a component boundary of the path.
bool PathStartsWith(const cIJBString& prefix, const cIJBString& path);
bool PathStartsWith(const char* prefix, const char* path);
// '*' any run, '?' any one character, others themselves (case-sensitive).
bool WildcardMatch(const char* text, const char* pattern);
bool WildcardMatchMaybeNoCase(const char* text, const char* pattern, bool caseSensitive);
bool WildcardMatchMaybeNoCase(const cIJBString& text, const cIJBString& pattern,
                              bool caseSensitive);
// Every separator becomes the given one, and one is appended when the text is
// empty or does not end in a separator.
void MakeDirectoryPath(cIJBString& path, char separator);
// Cuts the text to at most maxBytes bytes without splitting a UTF-8
// character.
void TruncateTextBytes(cIJBString& text, uint32_t maxBytes);

// ---- The file system --------------------------------------------------------

bool PathExists(const cIJBString& path);
// Tests the flags above against the attributes; a path whose attributes
// cannot be read matches nothing.
bool PathMatchesAttributes(const cIJBString& path, uint32_t flags);
// Turns the flags on or off; directory and shortcut cannot be changed.
bool FileAttributeOp(const cIJBString& path, uint32_t flags, bool on);
bool DeleteFilePath(const cIJBString& path);
// Never replaces an existing target; moves across devices by copying.
bool MoveFilePath(const cIJBString& from, const cIJBString& to);
bool CopyFilePath(const cIJBString& from, const cIJBString& to, bool overwrite);
// Size of the file (-1 when nothing is found). A file of 2 GiB or more does
// not fit the 32-bit answer and also gives -1.
int32_t GetFileSizeByPath(const cIJBString& path);
// Opens (creating when missing) and closes the file, emptying it when asked.
bool TruncateFileByPath(const cIJBString& path, bool truncate);
// Seconds since 1970 of the given kind; 0 on failure or another kind.
int64_t GetFileTimeByPath(const cIJBString& path, int kind);
// Sets the modification or the access time; the other one is kept.
bool SetFileTimeByPath(const cIJBString& path, int kind, int64_t time);
// The temporary folder, ending in a separator.
bool GetTempDirectory(cIJBString& out);
// Volumes have no labels here: always false.
bool GetVolumeLabel(const cIJBString& path, cIJBString& out);
// Bytes free to the caller on the volume that would hold the path: that of
// its nearest existing folder (the root for a path with a drive letter); 0 on
// failure.
uint64_t GetDiskFreeSpaceByPath(const cIJBString& path);
// Creates a new empty file named <temp folder><prefix><number><ext> and
// stores its path into prefix. An empty prefix is "XK_", a null ext ".tmp".
bool MakeTempFilePath(cIJBString& prefix, const cIJBString* ext);
bool MakeTempFilePathIn(const cIJBString& directory, cIJBString& prefix, const cIJBString* ext);
// Whether the file can be opened for writing (a missing one is created and
// removed again to find out).
bool CanWriteFile(const cIJBString& path);
// 0 when the path is no shortcut (".lnk"), -1 when it is one but cannot be
// resolved; otherwise the target's length plus one. Shortcuts have no
// meaning here, so a ".lnk" path never resolves.
int32_t ResolveShortcut(const char* path, char* out, uint32_t maxLength);
// The UTF-16 form: true with the target when the path is a resolvable
// shortcut.
bool ResolveShortcutWide(const char16_t* path, char16_t* out, uint32_t maxLength);
