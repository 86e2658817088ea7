#include "framework/kernel/h/JBUserFolders.h"

#include <cstring>

#include "framework/glue/h/JBWinProc.h"
#include "framework/text/h/JBString.h"

namespace {

bool StartWithBase(cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    uint32_t id = mainFolder ? kJBUserDirectoryMain : kJBUserDirectoryAlternate;
    // The directory table's extra words: pass-through flag, skip-overrides
    // flag, data-set mask. The caller's number is the mask.
    if (GetUserDirectory(id, out, 1, 0, dataSetMask))
        return true;
    out->SetCStr("");
    return false;
}

// subFolder null: the name's own folder only.
bool Build(const char* name, uint32_t nameLength, const cIJBString* nameString, cIJBString* out, bool mainFolder,
           uint32_t dataSetMask, const char* subFolder) {
    if (!out || !StartWithBase(out, mainFolder, dataSetMask))
        return false;
    if (nameString)
        out->AppendString(*nameString);
    else
        out->AppendChars(name, nameLength);
    out->AppendChars("/", 1);
    if (subFolder) {
        out->AppendChars(subFolder, static_cast<uint32_t>(std::strlen(subFolder)));
        out->AppendChars("/", 1);
    }
    return true;
}

bool FromCStr(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask, const char* subFolder) {
    if (!name)
        name = "";
    return Build(name, static_cast<uint32_t>(std::strlen(name)), nullptr, out, mainFolder, dataSetMask, subFolder);
}

bool FromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask,
                const char* subFolder) {
    return Build(nullptr, 0, &name, out, mainFolder, dataSetMask, subFolder);
}

}  // namespace

bool MakeUserLotsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromCStr(name, out, mainFolder, dataSetMask, "Lots");
}
bool MakeUserLotsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromString(name, out, mainFolder, dataSetMask, "Lots");
}
bool MakeUserCharactersPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromCStr(name, out, mainFolder, dataSetMask, "Characters");
}
bool MakeUserCharactersPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t dataSetMask) {
    return FromString(name, out, mainFolder, dataSetMask, "Characters");
}
bool MakeUserThumbnailsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromCStr(name, out, mainFolder, dataSetMask, "Thumbnails");
}
bool MakeUserThumbnailsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t dataSetMask) {
    return FromString(name, out, mainFolder, dataSetMask, "Thumbnails");
}
bool MakeUserFolderPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromCStr(name, out, mainFolder, dataSetMask, nullptr);
}
bool AppendUserDataFolderPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromString(name, out, mainFolder, dataSetMask, nullptr);
}
bool MakeUserStorytellingPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask) {
    return FromString(name, out, mainFolder, dataSetMask, "Storytelling");
}
