#include "framework/io/h/QHTextFiles.h"

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatFile.h"

bool QHReplaceTextFile(const char* path, bool (*write)(cXKTextFile& file, void* context), void* context) {
    if (!path || !*path || !write)
        return false;
    const cXKString target(path);
    cXKString folder, temp;
    GetPathDirectory(target, folder);
    GetPathFileName(target, temp, true);
    temp.AppendCStr("~");
    const cXKString extension(".tmp");
    if (!MakeTempFilePathIn(folder, temp, &extension))
        return false;
    bool written = false;
    {
        cJBRefPtr<cXKTextFile> file(new cXKTextFile(temp));
        if (file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead)) {
            written = write(*file, context);
            written = file->FlushToDisk() && written;
            written = file->Close() && written;
        }
    }
    if (written && plat::MoveFile(temp.CStr(), path, plat::kMoveFileReplaceExisting))
        return true;
    DeleteFilePath(temp);
    return false;
}
