#pragma once
// Resource files (cIQHResourceFile, declared with the persistence system):
// one package seen as a local group of the persistence system, its
// resources addressed by type and 16-bit id. Every record written through a
// resource file starts with a 64-byte name field; the names of a group are
// indexed on the first lookup and the index is dropped whenever a file or a
// resource of the group is created, written or deleted.
//
// The name indexes of all groups and the string pool their names are
// interned in are shared by every resource file. They live from the
// persistence system's Init to its Shutdown; resource files are used on the
// main thread only.

#include <cstdint>

class cIJBUnknown;
class cIQHMemoryRecord;
class cXKString;

// A new closed resource file (count 0), answering cIQHResourceFile.
cIJBUnknown* QHCreateResourceFile();

// The shared objects of resource files: the name indexes and the string pool
// (taken from the component object; names are kept even after their count
// drops to 0, until PurgeResourceFileTokens).
void QHCreateResourceFileShared();
void QHDestroyResourceFileShared();
// The pool lets go of names nobody holds.
void QHPurgeResourceFileTokens();
// The name a group's index keeps for a record: the text of its name field,
// at most 64 bytes, without surrounding white space; false when none is left.
bool QHIndexedName(cIQHMemoryRecord& record, cXKString& out);
