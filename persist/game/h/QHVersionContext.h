#pragma once
// The version of a stored block, carried by the stream that reads or writes
// it: a counted variant holding a signed 32-bit version, installed as the
// stream's context. Readers of nested records (an object inside a lot, a
// tree inside an object) ask the stream for the version of the file around
// them instead of having it passed down through every call.
//
// A reader or writer that installs a version puts the previous context back
// when it finishes, so a nested block never leaves its own version behind for
// the rest of the enclosing file.

#include <cstdint>

class cIJBUnknown;
class cXKIStream;
class cXKOStream;

// Installs a version as the stream's context for the life of the object and
// restores the context it found (a reference is held on it meanwhile).
class cQHVersionScope {
public:
    cQHVersionScope(cXKIStream& stream, int32_t version);
    cQHVersionScope(cXKOStream& stream, int32_t version);
    ~cQHVersionScope();
    cQHVersionScope(const cQHVersionScope&) = delete;
    cQHVersionScope& operator=(const cQHVersionScope&) = delete;

private:
    cXKIStream* mIn = nullptr;
    cXKOStream* mOut = nullptr;
    cIJBUnknown* mPrevious = nullptr;  // held
};

// The version in the stream's context; fallback when there is no context or
// it holds no integer.
int32_t QHGetStreamVersion(cXKIStream& stream, int32_t fallback);
int32_t QHGetStreamVersion(cXKOStream& stream, int32_t fallback);
// The version a context object holds, or fallback.
int32_t QHVersionOfContext(cIJBUnknown* context, int32_t fallback);
// A new context holding the version (count 0): for callers that hand a
// context to an operation that installs it themselves.
cIJBUnknown* QHNewVersionContext(int32_t version);
