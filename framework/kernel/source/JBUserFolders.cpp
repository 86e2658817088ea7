#include "framework/kernel/h/JBUserFolders.h"

#include <cstring>

#include "framework/glue/h/JBWinProc.h"
#include "framework/text/h/JBString.h"

namespace {

bool StartWithBase(cIJBString* out, bool mainFolder, uint32_t passThrough) {
    uint32_t id = mainFolder ? kJBUserDirectoryMain : kJBUserDirectoryAlternate;
    if (GetUserDirectory(id, out, 1, 0, passThrough))
        return true;
    out->SetCStr("");
    return false;
}

// subFolder null: the name's own folder only.
bool Build(const char* name, uint32_t nameLength, const cIJBString* nameString, cIJBString* out, bool mainFolder,
           uint32_t passThrough, const char* subFolder) {
    if (!out || !StartWithBase(out, mainFolder, passThrough))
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

bool FromCStr(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough, const char* subFolder) {
    if (!name)
        name = "";
    return Build(name, static_cast<uint32_t>(std::strlen(name)), nullptr, out, mainFolder, passThrough, subFolder);
}

bool FromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough,
                const char* subFolder) {
    return Build(nullptr, 0, &name, out, mainFolder, passThrough, subFolder);
}

}  // namespace

bool MakeUserLotsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromCStr(name, out, mainFolder, passThrough, "Lots");
}
bool MakeUserLotsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromString(name, out, mainFolder, passThrough, "Lots");
}
bool MakeUserCharactersPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromCStr(name, out, mainFolder, passThrough, "Characters");
}
bool MakeUserCharactersPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t passThrough) {
    return FromString(name, out, mainFolder, passThrough, "Characters");
}
bool MakeUserThumbnailsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromCStr(name, out, mainFolder, passThrough, "Thumbnails");
}
bool MakeUserThumbnailsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t passThrough) {
    return FromString(name, out, mainFolder, passThrough, "Thumbnails");
}
bool MakeUserFolderPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromCStr(name, out, mainFolder, passThrough, nullptr);
}
bool AppendUserDataFolderPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromString(name, out, mainFolder, passThrough, nullptr);
}
bool MakeUserStorytellingPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough) {
    return FromString(name, out, mainFolder, passThrough, "Storytelling");
}
