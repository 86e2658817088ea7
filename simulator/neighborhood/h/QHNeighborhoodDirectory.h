#pragma once
// The directory of every neighbourhood the player has: one descriptor per
// neighbourhood found in the user data, grouped under the folder name of
// the main neighbourhood with its dependents, the templates of the game
// data folders, new ids and the names of new folders ("N%03d"). It adds and
// removes neighbourhoods, deleting a removed neighbourhood's files (only
// ever inside the user "Neighborhoods" folder). Descriptors are described
// records (cIQHDescribedRecord); getters add no reference.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistResource;
class cIJBString;
class cIQHDescribedRecord;
struct cJBResourceKey;

constexpr uint32_t kQHCLSID_cQHNeighborhoodDirectory = 0xCC8A6A69;
constexpr uint32_t kQHTypeNeighborhoodDirectory = 0xCC8A6A69;
constexpr uint32_t kJBIID_cIQHNeighborhoodDirectory = 0xCC8A6A62;
constexpr uint32_t kQHTypeNeighborhoodDescriptor = 0xAC8A7A2E;
constexpr uint32_t kQHNeighborhoodDirectoryVersion = 2;
constexpr uint32_t kQHMaxContentLevel = 4;

// Descriptor flags (kept in memory only).
constexpr uint32_t kQHDescriptorHidden = 1;
constexpr uint32_t kQHDescriptorTemplate = 2;

// Messages the directory sends.
constexpr uint32_t kQHMsgNeighborhoodAdded = 195;
constexpr uint32_t kQHMsgMainNeighborhoodRemoved = 196;
constexpr uint32_t kQHMsgNeighborhoodRemoved = 198;

// The user folders the directory works in (application directory ids).
constexpr uint32_t kQHDirNeighborhoodFolders = 0x4C4324C5;
constexpr uint32_t kQHDirNeighborhoodTemplates = 0xCE9B3252;

class cIQHNeighborhoodDirectory : public cIJBUnknown {
public:
    virtual void Refresh() = 0;
    virtual void Clear() = 0;
    virtual bool SaveAll() = 0;
    virtual cIJBPersistResource* GetResource() = 0;
    virtual cIQHDescribedRecord* GetFirst() = 0;
    // Ascending id order, skipping hidden descriptors.
    virtual cIQHDescribedRecord* GetNext() = 0;
    virtual cIQHDescribedRecord* FindById(int32_t id) = 0;
    // The primary descriptor of the folder name's group (case ignored).
    virtual cIQHDescribedRecord* FindByName(const char* folderName) = 0;
    virtual cIQHDescribedRecord* FindByDisplayName(const char* text) = 0;
    // out becomes the group's members (the primary is not among them).
    virtual bool GetGroupMembers(const char* folderName, std::vector<cIQHDescribedRecord*>& out) = 0;
    // kind 0: any kind; contentLevel -1: any level.
    virtual int32_t CountMembers(const char* folderName, int32_t kind, int32_t contentLevel) = 0;
    // kind 0 replaces out with every template; others append matches.
    virtual bool GetTemplates(std::vector<cIQHDescribedRecord*>& out, int32_t kind) = 0;
    virtual bool Open(const cJBResourceKey& key, uint32_t segmentArgument) = 0;
    virtual void FindFreeName(cIJBString& out) = 0;
    virtual bool AddNeighborhood(cIQHDescribedRecord* descriptor) = 0;
    virtual bool RemoveNeighborhood(cIQHDescribedRecord* descriptor) = 0;
    // Takes the neighbourhood out of the directory only: no file is
    // deleted and nobody is told. False when it was not in the directory.
    virtual bool ForgetNeighborhood(cIQHDescribedRecord* descriptor) = 0;

protected:
    virtual ~cIQHNeighborhoodDirectory() = default;
};

// A new, empty directory with no reference yet.
cIJBUnknown* QHCreateNeighborhoodDirectory();
