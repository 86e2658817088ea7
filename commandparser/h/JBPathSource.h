#pragma once
// The parser's file access. Scripts are read through this interface so that
// a client can serve them from somewhere other than the file system (memory,
// packages, tests).

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;

constexpr uint32_t kJBIID_cIJBPathSource = 0x4D8241BD;

// Flags of ParseFile and ParseFiles.
constexpr int kJBParseRelative = 1;        // resolve against the running script
constexpr int kJBParseMissingOk = 2;       // a missing file is not an error (ParseFile)
constexpr int kJBParseSubfolders = 4;      // scan subfolders too (ParseFiles)

class cIJBPathSource : public cIJBUnknown {
public:
    virtual bool IsSupportedPath(const char* path) = 0;
    virtual bool Exists(const char* path) = 0;
    // The whole file followed by one NUL byte.
    virtual bool ReadFile(const char* path, std::vector<char>& out) = 0;
    // The folder of relativeTo followed by path; an absolute path and an
    // empty relativeTo leave path unchanged.
    virtual void ResolvePath(const char* path, const char* relativeTo, cIJBString& out) = 0;
    virtual bool NormalizePath(const char* path, cIJBString& out) = 0;

protected:
    ~cIJBPathSource() = default;
};

// A new path source over the framework's files, without references (the
// caller takes the first).
cIJBPathSource* JBCreateFilePathSource();
