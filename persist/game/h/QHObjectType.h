#pragma once
// The simulator's object classes as the object folder calls them: the object
// type (one per OBJD of the content: the run-time representative of an
// object definition), the definition record itself (the OBJD resource's data
// interface) and the placeholder the folder keeps for an object whose
// definition is missing. The simulator implements them; they are declared
// here, in the lowest library that calls them, whole and in slot order.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistResource;
class cIJBString;
class cIQHObjectDefinition;
class cIQHResourceFile;
class cIQHTreeFinder;
class cIQHTreeTable;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHObjectType = 0x5B12BF90;
constexpr uint32_t kJBIID_cIQHObjectType = 0x5B12BF88;
// The class id is also the resource type under which object types are
// registered with the resource manager.
constexpr uint32_t kQHObjectTypeResourceType = kQHCLSID_cQHObjectType;

constexpr uint32_t kQHCLSID_cQHObjectDefinition = 0x4F424A44;  // OBJD
constexpr uint32_t kJBIID_cIQHObjectDefinition = 0x3B4B7A05;

constexpr uint32_t kQHCLSID_cQHPackageObjectEntry = 0x5B7EBDB1;
constexpr uint32_t kJBIID_cIQHPackageObjectEntry = 0x5B7EBDB0;

// Fields of the definition record the object folder reads.
enum eQHObjectDefinitionField : int32_t {
    kQHFieldObjectType = 9,
    kQHFieldMultiTileGroup = 10,
    kQHFieldTilePosition = 11,
    kQHFieldLevel = 56,
    kQHFieldCatalogA = 58,
    kQHFieldCatalogB = 59,
    kQHFieldMultiTileLead = 63,
    kQHFieldCode = 90,
    kQHFieldGuid = 202,
    kQHFieldTemplateGuid = 203,
    kQHFieldSubstitute = 208,
    kQHFieldContentPacks = 210,
};

// The definition record (OBJD): 108 signed 16-bit fields, ten 32-bit fields
// (201..210) laid over pairs of them, and a name.
class cIQHObjectDefinition : public cIJBUnknown {
public:
    // 0..107 sign-extended, 201..210 the 32-bit field, else -1.
    virtual int32_t GetFieldValue(int32_t index) = 0;
    virtual bool GetField(int32_t index, int32_t& out) = 0;
    // 0xFFFF for 201..210.
    virtual int32_t GetShortFieldValue(int32_t index) = 0;
    virtual bool SetField(int32_t index, int32_t value) = 0;
    virtual int16_t* GetFieldAddress(int32_t index) = 0;
    virtual bool IsSingleTile() = 0;
    virtual bool IsMultiTileMaster() = 0;
    virtual void GetGroupAndPart(int32_t& group, int32_t& part) = 0;
    // The tile-position value of a part: (group << 8) | (part & 0xFF).
    virtual int32_t ComposeGroupAndPart(int32_t group, int32_t part) = 0;
    virtual bool GetFlag91Bit0() = 0;
    virtual bool GetFlag91Bit1() = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual bool Write(cXKOStream& stream) = 0;
    virtual bool Read(cXKIStream& stream) = 0;
    virtual uint32_t GetRefCount() = 0;

protected:
    virtual ~cIQHObjectDefinition() = default;
};

// The object type. Operations the object folder relies on are noted; the
// rest belong to the simulator.
class cIQHObjectType : public cIJBUnknown {
public:
    virtual void ReleaseDefinitionResource() = 0;
    virtual cIQHObjectDefinition* GetDefinition() = 0;  // no reference added
    // Null clears.
    virtual void SetDefinition(cIQHObjectDefinition* definition) = 0;
    virtual void SetInstance(int16_t instance) = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual const char* GetNameChars() = 0;
    virtual void SetName(const char* name) = 0;
    virtual void CopyName(cIJBString& out) = 0;
    virtual bool IsSameGroup(cIQHObjectType* other) = 0;
    virtual void BumpDefinitionCounter() = 0;
    virtual bool OwnerFlag() = 0;
    virtual int32_t Field99() = 0;
    virtual int32_t ClassifyObject(cIJBUnknown* object) = 0;
    virtual bool LoadSupportValue(int32_t& out, uint32_t instance) = 0;
    virtual bool GetSlotResource(uint32_t instance, uint32_t iid, void** out) = 0;
    // The behaviour scope table: the tree finder of the type's trees.
    virtual cIQHTreeFinder* GetTreeProvider() = 0;
    virtual void SetTreeProvider(cIQHTreeFinder* finder) = 0;
    // The primitive describer bound to the type.
    virtual void SetFurtherReference(cIJBUnknown* reference) = 0;
    virtual cIJBUnknown* GetFurtherReference() = 0;
    // The function table, handed out as its function-table interface (the
    // unknown of that interface, not of another one), without a reference;
    // null when the type has none. A table that is no function table is
    // never held.
    virtual cIJBUnknown* GetFunctionTable() = 0;
    virtual void SetFunctionTable(cIJBUnknown* table) = 0;
    virtual void GetDescription(cIJBString& out) = 0;
    // The name reference (NREF) text of the definition.
    virtual void SetDescription(const cIJBString& text) = 0;
    virtual void RefreshRelatedType() = 0;
    virtual cIQHObjectType* GetRelatedType() = 0;
    // The GUID (field 202), 0 without a definition.
    virtual uint32_t Field202() = 0;
    virtual cIQHTreeTable* GetInteractionTable(bool announce) = 0;
    virtual bool HasInteractionTable() = 0;
    virtual void SetInteractionTable(cIQHTreeTable* table) = 0;
    virtual cIJBUnknown* CatalogLookup() = 0;
    virtual int32_t GetBuildCategory(int32_t& code) = 0;
    virtual int16_t Field204() = 0;
    virtual int32_t GetTableId() = 0;
    virtual bool TableFlag() = 0;
    virtual bool IsMultiTilePart() = 0;
    // A person: object type 2 or 17.
    virtual bool IsKind2Or17() = 0;
    virtual bool IsKind2AndNotState1() = 0;
    // Two cached values (-1 until computed); the object table stores them
    // to notice changed definitions.
    virtual int32_t EntryTree0() = 0;
    virtual void SetEntryTree0(int32_t value) = 0;
    virtual int32_t EntryTree1() = 0;
    virtual void SetEntryTree1(int32_t value) = 0;
    virtual bool GetFlagBit1() = 0;
    virtual int16_t GetInstance() = 0;
    virtual int32_t CatalogLookupA() = 0;
    virtual int32_t CatalogLookupB() = 0;
    virtual bool CatalogTextQuery1(cIJBString& out) = 0;
    virtual bool CatalogTextQuery2(cIJBString& out) = 0;
    virtual bool CatalogTextQuery3(cIJBString& out) = 0;
    virtual bool CatalogTextQuery4(cIJBString& out) = 0;
    virtual bool CatalogTextQuery5(cIJBString& out) = 0;
    virtual bool CopyCatalogText(cIJBString& out) = 0;
    virtual cIJBUnknown* GetCatalogText() = 0;
    virtual void SetCatalogText(cIJBUnknown* text) = 0;
    virtual int32_t QueryKind(int32_t kind) = 0;
    // The object-table index (0: not in the table).
    virtual int16_t GetWord() = 0;
    virtual void SetWord(int16_t value) = 0;
    // Set when the definition changed since the lot was saved.
    virtual void SetFlagBit1(bool on) = 0;
    virtual int32_t AddUse() = 0;
    virtual int32_t ReleaseUse() = 0;
    virtual void SetKeep(bool keep) = 0;
    virtual bool IsInUse() = 0;
    // The kind of the type's own resource file.
    virtual void SetState(int32_t state) = 0;
    virtual bool IsState1() = 0;
    virtual uint32_t GetGroup() = 0;
    virtual cIQHResourceFile* GetOwner() = 0;  // no reference added
    virtual void SetOwner(uint32_t group, cIQHResourceFile* owner) = 0;
    // The semi-global library's group and resource file.
    virtual uint32_t GetSecondGroup() = 0;
    virtual cIQHResourceFile* GetSecondOwner() = 0;  // no reference added
    virtual void SetSecondOwner(uint32_t group, cIQHResourceFile* owner) = 0;
    // The semi-global index (-1: none).
    virtual void SetInteger(int32_t value) = 0;
    virtual int32_t GetInteger() = 0;
    virtual void Unload() = 0;
    // The registration the resource manager keeps (key type 0x5B12BF90).
    virtual cIJBPersistResource* GetResourcePart() = 0;
    // The default group of the package that held the OBJD.
    virtual uint32_t GetFurtherInteger() = 0;
    virtual void SetFurtherInteger(uint32_t value) = 0;

protected:
    virtual ~cIQHObjectType() = default;

public:
    virtual bool Reserved79() = 0;
    virtual bool Reserved80() = 0;
};

// A placeholder for an object whose definition is missing.
class cIQHPackageObjectEntry : public cIJBUnknown {
public:
    // value 2 is kept as a signed 16-bit number.
    virtual void Set(const cIJBString& name, uint32_t id, int32_t value1, int32_t value2, int32_t value3,
                     int32_t value4) = 0;
    virtual const cIJBString& GetName() = 0;
    virtual uint32_t GetEntryId() = 0;
    virtual int32_t GetValue1() = 0;
    virtual int32_t GetValue2() = 0;
    virtual int32_t GetValue4() = 0;
    virtual int32_t GetValue3() = 0;

protected:
    virtual ~cIQHPackageObjectEntry() = default;
};
