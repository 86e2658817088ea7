#pragma once
// The interactions a person runs or is offered. One interaction object is
// one use of an entry of a target's interaction table by an actor: which
// entry, with which four parameters, at which priority, under which label
// and icon, and what the last availability check found. The same object is
// a menu entry, an item of a person's queues, a current interaction and an
// autonomy candidate; it saves itself with the person that holds it.
//
// The menu builder's module-wide operations (cIQHInteractionMenu) are what
// behaviour primitives call while a check tree runs.

#include <cstdint>

#include "framework/io/h/XKStream.h"

class cIJBString;
class cIQHObjectInstance;
class cIQHPersonData;
class cIQHTreeTableEntry;

constexpr uint32_t kQHCLSID_cQHInteraction = 0xFC5ECC3D;
constexpr uint32_t kJBIID_cIQHInteraction = 0x5ACA6692;
constexpr uint32_t kQHCLSID_cQHInteractionList = 0xDACFB8D6;
constexpr uint32_t kJBIID_cIQHInteractionList = 0xDACFB8D5;

// The flag bits of an interaction.
enum eQHInteractionFlag : uint32_t {
    kQHInteractionTakeWhenBest = 1u << 0,
    kQHInteractionInterrupt = 1u << 1,
    kQHInteractionChecked = 1u << 2,
    kQHInteractionAvailable = 1u << 3,
    kQHInteractionHidden = 1u << 4,
    kQHInteractionJoinCandidate = 1u << 5,
    kQHInteractionTakesLabel = 1u << 6,
    kQHInteractionLabelChanged = 1u << 7,
    kQHInteractionCancelled = 1u << 8,
    kQHInteractionCheckMark = 1u << 9,
    kQHInteractionAutonomous = 1u << 10,
    kQHInteractionAutonomyChecked = 1u << 11,
    kQHInteractionDynamicA = 1u << 12,
    kQHInteractionDynamicB = 1u << 13,
};

class cIQHInteraction : public cIJBStreamable {
public:
    // Write, Read and GetClassId (0xFC5ECC3D) come from the streamable.
    virtual bool IsEmpty() = 0;
    // A copy of source's current interaction for actor (a join).
    virtual bool InitAsJoin(cIQHPersonData* actor, cIQHPersonData* source) = 0;
    virtual bool Init(cIQHPersonData* actor, cIQHObjectInstance* target, int32_t index, int32_t priority,
                      cIQHObjectInstance* initiating) = 0;
    virtual void CopyFrom(cIQHInteraction* other) = 0;
    virtual void ClearObjectIds() = 0;
    virtual int32_t GetKind() = 0;
    virtual float GetAttenuation() = 0;
    virtual int16_t GetTreeId() = 0;
    virtual void SetTreeId(int16_t id) = 0;
    // The four parameter words.
    virtual int16_t* GetParameters() = 0;
    // The objects by id, null when none; no reference added.
    virtual cIQHObjectInstance* GetTarget() = 0;
    virtual cIQHPersonData* GetActor() = 0;
    virtual int32_t GetInteractionIndex() = 0;
    virtual int16_t GetAllowNested() = 0;
    virtual int16_t GetNested() = 0;
    virtual int16_t GetDefinitionWord() = 0;
    virtual int32_t GetPriority() = 0;
    // Takes one value and does nothing.
    virtual void NoteValue(int32_t value) = 0;
    // The target's table entry of the interaction index; null when missing.
    virtual cIQHTreeTableEntry* GetDefinition() = 0;
    // An empty label is rebuilt from the definition's name ("*" first for a
    // debug definition); clears the label-changed flag.
    virtual const cIJBString& GetLabel() = 0;
    virtual void SetLabel(const cIJBString& label) = 0;
    virtual void SetParameters(const int16_t parameters[4]) = 0;
    virtual void AssignUniqueId() = 0;
    virtual bool HasUniqueId() = 0;
    virtual int32_t GetUniqueId() = 0;
    virtual bool GetTakeWhenBest() = 0;
    virtual void SetTakeWhenBest(bool on) = 0;
    virtual bool IsInterrupt() = 0;
    virtual void SetInterrupt(bool on) = 0;
    virtual bool IsChecked() = 0;
    virtual void SetChecked(bool on) = 0;
    virtual bool IsAvailable() = 0;
    virtual void SetAvailable(bool on) = 0;
    virtual bool IsHidden() = 0;
    virtual void SetHidden(bool on) = 0;
    virtual bool IsJoinCandidate() = 0;
    virtual void SetJoinCandidate(bool on) = 0;
    virtual bool TakesCurrentLabel() = 0;
    virtual void SetTakesCurrentLabel(bool on) = 0;
    virtual bool IsAutonomous() = 0;
    virtual void SetAutonomous(bool on) = 0;
    virtual bool IsAutonomyChecked() = 0;
    virtual void SetAutonomyChecked(bool on) = 0;
    virtual bool IsLabelChanged() = 0;
    virtual void SetLabelChanged(bool on) = 0;
    virtual bool IsCancelled() = 0;
    virtual void SetCancelled(bool on) = 0;
    virtual bool HasCheckMark() = 0;
    virtual void SetCheckMark(bool on) = 0;
    virtual bool GetDynamicA() = 0;
    virtual void SetDynamicA(bool on) = 0;
    virtual bool GetDynamicB() = 0;
    virtual void SetDynamicB(bool on) = 0;
    virtual cIQHObjectInstance* GetInitiatingObject() = 0;
    virtual int16_t GetInitiatingObjectId() = 0;
    virtual cIQHObjectInstance* GetIconObject() = 0;
    virtual int16_t GetIconObjectId() = 0;
    virtual void SetIconObject(cIQHObjectInstance* object) = 0;
    // Stamp := the simulator's next link serial (never 0).
    virtual void TakeStamp() = 0;
    // Unlinks the chain of interactions that starts at the link.
    virtual void ReleaseLinkedChain(cIQHPersonData* except) = 0;
    virtual uint16_t GetStamp() = 0;
    virtual uint16_t GetLink() = 0;
    virtual void SetLink(uint16_t stamp) = 0;
    // The first interaction of the lot's persons with the stamp; null for 0
    // or none. No reference added.
    virtual cIQHInteraction* FindByStamp(uint16_t stamp) = 0;
    virtual void SetIcon(int32_t tableIndex, uint32_t guid) = 0;
    virtual void GetIcon(int32_t* tableIndex, uint32_t* guid) = 0;
    virtual int16_t GetCheckWord() = 0;
    virtual void SetCheckWord(int16_t word) = 0;
    virtual int16_t GetSortKey() = 0;
    virtual void SetSortKey(int16_t key) = 0;
    virtual bool HasIcon() = 0;

protected:
    virtual ~cIQHInteraction() = default;

public:
    virtual void SetInitiatingObject(cIQHObjectInstance* object) = 0;
};

// The ordered interactions a menu build gives the menu controller.
class cIQHInteractionList : public cIJBUnknown {
public:
    // Holds a reference; null is appended as null.
    virtual void Add(cIQHInteraction* interaction) = 0;
    // The caller keeps index below the count; no reference added.
    virtual cIQHInteraction* Get(int32_t index) = 0;
    virtual int32_t Count() = 0;
    // Stable: 0 by sort key, 1 by priority, highest first; others nothing.
    virtual void Sort(int32_t mode) = 0;

protected:
    virtual ~cIQHInteractionList() = default;
};

// New objects with one reference for the caller.
cIQHInteraction* QHCreateInteraction();
cIQHInteractionList* QHCreateInteractionList();
// The class factories (count 0).
cIJBUnknown* QHCreateInteractionObject();
cIJBUnknown* QHCreateInteractionListObject();
// The class-wide unique-id counter, for tests.
int32_t QHInteractionUniqueIdCounter();
void QHSetInteractionUniqueIdCounter(int32_t value);

// The menu builder's operations on the entry under construction.
class cIQHInteractionMenu {
public:
    // True while a check tree of a menu entry runs.
    virtual bool IsCheckingInteraction() = 0;
    // GUID 0 counts as 1; a table index other than 0 sets no icon object.
    virtual void SetCheckedInteractionIcon(int32_t tableIndex, uint32_t guid, cIQHObjectInstance* object) = 0;
    virtual void AddDynamicEntry(const cIJBString& label, const int16_t parameters[4], cIQHPersonData* actor,
                                 bool propagatingDisabled, bool nonPropagatingDisabled) = 0;
    virtual void SetDynamicAdded(bool added) = 0;

protected:
    ~cIQHInteractionMenu() = default;
};
