#pragma once
// The want objects: definitions (what a want or fear is), tree nodes (when
// it is offered), instances (one want a person holds), the store of a
// person's instances and the manager that loads definitions and trees.
// The want simulator and the panels call them through these interfaces.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

class cXKPropertyHolderBase;
class cXKIStream;
class cXKOStream;
class cIQHWantTreeNode;

constexpr uint32_t kQHIID_cIQHWantDefinition = 0xED7D7B4E;
constexpr uint32_t kQHIID_cIQHWantTreeNode = 0x0D82ACB6;
constexpr uint32_t kQHIID_cIQHWantInstance = 0xCD806ECA;
constexpr uint32_t kQHCLSID_cQHWantInstance = 0x0D806EC7;
constexpr uint32_t kQHIID_cIQHWantDataManager = 0xAD7DC916;
constexpr uint32_t kQHCLSID_cQHWantFactory = 0xCD7DC919;

constexpr uint32_t kQHWantDefinitionType = 0xED7D7B4D;
constexpr uint32_t kQHWantTreeType = 0x6D814AFE;
constexpr uint32_t kQHWantIconType = 0x856DDBAC;
constexpr uint32_t kQHWantIconGroup = 0x499DB772;

// What a want refers to.
enum eQHWantSubjectKind : int32_t {
    kQHWantSubjectNone = 0,
    kQHWantSubjectKyn = 1,
    kQHWantSubjectObject = 2,
    kQHWantSubjectCategory = 3,
    kQHWantSubjectSkill = 4,
    kQHWantSubjectCareer = 5,
    kQHWantSubjectBadge = 6,
};

// The subject of a want or of an event: kind, id (for Kyns and skills only
// its low 16 bits count) and value (its low 16 bits count).
struct sQHWantSubject {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t value = 0;
};
bool QHWantSubjectsEqual(const sQHWantSubject& a, const sQHWantSubject& b);

// The integer comparison of a definition: compares the event's value e with
// the wanted f; operators outside 1..5 pass.
bool QHWantIntegerTest(int32_t op, int32_t e, int32_t f);

// ---------------------------------------------------------------- definitions

class cIQHWantDefinition : public cIJBUnknown {
public:
    virtual uint32_t GetID() = 0;
    // Names an unnamed want "<unnamed want 0x%08x>" on first use.
    virtual std::string GetName() = 0;
    virtual std::string GetCategory() = 0;
    virtual int32_t GetScore() = 0;
    virtual int32_t GetInfluence() = 0;
    virtual bool IsFear() = 0;
    virtual int32_t GetLevel() = 0;
    virtual cJBResourceKey GetPrimaryIconKey() = 0;
    virtual cJBResourceKey GetSecondaryIconKey() = 0;
    // Texts 0..4; an empty (or out-of-range) text gives "<" + name + ">".
    virtual void GetText(int32_t index, std::string& out) = 0;
    virtual std::string GetCheckTreeName() = 0;
    virtual std::string GetFeedbackTreeName() = 0;
    virtual std::string GetKynArrayTreeName() = 0;
    virtual int32_t GetObjectType() = 0;
    virtual int32_t GetIntegerOperator() = 0;
    virtual int32_t GetIntegerMultiplier() = 0;
    virtual uint32_t GetGameVersionFlags() = 0;
    virtual void WriteProperties(cXKPropertyHolderBase& properties) = 0;
    virtual void ReadProperties(cXKPropertyHolderBase& properties) = 0;

protected:
    virtual ~cIQHWantDefinition() = default;
};

// ---------------------------------------------------------------- tree nodes

// Condition kinds: the index of a node's ad weights.
enum eQHWantAdKind : int32_t {
    kQHWantAdAge = 0,
    kQHWantAdAspiration = 1,
    kQHWantAdMood = 2,
    kQHWantAdPersonality = 3,
    kQHWantAdRelationship = 4,
    kQHWantAdAspirationScore = 5,
    kQHWantAdPersonData = 6,
    kQHWantAdKindCount = 7,
};

// The score override of a node that has none.
constexpr int32_t kQHWantNoScoreOverride = 0x42424242;

class cIQHWantTreeNode : public cIJBUnknown {
public:
    // Drops the parent and clears and releases every node below.
    virtual void Clear() = 0;
    virtual void SetTreeID(uint32_t id) = 0;
    virtual void SetParent(cIQHWantTreeNode* parent) = 0;
    virtual void AddChild(cIQHWantTreeNode* child) = 0;
    virtual void RemoveChild(cIQHWantTreeNode* child) = 0;
    virtual void ReadProperties(cXKPropertyHolderBase& properties) = 0;
    virtual uint32_t GetID() = 0;
    virtual uint32_t GetTreeID() = 0;
    virtual cIQHWantTreeNode* GetParent() = 0;  // no reference added
    virtual const std::vector<cIQHWantTreeNode*>& GetChildren() = 0;
    virtual int32_t GetDepth() = 0;
    // The definition of the node's want (no reference added), or null.
    virtual cIQHWantDefinition* GetWantDefinition() = 0;
    virtual int32_t GetSubjectType() = 0;
    virtual uint32_t GetObjectField() = 0;
    virtual uint32_t GetIntegerField() = 0;
    virtual bool IsVisible() = 0;
    virtual bool InheritsSubject() = 0;
    virtual bool Regenerates() = 0;
    virtual int32_t GetLifetime() = 0;
    virtual int32_t GetAdFrequency() = 0;
    virtual int32_t GetScore() = 0;
    virtual int32_t GetInfluence() = 0;
    virtual void GetScoreRange(int32_t& min, int32_t& max) = 0;
    virtual bool HasAd(int32_t kind) = 0;
    virtual bool GetSuperZero(int32_t kind) = 0;
    virtual int32_t GetAdWeight(int32_t kind) = 0;
    virtual bool GetAgeFlag(int32_t key) = 0;
    virtual bool GetAspirationFlag(int32_t key) = 0;
    virtual bool GetPersonalityFlag(int32_t key) = 0;
    virtual bool GetPersonDataRange(int32_t& min, int32_t& max) = 0;
    virtual bool GetAspirationScoreRange(int32_t& min, int32_t& max) = 0;
    virtual bool GetMoodRange(int32_t& min, int32_t& max) = 0;
    virtual bool GetRelationshipRange(int32_t& min, int32_t& max) = 0;
    virtual int32_t GetPersonDataIndex() = 0;
    virtual bool MatchesEvent(uint32_t wantID, const sQHWantSubject& subject) = 0;
    // The id of the node's want definition.
    virtual uint32_t GetWantID() = 0;

protected:
    virtual ~cIQHWantTreeNode() = default;
};

// ---------------------------------------------------------------- instances

class cIQHWantInstance : public cIJBUnknown {
public:
    virtual bool Equals(cIQHWantInstance* other) = 0;
    virtual bool MatchesSatisfaction(cIQHWantInstance* other) = 0;
    virtual bool AcceptsEvent(uint32_t wantID, const sQHWantSubject& subject) = 0;
    virtual void GetText(std::string& out, bool withPoints, char separator1, char separator2) = 0;
    virtual void GetText4(std::string& out) = 0;
    virtual cJBResourceKey GetPrimaryIconKey() = 0;
    virtual cJBResourceKey GetSecondaryIconKey() = 0;
    virtual int32_t GetBadgeValue() = 0;
    virtual int16_t GetOwner() = 0;
    virtual cIQHWantDefinition* GetWantDefinition() = 0;  // no reference added
    virtual uint32_t GetWantID() = 0;
    virtual const sQHWantSubject& GetSubject() = 0;
    virtual int16_t GetSubjectPersonID() = 0;
    virtual int32_t GetSubjectObjectID() = 0;
    virtual cIJBUnknown* GetSubjectObject() = 0;  // no reference added
    virtual int32_t GetScore() = 0;
    virtual int32_t GetInfluence() = 0;
    virtual cIQHWantTreeNode* GetNode() = 0;       // no reference added
    virtual cIQHWantInstance* GetParent() = 0;     // no reference added
    virtual bool GetFlagA() = 0;
    virtual bool HasStamp() = 0;
    virtual int32_t GetStamp() = 0;
    virtual float GetAdScore() = 0;
    virtual int32_t GetState() = 0;
    virtual bool GetFlagB() = 0;
    virtual bool IsRemoved() = 0;
    virtual void SetFlagA(bool on) = 0;
    virtual void SetSubjectPersonID(int16_t id) = 0;
    virtual void SetOwner(int16_t id) = 0;
    virtual void SetStamp(int32_t stamp) = 0;
    virtual void SetAdScore(float score) = 0;
    virtual void SetScore(int32_t score) = 0;
    virtual void SetInfluence(int32_t influence) = 0;
    virtual void SetNode(cIQHWantTreeNode* node) = 0;
    virtual void ReleaseParent() = 0;
    virtual void SetState(int32_t state) = 0;
    virtual void SetFlagB(bool on) = 0;
    virtual void SetRemoved(bool on) = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHWantInstance() = default;
};

// ---------------------------------------------------------------- the store

using QHWantInstanceList = std::vector<cIQHWantInstance*>;  // each entry counted

// One person's wants, by want id, with the person's stamp counter in game
// time. Lists handed out hold a reference on each entry: release them with
// QHReleaseWantInstances.
class cIQHWantStore {
public:
    virtual ~cIQHWantStore() = default;
    virtual void SyncTime() = 0;
    virtual void SetCounter(int32_t value) = 0;
    virtual void AddToCounter(int32_t delta) = 0;
    virtual int32_t Advance() = 0;
    virtual int32_t AdvanceAtLeastOne() = 0;
    virtual void Add(cIQHWantInstance* instance) = 0;
    virtual void GetInstances(uint32_t wantID, QHWantInstanceList& out) = 0;
    virtual void FindMatching(cIQHWantTreeNode* node, QHWantInstanceList& out) = 0;
    virtual void FindMatchingSubject(cIQHWantTreeNode* node, const sQHWantSubject& subject,
                                     QHWantInstanceList& out) = 0;
    virtual void Collect(QHWantInstanceList& out, bool all) = 0;
    virtual void Purge() = 0;
    virtual void Clear() = 0;
    virtual bool Write(cXKOStream& stream) = 0;
    virtual bool Read(cXKIStream& stream) = 0;
    virtual int32_t GetCounter() const = 0;
    virtual int32_t GetLastTime() const = 0;
};

void QHReleaseWantInstances(QHWantInstanceList& list);

// ---------------------------------------------------------------- the manager

using QHWantTreeMap = std::map<uint32_t, cIQHWantTreeNode*>;          // counted
using QHWantDefinitionMap = std::map<uint32_t, cIQHWantDefinition*>;  // counted

class cIQHWantDataManager : public cIJBUnknown {
public:
    virtual bool Load() = 0;
    virtual bool Unload() = 0;
    virtual cIQHWantTreeNode* GetTree(uint32_t treeID) = 0;  // no reference added
    virtual const QHWantTreeMap& GetTreeMap() = 0;
    virtual const QHWantDefinitionMap& GetDefinitionMap() = 0;
    virtual bool LoadTestTree(int32_t n) = 0;
    virtual void Reload() = 0;
    // Used by the tree reader: false (and nothing kept) when the tree id is
    // taken; RemoveTree erases only when the entry holds root.
    virtual bool AddTree(uint32_t treeID, cIQHWantTreeNode* root) = 0;
    virtual void RemoveTree(uint32_t treeID, cIQHWantTreeNode* root) = 0;
    virtual cIQHWantDefinition* FindDefinition(uint32_t wantID) = 0;  // no reference added

protected:
    virtual ~cIQHWantDataManager() = default;
};
