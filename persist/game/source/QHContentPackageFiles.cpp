#include "persist/game/source/QHContentPackageFiles.h"

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatFile.h"

namespace qhpack {

std::string BareName(const std::string& stored) {
    const std::size_t slash = stored.find_last_of("/\\");
    std::string name = slash == std::string::npos ? stored : stored.substr(slash + 1);
    if (name == "." || name == "..")
        return name;
    // The extension starts at the last '.'; a name that is all extension
    // (".hidden") has no name left.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.resize(dot);
    return name;
}

bool InstallName(const std::string& stored, std::string& out) {
    std::string name = BareName(stored);
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    out = std::move(name);
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

cStagedFile::~cStagedFile() { Discard(); }

bool cStagedFile::Begin(const std::string& target) {
    Discard();
    mTarget = target;
    cXKString temp("~k2g");
    const cXKString extension(".part");
    if (!MakeTempFilePathIn(cXKString(FolderOf(target).c_str()), temp, &extension))
        return false;
    mTemp = temp.CStr();
    cXKFile* file = new cXKFile(mTemp.c_str());
    file->AddRef();
    mFile = file;
    if (!file->Open(kJBFileAccessWrite, kJBFileCreateAlways, 0)) {
        Discard();
        return false;
    }
    return true;
}

bool cStagedFile::Write(const void* data, uint32_t n) { return mFile && (n == 0 || mFile->WriteExact(data, n)); }

bool cStagedFile::Commit(bool replace) {
    if (!mFile)
        return false;
    bool ok = mFile->Flush() && mFile->Close();
    mFile->Release();
    mFile = nullptr;
    ok = ok && plat::MoveFile(mTemp, mTarget, replace ? plat::kMoveFileReplaceExisting : 0);
    if (ok)
        mTemp.clear();
    else
        Discard();
    return ok;
}

void cStagedFile::Discard() {
    if (mFile) {
        mFile->Close();
        mFile->Release();
        mFile = nullptr;
    }
    if (!mTemp.empty()) {
        plat::DeleteFile(mTemp);
        mTemp.clear();
    }
}

}  // namespace qhpack
