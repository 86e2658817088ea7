#pragma once
// File helpers of the content package classes: names a packaged file may be
// installed under, and writes that reach their target only when complete.

#include <cstdint>
#include <string>

class cIJBFile;

namespace qhpack {

// The file-name part of a stored name (after the last '/' or '\'), without
// its extension. Empty for a name that has none.
std::string BareName(const std::string& stored);
// BareName, refused (false) when it is empty, "." or "..", or holds a
// control character: such a name would land outside the install folder or
// nowhere at all.
bool InstallName(const std::string& stored, std::string& out);

// The folder part of a path, ending in a separator; "./" when it has none.
std::string FolderOf(const std::string& path);

// A file made beside target that replaces target only at Commit. Without
// replace, Commit fails when target exists by then. A writer destroyed
// before Commit removes its file.
class cStagedFile {
public:
    cStagedFile() = default;
    ~cStagedFile();
    cStagedFile(const cStagedFile&) = delete;
    cStagedFile& operator=(const cStagedFile&) = delete;

    bool Begin(const std::string& target);
    bool Write(const void* data, uint32_t n);
    bool Commit(bool replace);
    void Discard();

private:
    std::string mTarget;
    std::string mTemp;
    cIJBFile* mFile = nullptr;
};

}  // namespace qhpack
