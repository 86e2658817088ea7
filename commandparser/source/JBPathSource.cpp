// The default path source: scripts read from the file system.

#include "commandparser/h/JBPathSource.h"

#include <cstring>
#include <string>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKFilePath.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

class cJBFilePathSource final : public cJBUnknownImplOf<cIJBPathSource> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIJBPathSource*>(this), iid, out, {kJBIID_cIJBPathSource}))
            return true;
        return cJBUnknownImplOf<cIJBPathSource>::QueryInterface(iid, out);
    }

    // Only absolute paths: a relative one means nothing until it is resolved
    // against the script that names it.
    bool IsSupportedPath(const char* path) override {
        if (!path)
            return false;
        std::string copy(path);
        for (char& c : copy)
            if (c == '/')
                c = '\\';
        return IsAbsoluteCleanPath(copy.c_str());
    }

    bool Exists(const char* path) override { return path && PathExists(cXKString(path)); }

    bool ReadFile(const char* path, std::vector<char>& out) override {
        if (!path)
            return false;
        cXKFile* file = new cXKFile(path);
        file->AddRef();
        bool ok = false;
        if (file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead)) {
            uint32_t length = file->GetLength();
            if (length != kJBFileBadLength) {
                out.assign(static_cast<size_t>(length) + 1, 0);
                ok = length == 0 || file->ReadExact(out.data(), length);
            }
            file->Close();
        }
        file->Release();
        return ok;
    }

    void ResolvePath(const char* path, const char* relativeTo, cIJBString& out) override {
        const char* p = path ? path : "";
        // An absolute path stands on its own; prefixing it would name a
        // folder that does not exist.
        if (!relativeTo || !*relativeTo || IsSupportedPath(p)) {
            out.SetCStr(p);
            return;
        }
        cXKFilePath base(relativeTo);
        base.GetDriveAndDirectory(out);
        uint32_t n = out.Length();
        if (n && out.CStr()[n - 1] != '/' && out.CStr()[n - 1] != '\\')
            out.AppendChars("/", 1);
        out.AppendChars(p, static_cast<uint32_t>(std::strlen(p)));
    }

    bool NormalizePath(const char* path, cIJBString& out) override {
        out.SetCStr(path ? path : "");
        return true;
    }
};

}  // namespace

cIJBPathSource* JBCreateFilePathSource() { return new cJBFilePathSource; }
