#pragma once
// Replacing a text file whole: the new text goes to a temporary file beside
// the old one, which it replaces only once it is complete, so that a failed
// or interrupted write never leaves a truncated file behind.

class cXKTextFile;

// Opens a temporary file in the folder of path, lets write fill it (CR LF
// lines through cXKTextFile) and renames it over path. False, with path
// untouched and no temporary file left, when the folder cannot take the
// file, write answers false or any write fails.
bool QHReplaceTextFile(const char* path, bool (*write)(cXKTextFile& file, void* context), void* context);
