#pragma once
// A read-only segment that stands for every package ("*.dat") in a folder
// and its subfolders: each is opened as a package segment and one index maps
// every key to the package that holds it, the later file in listing order
// winning (the folder's own files first, then each subfolder depth first).

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"

class cIJBString;

constexpr uint32_t kJBCLSID_cJBDBSegmentPackedFolder = 0x090F8619;
constexpr uint32_t kJBIID_cIJBDBSegmentPackedFolder = 0xE90F85F3;

class cIJBDBSegmentPackedFolder : public cIJBUnknown {
public:
    // The segment interface of the object (no reference added).
    virtual cIJBPersistDBSegment* GetFolderSegment() = 0;
    // Copies every package's records into a new package at path; the count,
    // -1 when that package cannot be opened.
    virtual int32_t MergeInto(const cIJBString& path, cIJBPersistDBKeyFilter* filter) = 0;
    // Asks every package, in order, to copy its records into target.
    virtual uint32_t CopyRecordsInto(cIJBPersistDBSegment* target, cIJBPersistDBKeyFilter* filter) = 0;
    // The package holding key, with a reference.
    virtual bool FindSegmentForKey(const cJBResourceKey& key, cIJBPersistDBSegment** out) = 0;
    virtual uint32_t GetSegmentCount() = 0;
    // No reference added; null past the count.
    virtual cIJBPersistDBSegment* GetSegment(uint32_t index) = 0;
    virtual bool SetSegmentForKey(const cJBResourceKey& key, cIJBPersistDBSegment* segment) = 0;
    // The number of entries removed.
    virtual uint32_t RemoveKey(const cJBResourceKey& key) = 0;

protected:
    ~cIJBDBSegmentPackedFolder() = default;
};

// A new folder segment (count 0), answered as its segment interface.
cIJBUnknown* JBCreateDBSegmentPackedFolder();
