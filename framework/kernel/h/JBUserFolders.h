#pragma once
// Paths of the per-owner folders in the user's data tree (lots, characters,
// thumbnails, stories). Every caller builds them here so that they are
// spelled the same way everywhere.
//
// Each builder replaces out with the base folder (the main user-data folder
// when mainFolder is true, the alternate one otherwise, resolved for the
// data sets of dataSetMask: -1 for all, 1 << i for data set i), then appends
// the name, "/", and for the typed folders the sub-folder name and another
// "/". An empty name still gets its separator. False for a null out, and when the base folder is
// unknown (out is then empty, so nothing is ever written relative to the
// working directory).

#include <cstdint>

class cIJBString;

bool MakeUserLotsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool MakeUserLotsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool MakeUserCharactersPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool MakeUserCharactersPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t dataSetMask);
bool MakeUserThumbnailsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool MakeUserThumbnailsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t dataSetMask);
bool MakeUserFolderPath(const char* name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool AppendUserDataFolderPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
bool MakeUserStorytellingPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t dataSetMask);
