#pragma once
// The behaviour machine's objects as the object folder calls them: the tree
// finder (each object type's scope of behaviour trees), the primitive
// describer bound to a type, the attribute array the folder registers codes
// with, and the tree, constants and tree-table resources whose names the
// content inventory lists. The behaviour machine implements them; they are
// declared here, in the lowest library that calls them, whole and in slot
// order.

#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBRecord;
class cIJBPersistResource;
class cIJBString;
class cIQHBehaviorTree;
class cIQHFlowVisitor;
class cIQHObjectType;
class cIQHPrimitiveDescriber;
class cIQHResourceFile;
class cIQHTreeDumpOptions;
class cIQHTreeNode;
class cIQHTreeTableEntry;
class cQHNodeOperand;

constexpr uint32_t kQHCLSID_cQHTreeFinder = 0x1B269450;
constexpr uint32_t kJBIID_cIQHTreeFinder = 0x7B269499;
constexpr uint32_t kQHCLSID_cQHPrimitiveDescriber = 0xDB241995;
constexpr uint32_t kJBIID_cIQHPrimitiveDescriber = 0xDB241994;
constexpr uint32_t kQHCLSID_cQHAttributeArray = 0x5A69D325;
constexpr uint32_t kJBIID_cIQHAttributeArray = 0x5A69D324;
constexpr uint32_t kJBIID_cIQHBehaviorTree = 0x5B267C7C;
constexpr uint32_t kJBIID_cIQHBehaviorConstants = 0x5B267C89;
constexpr uint32_t kJBIID_cIQHTreeTable = 0xBB5A2041;

constexpr uint32_t kQHTypeBHAV = 0x42484156;
constexpr uint32_t kQHTypeBCON = 0x42434F4E;
constexpr uint32_t kQHTypeTTAB = 0x54544142;

// Maps 16-bit tree ids to the trees of three sources: the global, the
// private (the object's own) and the semi-global resource file.
class cIQHTreeFinder : public cIJBUnknown {
public:
    virtual bool Init(int32_t ownerId, cIQHPrimitiveDescriber* provider, cIQHResourceFile* globalSource,
                      cIQHResourceFile* privateSource, cIQHResourceFile* semiGlobalSource) = 0;
    virtual bool RefreshBreakpoints(int16_t treeId) = 0;
    virtual void ApplyAllBreakpoints() = 0;
    virtual void SetGlobalSource(uint32_t group, cIQHResourceFile* source) = 0;
    virtual void SetSemiGlobalSource(uint32_t group, cIQHResourceFile* source) = 0;
    virtual void SetPrivateSource(uint32_t group, cIQHResourceFile* source) = 0;
    virtual uint32_t GetGlobalGroup() = 0;
    virtual uint32_t GetSemiGlobalGroup() = 0;
    virtual uint32_t GetPrivateGroup() = 0;
    virtual uint32_t GroupForId(int16_t treeId) = 0;
    virtual uint32_t GroupForScope(int32_t scope) = 0;
    // Sources are handed out without a reference.
    virtual cIQHResourceFile* GetGlobalSource() = 0;
    virtual cIQHResourceFile* GetSemiGlobalSource() = 0;
    virtual cIQHResourceFile* GetPrivateSource() = 0;
    virtual cIQHResourceFile* SourceForId(int16_t treeId) = 0;
    virtual cIQHResourceFile* SourceForScope(int32_t scope) = 0;
    virtual bool GetGlobalSourceName(cIJBString& out) = 0;
    virtual bool GetSemiGlobalSourceName(cIJBString& out) = 0;
    virtual bool GetPrivateSourceName(cIJBString& out) = 0;
    virtual bool GetSourceNameForId(int16_t treeId, cIJBString& out) = 0;
    virtual cIQHBehaviorTree* GetTree(int16_t treeId) = 0;  // no reference added
    virtual bool CreateTree(int16_t treeId, uint32_t iid, void** out, const cIJBString& name) = 0;
    virtual bool DiscardTree(int16_t treeId) = 0;
    virtual bool SaveTree(int16_t treeId) = 0;
    virtual bool ReloadTree(int16_t treeId) = 0;
    // The finder keeps no cache of its own: this has no effect.
    virtual void DropCachedTrees() = 0;
    virtual bool GetConstants(int16_t constantsId, uint32_t iid, void** out) = 0;
    virtual int32_t TreeClosureVersion(int16_t treeId) = 0;
    virtual int16_t FindTreeByName(const cIJBString& name, bool skipGlobal, bool skipSemiGlobal) = 0;
    virtual void DescribeNode(int16_t treeId, cIQHTreeNode* node, cIJBString& out) = 0;
    virtual void DescribeNodeName(int16_t treeId, cIQHTreeNode* node, cIJBString& out) = 0;
    virtual void GetTreeName(int16_t treeId, cIJBString& out) = 0;
    virtual void GetConstantsName(int16_t constantsId, cIJBString& out) = 0;
    virtual uint16_t PrimitiveNameCount() = 0;
    virtual cIQHPrimitiveDescriber* GetNodeInfoProvider() = 0;  // no reference added
    virtual int32_t GetOwnerId() = 0;
    virtual bool LookupSourceString(uint32_t tableId, uint32_t index, cIJBString& out) = 0;
    virtual void SetBreakpoint(int16_t treeId, uint8_t node, bool on) = 0;
    virtual void LoadBreakpoints(const cIJBString& path) = 0;
    virtual void Reserved42() = 0;
    virtual void DumpTrees(cIQHTreeDumpOptions* options) = 0;
    virtual int32_t FirstIdOfScope(int32_t scope) = 0;
    virtual int32_t LastIdOfScope(int32_t scope) = 0;
    virtual void ScopeName(int32_t scope, cIJBString& out) = 0;
    virtual int32_t ScopeOfId(int16_t treeId) = 0;
    virtual cIQHTreeFinder* GetSelf() = 0;
    virtual cIQHTreeFinder* GetSelfB() = 0;

protected:
    virtual ~cIQHTreeFinder() = default;
};

// Turns tree nodes into text; bound to the object type whose labels it uses.
class cIQHPrimitiveDescriber : public cIJBUnknown {
public:
    virtual bool SetContext(cIQHObjectType* context) = 0;
    virtual void GetLabel157(int32_t value, cIJBString& out) = 0;
    virtual void Describe(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out, int16_t treeId) = 0;
    virtual void DescribeName(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out) = 0;
    virtual void GetLabel139(int32_t value, cIJBString& out) = 0;
    virtual bool IsPassiveNode(cIQHTreeNode* node) = 0;
    virtual bool IsWaitingOpcode(cIQHTreeNode* node) = 0;
    // The describe context (the object type SetContext bound), no reference
    // added.
    virtual cIQHObjectType* GetContext() = 0;
    virtual bool DecodeConstantRef13(int16_t value, int16_t& treeId, int32_t& index) = 0;
    virtual bool EncodeConstantRef13(int16_t treeId, int32_t index, int16_t& value) = 0;
    virtual bool DecodeTempRef10(int16_t value, int16_t& treeId, int32_t& temp) = 0;
    virtual bool EncodeTempRef10(int16_t treeId, int32_t temp, int16_t& value) = 0;
    virtual uint16_t MapDataField(int32_t owner, int32_t index) = 0;
    virtual void SetMeObject(uint32_t guid) = 0;
    virtual void SetStackObject(uint32_t guid) = 0;

protected:
    virtual ~cIQHPrimitiveDescriber() = default;
};

// A numbered array of values; the object folder hands one per (GUID, code)
// to the application's code registry.
class cIQHAttributeArray : public cIJBUnknown {
public:
    virtual bool Init(uint32_t id, uint32_t size) = 0;
    virtual uint32_t GetSize() = 0;
    virtual int16_t Get(int32_t index) = 0;
    virtual uint32_t GetId() = 0;
    virtual int16_t* GetValues() = 0;
    virtual void Set(int32_t index, int16_t value) = 0;
    virtual void SetId(uint32_t id) = 0;
    virtual void ClearValues() = 0;

protected:
    virtual ~cIQHAttributeArray() = default;
};

// The code registry of the application service: takes (GUID, code) pairs.
class cIQHCodeRegistry : public cIJBUnknown {
public:
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void Reserved7() = 0;
    virtual void AddCode(cIQHAttributeArray* pair) = 0;

protected:
    ~cIQHCodeRegistry() = default;
};

// A behaviour tree (BHAV).
class cIQHBehaviorTree : public cIJBStreamable {
public:
    virtual int16_t GetSignature() = 0;
    virtual void SetSignature(int16_t signature) = 0;
    virtual int32_t GetTreeVersion() = 0;
    virtual void SetTreeVersion(int32_t version) = 0;
    virtual uint8_t GetTreeType() = 0;
    virtual void SetTreeType(uint8_t type) = 0;
    virtual uint8_t GetArgumentCount() = 0;
    virtual void SetArgumentCount(uint8_t count) = 0;
    virtual uint8_t GetLocalCount() = 0;
    virtual void SetLocalCount(uint8_t count) = 0;
    virtual uint8_t GetFlags() = 0;
    virtual void SetFlags(uint8_t flags) = 0;
    virtual uint8_t GetCacheTempsMask() = 0;
    virtual void SetCacheTempsMask(uint8_t mask) = 0;
    virtual int16_t GetNodeCount() = 0;
    virtual void Reserved21(int32_t count) = 0;
    virtual cIQHTreeNode* GetNode(uint32_t index) = 0;  // no reference added
    virtual void* Reserved23(JBWord argument) = 0;
    virtual bool AddNode(uint16_t opcode, int32_t trueExit, int32_t falseExit, cQHNodeOperand* operand) = 0;
    virtual bool Reserved25(JBWord argument) = 0;
    virtual void ClearNodes() = 0;
    virtual bool IsNodeTarget(int32_t index) = 0;
    virtual bool HasOnlyTrueExit(int32_t index) = 0;
    virtual cIQHPrimitiveDescriber* GetNodeInfoProvider() = 0;
    virtual void SetNodeInfoProvider(cIQHPrimitiveDescriber* provider) = 0;
    virtual void CopyTo(cIQHBehaviorTree* other) = 0;
    // The tree's name string itself.
    virtual cIJBString* NameString() = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual void ComputeFlags(cIQHTreeFinder* finder) = 0;
    virtual void WalkFlow(cIQHFlowVisitor* visitor) = 0;
    virtual cIQHBehaviorTree* GetSelf() = 0;
    virtual cIQHBehaviorTree* GetSelfB() = 0;

protected:
    virtual ~cIQHBehaviorTree() = default;
};

// A table of behaviour constants (BCON).
class cIQHBehaviorConstants : public cIJBStreamable {
public:
    virtual cIJBPersistResource* GetResourcePart() = 0;
    virtual uint8_t GetFlag() = 0;
    virtual void SetFlag(uint8_t flag) = 0;
    virtual uint32_t GetCount() = 0;
    virtual bool HasValue(int32_t index) = 0;
    virtual int16_t GetValue(int32_t index) = 0;
    virtual void SetValue(int32_t index, int16_t value) = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;

protected:
    virtual ~cIQHBehaviorConstants() = default;
};

// An interaction table (TTAB).
class cIQHTreeTable : public cIJBStreamable {
public:
    virtual bool Init(uint32_t motiveCount) = 0;
    virtual uint32_t GetTableId() = 0;
    virtual uint32_t GetMotiveCount() = 0;
    virtual uint32_t GetEntryCount() = 0;
    virtual uint8_t IsDirty() = 0;
    virtual void SetDirty(uint8_t dirty) = 0;
    virtual cIQHTreeTableEntry* GetEntry(int32_t position) = 0;
    virtual cIQHTreeTableEntry* FindEntryByIndex(int32_t index) = 0;
    virtual cIQHTreeTableEntry* FindEntryByTrees(int16_t checkTree, int16_t actionTree) = 0;
    virtual bool AddEntry(int16_t checkTree, int16_t actionTree) = 0;
    virtual bool RemoveEntry(cIQHTreeTableEntry* entry) = 0;
    virtual void ClearEntryPairs() = 0;
    virtual int32_t Dump(cXKOStream& text, int32_t lineCount) = 0;
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual bool LoadFromRecord(cIJBPersistDBRecord* record) = 0;
    virtual bool SaveToRecord(cIJBPersistDBRecord* record) = 0;
    virtual cIJBPersistResource* GetRecordInterface() = 0;
    virtual cIQHTreeTable* GetSelf() = 0;
    virtual cIQHTreeTable* GetSelfB() = 0;

protected:
    virtual ~cIQHTreeTable() = default;
};
