#pragma once
// Paths of the per-owner folders in the user's data tree (lots, characters,
// thumbnails, stories). Every caller builds them here so that they are
// spelled the same way everywhere.
//
// Each builder replaces out with the base folder (the main user-data folder
// when mainFolder is true, the alternate one otherwise; passThrough goes to
// the directory query unchanged), then appends the name, "/", and for the
// typed folders the sub-folder name and another "/". An empty name still
// gets its separator. False for a null out, and when the base folder is
// unknown (out is then empty, so nothing is ever written relative to the
// working directory).

#include <cstdint>

class cIJBString;

bool MakeUserLotsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool MakeUserLotsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool MakeUserCharactersPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool MakeUserCharactersPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t passThrough);
bool MakeUserThumbnailsPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool MakeUserThumbnailsPathFromString(const cIJBString& name, cIJBString* out, bool mainFolder,
                                      uint32_t passThrough);
bool MakeUserFolderPath(const char* name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool AppendUserDataFolderPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough);
bool MakeUserStorytellingPath(const cIJBString& name, cIJBString* out, bool mainFolder, uint32_t passThrough);
