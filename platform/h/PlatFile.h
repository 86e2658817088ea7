#pragma once
// Files named by path and open file handles, shaped like the calls the game
// code expects (creation dispositions, move without replace, attributes).
//
// Paths may use `\` or `/`; they are turned into system paths at this
// boundary. Content was written for a case-insensitive file system, so when
// an exact path is missing each component is looked up again without case
// (exact name first). Every function that fails sets the last error
// (platform/h/PlatError.h); functions that succeed leave it alone unless
// stated otherwise.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// An open file. The value is a system descriptor; kInvalidFileHandle when the
// open failed.
using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// Access bits.
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;

// Share flags: accepted and ignored (nothing on this system locks a file
// against other openers).
constexpr uint32_t kFileShareRead = 0x1;
constexpr uint32_t kFileShareWrite = 0x2;
constexpr uint32_t kFileShareDelete = 0x4;

// Creation dispositions.
constexpr uint32_t kCreateNew = 1;        // fails with kErrorFileExists when present
constexpr uint32_t kCreateAlways = 2;     // creates or truncates
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;       // opens or creates
constexpr uint32_t kTruncateExisting = 5;

// Seek origins.
constexpr uint32_t kFileBegin = 0;
constexpr uint32_t kFileCurrent = 1;
constexpr uint32_t kFileEnd = 2;

// Attributes. Read-only means that the owner write bit is clear; hidden means
// that the name starts with a dot. Regular files always report kArchive; a
// symbolic link reports kReparsePoint beside the kind of its target.
constexpr uint32_t kFileAttributeReadonly = 0x1;
constexpr uint32_t kFileAttributeHidden = 0x2;
constexpr uint32_t kFileAttributeSystem = 0x4;
constexpr uint32_t kFileAttributeDirectory = 0x10;
constexpr uint32_t kFileAttributeArchive = 0x20;
constexpr uint32_t kFileAttributeNormal = 0x80;
constexpr uint32_t kFileAttributeReparsePoint = 0x400;
constexpr uint32_t kInvalidFileAttributes = 0xFFFFFFFFu;

// MoveFile flags.
constexpr uint32_t kMoveFileReplaceExisting = 0x1;
constexpr uint32_t kMoveFileCopyAllowed = 0x2;

// The system form of a path: `\` becomes `/`, and a component that does not
// exist as written is replaced by a case-insensitive match in its folder when
// there is one. Components from the first unmatched one on stay as given, so
// the result also names files that are about to be created.
std::string ToSystemPath(std::string_view path);

// The absolute path of an existing file or folder with every symbolic link,
// "." and ".." resolved (from its system form); false when it does not exist.
bool ResolveRealPath(std::string_view path, std::string& out);

// Opens or creates a file. access: kGenericRead and/or kGenericWrite. On
// success the last error is kErrorAlreadyExists when kCreateAlways or
// kOpenAlways found an existing file, else kErrorSuccess. A folder cannot be
// opened (kErrorAccessDenied), nor a read-only file for writing.
FileHandle CreateFile(std::string_view path, uint32_t access, uint32_t share, uint32_t disposition);
bool CloseFile(FileHandle file);

// Reads up to n bytes; *read (may be null) is the count delivered. Fewer than
// n bytes with true means the end of the file. Each call counts once in
// GetFileReadCallCount.
bool ReadFile(FileHandle file, void* buffer, uint32_t n, uint32_t* read);
// Reads up to n bytes at offset without moving the file position; otherwise
// as ReadFile (and counted with it).
bool ReadFileAt(FileHandle file, void* buffer, uint32_t n, uint64_t offset, uint32_t* read);
// Writes all n bytes or fails; *written (may be null) is the count written.
bool WriteFile(FileHandle file, const void* buffer, uint32_t n, uint32_t* written);
// Moves the file position; *newPosition (may be null) receives it. A target
// before the start fails with kErrorNegativeSeek and leaves the position.
bool SetFilePointer(FileHandle file, int64_t distance, uint32_t origin, int64_t* newPosition);
// The file ends at the current position.
bool SetEndOfFile(FileHandle file);
bool FlushFileBuffers(FileHandle file);
bool GetFileSize(FileHandle file, uint64_t* size);

// Number of ReadFile calls made by this process so far; tests use it to check
// that buffered readers stay off the system.
uint64_t GetFileReadCallCount();

// Attributes of a path; kInvalidFileAttributes when it cannot be read.
uint32_t GetFileAttributes(std::string_view path);
// Applies kFileAttributeReadonly (owner write bit); the other bits have no
// stand-in here and are accepted without change.
bool SetFileAttributes(std::string_view path, uint32_t attributes);
// Gives `to` the permission bits of `from`, so that a file rewritten through
// a temporary copy keeps its owner's choice of who may read it.
bool CopyFileMode(std::string_view from, std::string_view to);

// What a folder listing or a stat reports about one path. Times are seconds
// since 1970; creation is the status-change time, the nearest stand-in.
struct FileInformation {
    uint32_t attributes = kInvalidFileAttributes;
    uint64_t size = 0;
    int64_t creationTime = 0;
    int64_t modificationTime = 0;
    int64_t accessTime = 0;
};
bool GetFileInformation(std::string_view path, FileInformation& out);

// Removes a file (not a folder). A read-only file is refused with
// kErrorAccessDenied; a symbolic link itself is removed, never its target.
bool DeleteFile(std::string_view path);

// Moves a file or folder. Without kMoveFileReplaceExisting an existing target
// fails with kErrorAlreadyExists. Across file systems a file is copied and
// the source removed when kMoveFileCopyAllowed is given, else
// kErrorNotSameDevice.
bool MoveFile(std::string_view from, std::string_view to, uint32_t flags);

// Copies a file's bytes, permissions and modification time. The copy is
// written to a temporary file beside the target and renamed into place, so a
// failed copy never leaves a truncated target. With failIfExists an existing
// target fails with kErrorFileExists.
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);

// Free bytes available to this user on the file system holding path, and the
// totals; any output may be null.
bool GetDiskFreeSpace(std::string_view path, uint64_t* freeToCaller, uint64_t* totalBytes,
                      uint64_t* totalFree);
// Tests: while set, every free-space answer (to the caller and in total) is
// this figure, so that low-disk paths can be driven. Process-wide.
void SetDiskFreeSpaceOverride(uint64_t bytes);
void ClearDiskFreeSpaceOverride();

// Makes the folder's list of entries durable (after a rename into it), as
// FlushFileBuffers does for a file's bytes.
bool FlushFolder(std::string_view path);

// $TMPDIR, else /tmp, always ending in a separator.
std::string GetTempPath();

// Time stamps of a path (following symbolic links); outputs may be null.
bool GetFileTimes(std::string_view path, int64_t* creation, int64_t* modification, int64_t* access);
// Sets the modification and/or access time; a null pointer keeps that time.
bool SetFileTimes(std::string_view path, const int64_t* modification, const int64_t* access);

// ---- Fault injection (tests only) -------------------------------------------
// Simulates a process that dies while it writes: once `bytes` more bytes have
// been written by WriteFile, every later WriteFile, SetEndOfFile,
// FlushFileBuffers, FlushFolder, MoveFile, DeleteFile and CreateFile for
// writing fails with kErrorIoDevice, and the write that would cross the limit
// fails whole (none of its bytes land). Process-wide; reads are unaffected.
void ArmWriteFault(uint64_t bytes);
void DisarmWriteFault();
// True once the armed limit was reached.
bool WriteFaultTripped();

}  // namespace plat
