#pragma once
// The lot catalog: lots the player has put aside outside any neighbourhood
// (one package each in the user's "LotCatalog/" folder, with a character
// package per resident beside it) and the permanent lots of the installed
// game data. It lists them as entries, gives new lots free numbers, copies
// lots in from other folders and removes them with their residents' files.
// Changes are announced with the message kQHLotCatalogChangedMessage.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSegment;
class cIJBString;
class cIJBSurface;
class cIQHFamily;
class cIQHLotDescription;
class cJBCOMDirector;

constexpr uint32_t kQHCLSID_cQHLotCatalog = 0x0C06B721;
constexpr uint32_t kJBIID_cIQHLotCatalog = 0x0C06B726;
constexpr uint32_t kJBIID_cIQHLotCatalogEntry = 0xECD73AA3;
constexpr uint32_t kQHLotCatalogChangedMessage = 0xEC06FDD1;

// Record keys of a lot package (G: the package's group).
constexpr uint32_t kQHLotTextsInstance = 0x0A46;         // STR#, G, 0x0A46: name (1), description (2)
constexpr uint32_t kQHFamilyPictureType = 0x856DDBAC;    // picture, G, 0x6CD85218
constexpr uint32_t kQHFamilyPictureInstance = 0x6CD85218;
constexpr uint32_t kQHLotObjectRecordType = 0x8DC0278D;  // G, 1: 194, then the object record
constexpr uint32_t kQHLotMarkerType = 0x45585069;        // G, 1: "sig" once installed; G, 2: dropped on save
constexpr uint32_t kQHSaveInfoType = 0xEBFEE342;         // G, 1
constexpr uint32_t kQHFamilyType = 0x46414D49;           // FAMI
constexpr uint32_t kQHLotSimDataType = 0x53494D49;       // SIMI

// One known lot. Setters of references add one to the new object and
// release the old.
class cIQHLotCatalogEntry : public cIJBUnknown {
public:
    virtual void SetIndex(int32_t index) = 0;
    virtual void SetDescription(cIQHLotDescription* description) = 0;
    virtual void SetFamily(cIQHFamily* family) = 0;
    virtual void SetPicture(cIJBSurface* picture) = 0;
    virtual void SetValue(int32_t value) = 0;
    virtual void SetThumbnail(cIJBSurface* thumbnail) = 0;
    virtual int32_t GetIndex() = 0;
    // No reference added.
    virtual cIQHLotDescription* GetDescription() = 0;
    virtual cIQHFamily* GetFamily() = 0;
    virtual cIJBSurface* GetPicture() = 0;
    // The description's name; "" without a description.
    virtual const char* GetName() = 0;
    virtual int32_t GetValue() = 0;
    virtual cIJBSurface* GetThumbnail() = 0;
    virtual void SetNumber(int32_t number) = 0;
    // The lot number; for a permanent lot the local group id of its file name
    // (valid for this run only).
    virtual int32_t GetNumber() = 0;

protected:
    ~cIQHLotCatalogEntry() = default;
};

class cIQHLotCatalog : public cIJBUnknown {
public:
    // Creates the catalog folder with its parents when it is missing.
    virtual bool EnsureFolder() = 0;
    virtual bool Clear() = 0;
    // Lists the catalog folder's lots and the template folders' permanent
    // lots.
    virtual void Scan() = 0;
    virtual bool AddFromNeighbourhood(int32_t lotId) = 0;
    virtual bool Install(bool permanent, bool skipResidents, int32_t index, bool skipFamilySteps,
                         cIJBUnknown** lot, JBWord residentData) = 0;
    // permanent: the permanent lots, else the catalog lots.
    virtual int32_t GetCount(bool permanent) = 0;
    // No reference added; null when index is out of range.
    virtual cIQHLotCatalogEntry* GetEntry(bool permanent, int32_t index) = 0;
    // Removes the catalog lot with the entry's number and deletes its files
    // and its residents' character packages.
    virtual void Remove(cIQHLotCatalogEntry* entry) = 0;
    virtual bool FindFreeNumber(cIJBString& name, int32_t& number) = 0;
    virtual void FormatCharacterName(const cIJBString& lotName, uint32_t personId, cIJBString& out) = 0;
    virtual bool WriteLotContents(int32_t lotId, uint32_t sourceGroup, uint32_t targetGroup,
                                  cIJBPersistDBSegment* target) = 0;
    virtual bool WriteFamilyData(int32_t familyId, uint32_t sourceGroup, uint32_t targetGroup,
                                 cIJBPersistDBSegment* target, std::vector<int32_t>& ids,
                                 std::vector<int32_t>& keptIds) = 0;
    // Copies the folder's catalog lots and their character packages into the
    // catalog folder under free numbers; true.
    virtual bool ImportFolder(const cIJBString& folder) = 0;

protected:
    ~cIQHLotCatalog() = default;
};

// Registers the catalog class with a director (the simulator's).
void QHRegisterLotCatalogClass(cJBCOMDirector& director);
