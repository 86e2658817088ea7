// The interaction object (one use of an interaction-table entry by an actor
// on a target) and the interaction list a menu build hands its caller.
#include "simulator/people/h/QHInteraction.h"

#include <algorithm>
#include <vector>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "framework/kernel/h/JBPersist.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/source/QHPeopleShared.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// The newest layout; every record is written in it.
constexpr int32_t kCurrentVersion = 195;
constexpr int32_t kUniqueIdWrap = 0x7FFFFFFF;
// Definition flag bits the interaction copies.
// The person data a linked interaction's person is told through.
constexpr int32_t kPersonDataLinkReleased = 110;

int32_t gUniqueIds = 0;

cIQHObjectInstance* ObjectById(int16_t id) {
    if (id <= 0)
        return nullptr;
    cIQHObjectManager* manager = QHGetObjectManager();
    return manager ? manager->GetObjectById(id) : nullptr;
}

int16_t IdOf(cIQHObjectInstance* object) {
    return object ? object->GetObjectId() : static_cast<int16_t>(-1);
}

cIQHPersonData* PersonDataOf(cIQHObjectInstance* object) {
    cIQHPersonData* data = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    data->Release();  // the object holds it
    return data;
}

// Whether the package the record is read from was saved in another language
// than the one running now: its labels are then rebuilt from the tables.
bool LabelOfOtherLanguage(cXKIStream& stream) {
    cJBRefPtr<cIJBPersistDBRecord> record;
    if (!stream.QueryInterface(kJBIID_cIJBPersistDBRecord, record.ReceiveInto()) || !record)
        return false;
    const cJBResourceKey* key = record->GetKey();
    cIJBLocaleService* locale = GetLocale();
    if (!key || !locale)
        return false;
    cJBRefPtr<cIQHSaveGameInfo> info = cJBRefPtr<cIQHSaveGameInfo>::Adopt(QHCreateSaveGameInfo());
    if (!info || !info->Load(key->group, 1))
        return false;
    uint32_t language = 1;
    if (!info->GetUint(kQHSaveGameLanguage, language))
        language = 1;
    return language != locale->GetLanguage();
}

#if !K2G_HEAP_MALLOC
// A menu makes an interaction for every table entry and drops them all
// together, more than the framework heap's per-thread cache keeps, so the
// rest would go through the heap's lock. Freed interactions wait here for
// the next ones, chained through their first word. Plain data per thread:
// usable at any time; what a thread keeps at its end is not given back.
struct sSpareInteractions {
    void* head;
    uint32_t count;
};
constexpr uint32_t kMostSpareInteractions = 256;
thread_local sSpareInteractions tSpare;
#endif

class cQHInteraction final : public cJBCountedSlotsOf<cQHInteraction, cIQHInteraction> {
public:
    cQHInteraction() = default;
    ~cQHInteraction() override = default;

#if !K2G_HEAP_MALLOC
    // The class is final: every block handed here has this class's size.
    static void* operator new(std::size_t bytes) {
        if (void* p = tSpare.head; p && bytes == sizeof(cQHInteraction)) {
            tSpare.head = *static_cast<void**>(p);
            --tSpare.count;
            return p;
        }
        return cJBHeapObject::operator new(bytes);
    }
    static void operator delete(void* p) noexcept {
        if (p && tSpare.count < kMostSpareInteractions) {
            *static_cast<void**>(p) = tSpare.head;
            tSpare.head = p;
            ++tSpare.count;
            return;
        }
        cJBHeapObject::operator delete(p);
    }
#endif

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInteraction*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInteraction, kJBIID_cIJBStreamable,
                                  kQHCLSID_cQHInteraction});
    }

    bool Write(cXKOStream& s) override {
        bool ok = s.WriteInt32(mKind) && s.WriteInt32(mUniqueId) && s.WriteInt16(mActorId) &&
                  s.WriteInt16(mTargetId) && s.WriteInt16(mIconObjectId) && s.WriteInt16(mInitiatingId) &&
                  s.WriteInt32(mIndex);
        for (int16_t p : mParameters)
            ok = ok && s.WriteInt16(p);
        ok = ok && s.WriteInt32(mPriority) && s.WriteInt16(mTreeId) && s.WriteFloat(mAttenuation) &&
             s.WriteUInt32(mFlags) && s.WriteInt16(mDefinitionWord) && s.WriteInt16(mAllowNested) &&
             s.WriteInt16(mNested) && s.WriteUInt16(mStamp) && s.WriteUInt16(mLink) &&
             QHWriteStreamText(s, mLabel) && s.WriteInt32(mIconIndex) && s.WriteUInt32(mIconGuid) &&
             s.WriteInt16(mCheckWord);
        return ok;
    }

    bool Read(cXKIStream& s) override {
        const int32_t v = QHGetStreamVersion(s, kCurrentVersion);
        bool ok = s.ReadInt32(&mKind) && s.ReadInt32(&mUniqueId) && s.ReadInt16(&mActorId) &&
                  s.ReadInt16(&mTargetId) && s.ReadInt16(&mIconObjectId);
        if (ok && v >= 166)
            ok = s.ReadInt16(&mInitiatingId);
        ok = ok && s.ReadInt32(&mIndex);
        for (int16_t& p : mParameters)
            ok = ok && s.ReadInt16(&p);
        ok = ok && s.ReadInt32(&mPriority) && s.ReadInt16(&mTreeId) && s.ReadFloat(&mAttenuation);
        if (ok && v < 62) {
            ok = ReadFlagByte(s, kQHInteractionChecked) && ReadFlagByte(s, kQHInteractionJoinCandidate);
            if (ok && (mFlags & kQHInteractionChecked))
                ok = ReadFlagByte(s, kQHInteractionAvailable) && ReadFlagByte(s, kQHInteractionHidden) &&
                     (v < 60 || ReadFlagByte(s, kQHInteractionInterrupt));
        } else if (ok) {
            ok = s.ReadUInt32(&mFlags);
            if (ok && v >= 111)
                ok = s.ReadInt16(&mDefinitionWord);
            if (v >= 114) {
                ok = ok && s.ReadInt16(&mAllowNested) && s.ReadInt16(&mNested);
            } else {
                mAllowNested = 0;
                mNested = 0;
            }
            if (v >= 124) {
                ok = ok && s.ReadUInt16(&mStamp) && s.ReadUInt16(&mLink);
            } else {
                mStamp = 0;
                mLink = 0;
            }
        }
        if (ok && v >= 151) {
            ok = QHReadStreamText(s, mLabel) && s.ReadInt32(&mIconIndex) && s.ReadUInt32(&mIconGuid);
            if (ok && mLabel.Length() != 0 && LabelOfOtherLanguage(s))
                mLabel.SetCStr("");
        }
        if (ok && v >= 187)
            ok = s.ReadInt16(&mCheckWord);
        if (mUniqueId > gUniqueIds)
            gUniqueIds = mUniqueId;
        return ok;
    }

    uint32_t GetClassId() override { return kQHCLSID_cQHInteraction; }

    bool IsEmpty() override {
        return mPriority == 0 && mTreeId == 0 && mIndex == -1 && mIconObjectId == -1 && mUniqueId == 0 &&
               mActorId <= 0 && mTargetId <= 0;
    }

    bool InitAsJoin(cIQHPersonData* actor, cIQHPersonData* source) override {
        if (source)
            if (cIQHInteraction* current = source->GetCurrentInteraction())
                CopyFrom(current);
        mKind = 1;
        mActorId = actor ? IdOf(actor->GetPerson()) : static_cast<int16_t>(-1);
        mPriority = 50;
        mFlags &= ~(kQHInteractionChecked | kQHInteractionInterrupt);
        mInitiatingId = -1;
        cIQHTreeTableEntry* copied = GetDefinition();
        cIQHObjectInstance* target = GetTarget();
        cIQHTreeTable* table = target ? target->GetTreeTable(0) : nullptr;
        const int32_t join = copied ? copied->GetJoinIndex() : -1;
        if (join != -1 && table && table->FindEntryByIndex(join))
            mIndex = join;
        else
            mTargetId = -1;
        std::fill(std::begin(mParameters), std::end(mParameters), static_cast<int16_t>(0));
        mUniqueId = 0;
        cIQHTreeTableEntry* definition = GetDefinition();
        cIQHPersonData* person = GetActor();
        if (definition && mActorId != 0 && person) {
            TakeDefinition(definition, person);
            definition->GetName(mLabel);
        } else {
            mLabel.SetCStr("???");
            mTreeId = 0;
            mAttenuation = 0.0f;
            mFlags &= ~kQHInteractionTakeWhenBest;
        }
        return true;
    }

    bool Init(cIQHPersonData* actor, cIQHObjectInstance* target, int32_t index, int32_t priority,
              cIQHObjectInstance* initiating) override {
        SetUp(actor, target, index, priority, initiating);
        TakeInitDefinition(GetDefinition(), GetActor());
        return true;
    }

    // Init with no initiating object for a caller that already holds what
    // Init would look up or ask (sQHResolvedInit).
    void InitResolved(const sQHResolvedInit& r) {
        mFlags = 0;
        mKind = 0;
        mPriority = r.priority;
        mActorId = r.actorId;
        mInitiatingId = -1;
        mTargetId = r.targetId;
        mIconObjectId = r.targetId;
        mIndex = r.index;
        std::fill(std::begin(mParameters), std::end(mParameters), static_cast<int16_t>(0));
        mUniqueId = 0;
        cIQHTreeTableEntry* definition = r.definition;
        mTreeId = definition->GetActionTree();
        mAttenuation = definition->GetAttenuation(r.visitor);
        SetFlag(kQHInteractionTakeWhenBest, (r.flags & kQHDefinitionTakeWhenBest) != 0);
        if (r.flags & kQHDefinitionOwnIcon)
            SetIcon(definition->GetIconTableIndex(), static_cast<uint32_t>(definition->GetIconGuid()));
        else
            SetIcon(0, 0);
        mAllowNested = (r.flags & kQHDefinitionAllowsNesting) ? 1 : 0;
        mNested = (r.flags & kQHDefinitionNested) ? 1 : 0;
        mDefinitionWord = definition->GetUIDisplayType();
        definition->GetName(mLabel);
        mFlags |= kQHInteractionLabelChanged;
        if (r.checking)
            mFlags = (mFlags & ~kQHInteractionAvailable) | kQHInteractionChecked;
    }

    void StoreCheck(bool available, bool hidden, bool checkMark, int16_t checkWord, int16_t sortKey) {
        SetFlag(kQHInteractionAvailable, available);
        SetFlag(kQHInteractionHidden, hidden);
        SetFlag(kQHInteractionCheckMark, checkMark);
        mCheckWord = checkWord;
        mSortKey = sortKey;
    }

    void SetUp(cIQHPersonData* actor, cIQHObjectInstance* target, int32_t index, int32_t priority,
               cIQHObjectInstance* initiating) {
        mFlags = 0;
        mKind = 0;
        mPriority = priority;
        mActorId = actor ? IdOf(actor->GetPerson()) : static_cast<int16_t>(-1);
        SetInitiatingObject(initiating);
        if (target) {
            mTargetId = target->GetObjectId();
            SetIconObject(target);
            mIndex = index;
        } else {
            mTargetId = -1;
            mIconObjectId = -1;
            mIndex = -1;
        }
        std::fill(std::begin(mParameters), std::end(mParameters), static_cast<int16_t>(0));
        mUniqueId = 0;
    }

    void TakeInitDefinition(cIQHTreeTableEntry* definition, cIQHPersonData* person) {
        if (definition && person) {
            TakeDefinition(definition, person);
            const uint32_t flags = definition->GetFlags();
            mAllowNested = (flags & kQHDefinitionAllowsNesting) ? 1 : 0;
            mNested = (flags & kQHDefinitionNested) ? 1 : 0;
            mDefinitionWord = definition->GetUIDisplayType();
            definition->GetName(mLabel);
            mFlags |= kQHInteractionLabelChanged;
        } else {
            mTreeId = 0;
            mAttenuation = 0.0f;
            mFlags &= ~kQHInteractionTakeWhenBest;
            mAllowNested = 0;
            mNested = 0;
            mDefinitionWord = 0;
        }
    }

    void CopyFrom(cIQHInteraction* other) override {
        if (!other)
            return;
        if (other->GetClassId() == kQHCLSID_cQHInteraction) {
            auto* same = static_cast<cQHInteraction*>(other);
            if (same == this)
                return;
            mKind = same->mKind;
            mActorId = same->mActorId;
            mTargetId = same->mTargetId;
            mIconObjectId = same->mIconObjectId;
            mInitiatingId = same->mInitiatingId;
            mIndex = same->mIndex;
            std::copy(std::begin(same->mParameters), std::end(same->mParameters), mParameters);
            mPriority = same->mPriority;
            mTreeId = same->mTreeId;
            mAttenuation = same->mAttenuation;
            mAllowNested = same->mAllowNested;
            mNested = same->mNested;
            mStamp = same->mStamp;
            mLink = same->mLink;
            mLabel.CopyString(same->mLabel);
            mUniqueId = same->mUniqueId;
            mFlags = same->mFlags;
            mDefinitionWord = same->mDefinitionWord;
            mIconIndex = same->mIconIndex;
            mIconGuid = same->mIconGuid;
            mCheckWord = same->mCheckWord;
            return;
        }
        mKind = other->GetKind();
        mActorId = IdOf(other->GetActor() ? other->GetActor()->GetPerson() : nullptr);
        mTargetId = IdOf(other->GetTarget());
        mIconObjectId = other->GetIconObjectId();
        mInitiatingId = other->GetInitiatingObjectId();
        mIndex = other->GetInteractionIndex();
        std::copy(other->GetParameters(), other->GetParameters() + 4, mParameters);
        mPriority = other->GetPriority();
        mTreeId = other->GetTreeId();
        mAttenuation = other->GetAttenuation();
        mAllowNested = other->GetAllowNested();
        mNested = other->GetNested();
        mStamp = other->GetStamp();
        mLink = other->GetLink();
        const bool changed = other->IsLabelChanged();
        mLabel.CopyString(other->GetLabel());
        other->SetLabelChanged(changed);  // reading the label must not change the source
        mUniqueId = other->GetUniqueId();
        const bool bits[9] = {other->GetTakeWhenBest(), other->IsInterrupt(),   other->IsChecked(),
                              other->IsAvailable(),     other->IsHidden(),      other->IsJoinCandidate(),
                              other->TakesCurrentLabel(), changed,              other->IsCancelled()};
        for (uint32_t bit = 0; bit < 9; ++bit)
            SetFlag(1u << bit, bits[bit]);
        mDefinitionWord = other->GetDefinitionWord();
        other->GetIcon(&mIconIndex, &mIconGuid);
        mCheckWord = other->GetCheckWord();
    }

    void ClearObjectIds() override {
        mActorId = 0;
        mTargetId = 0;
        mIconObjectId = 0;
        mInitiatingId = 0;
    }
    int32_t GetKind() override { return mKind; }
    float GetAttenuation() override { return mAttenuation; }
    int16_t GetTreeId() override { return mTreeId; }
    void SetTreeId(int16_t id) override { mTreeId = id; }
    int16_t* GetParameters() override { return mParameters; }
    cIQHObjectInstance* GetTarget() override { return ObjectById(mTargetId); }
    cIQHPersonData* GetActor() override { return PersonDataOf(ObjectById(mActorId)); }
    int32_t GetInteractionIndex() override { return mIndex; }
    int16_t GetAllowNested() override { return mAllowNested; }
    int16_t GetNested() override { return mNested; }
    int16_t GetDefinitionWord() override { return mDefinitionWord; }
    int32_t GetPriority() override { return mPriority; }
    void NoteValue(int32_t) override {}

    cIQHTreeTableEntry* GetDefinition() override {
        cIQHObjectInstance* target = GetTarget();
        cIQHTreeTable* table = target ? target->GetTreeTable(0) : nullptr;
        return table ? table->FindEntryByIndex(mIndex) : nullptr;
    }

    const cIJBString& GetLabel() override {
        if (mLabel.Length() == 0)
            if (cIQHTreeTableEntry* definition = GetDefinition()) {
                cXKString name;
                definition->GetName(name);
                if (definition->GetFlags() & kQHDefinitionDebug) {
                    mLabel.SetCStr("*");
                    mLabel.AppendString(name);
                } else {
                    mLabel.CopyString(name);
                }
            }
        mFlags &= ~kQHInteractionLabelChanged;
        return mLabel;
    }
    void SetLabel(const cIJBString& label) override {
        mLabel.CopyString(label);
        mFlags |= kQHInteractionLabelChanged;
    }
    void SetParameters(const int16_t parameters[4]) override {
        if (parameters)
            std::copy(parameters, parameters + 4, mParameters);
    }
    void AssignUniqueId() override {
        gUniqueIds = gUniqueIds >= kUniqueIdWrap || gUniqueIds < 0 ? 1 : gUniqueIds + 1;
        mUniqueId = gUniqueIds;
    }
    bool HasUniqueId() override { return mUniqueId != 0; }
    int32_t GetUniqueId() override { return mUniqueId; }

    bool GetTakeWhenBest() override { return Flag(kQHInteractionTakeWhenBest); }
    void SetTakeWhenBest(bool on) override { SetFlag(kQHInteractionTakeWhenBest, on); }
    bool IsInterrupt() override { return Flag(kQHInteractionInterrupt); }
    void SetInterrupt(bool on) override { SetFlag(kQHInteractionInterrupt, on); }
    bool IsChecked() override { return Flag(kQHInteractionChecked); }
    void SetChecked(bool on) override { SetFlag(kQHInteractionChecked, on); }
    bool IsAvailable() override { return Flag(kQHInteractionAvailable); }
    void SetAvailable(bool on) override { SetFlag(kQHInteractionAvailable, on); }
    bool IsHidden() override { return Flag(kQHInteractionHidden); }
    void SetHidden(bool on) override { SetFlag(kQHInteractionHidden, on); }
    bool IsJoinCandidate() override { return Flag(kQHInteractionJoinCandidate); }
    void SetJoinCandidate(bool on) override { SetFlag(kQHInteractionJoinCandidate, on); }
    bool TakesCurrentLabel() override { return Flag(kQHInteractionTakesLabel); }
    void SetTakesCurrentLabel(bool on) override { SetFlag(kQHInteractionTakesLabel, on); }
    bool IsAutonomous() override { return Flag(kQHInteractionAutonomous); }
    void SetAutonomous(bool on) override { SetFlag(kQHInteractionAutonomous, on); }
    bool IsAutonomyChecked() override { return Flag(kQHInteractionAutonomyChecked); }
    void SetAutonomyChecked(bool on) override { SetFlag(kQHInteractionAutonomyChecked, on); }
    bool IsLabelChanged() override { return Flag(kQHInteractionLabelChanged); }
    void SetLabelChanged(bool on) override { SetFlag(kQHInteractionLabelChanged, on); }
    bool IsCancelled() override { return Flag(kQHInteractionCancelled); }
    void SetCancelled(bool on) override { SetFlag(kQHInteractionCancelled, on); }
    bool HasCheckMark() override { return Flag(kQHInteractionCheckMark); }
    void SetCheckMark(bool on) override { SetFlag(kQHInteractionCheckMark, on); }
    bool GetDynamicA() override { return Flag(kQHInteractionDynamicA); }
    void SetDynamicA(bool on) override { SetFlag(kQHInteractionDynamicA, on); }
    bool GetDynamicB() override { return Flag(kQHInteractionDynamicB); }
    void SetDynamicB(bool on) override { SetFlag(kQHInteractionDynamicB, on); }

    cIQHObjectInstance* GetInitiatingObject() override { return ObjectById(mInitiatingId); }
    int16_t GetInitiatingObjectId() override { return mInitiatingId; }
    cIQHObjectInstance* GetIconObject() override { return ObjectById(mIconObjectId); }
    int16_t GetIconObjectId() override { return mIconObjectId; }
    void SetIconObject(cIQHObjectInstance* object) override { mIconObjectId = IdOf(object); }

    void TakeStamp() override {
        cIQHSimulator* simulator = QHGetSimulator();
        const int32_t serial = simulator ? simulator->NextSerial() : 0;
        // The serial runs 1 to 65535; a wrapped or missing one still stamps.
        mStamp = static_cast<uint16_t>(serial);
        if (mStamp == 0)
            mStamp = 1;
    }

    void ReleaseLinkedChain(cIQHPersonData* except) override {
        uint16_t l = mLink;
        mLink = 0;
        if (l == 0 || l == mStamp)
            return;
        cIQHObjectManager* manager = QHGetObjectManager();
        const QHPersonList* persons = manager ? manager->GetPersons() : nullptr;
        if (!persons)
            return;
        // Each pass follows one link; a chain is never longer than the
        // interactions alive, which bounds a damaged circular chain too.
        for (std::size_t passes = 0; l != 0 && passes <= 65536; ++passes) {
            bool found = false;
            const QHPersonList snapshot = *persons;
            for (cIQHPersonData* person : snapshot) {
                if (!person || person == except)
                    continue;
                for (cIQHInteraction* held : {person->GetCurrentInteraction(), person->GetRunningInteraction()})
                    if (!found && held && held->GetStamp() == l) {
                        person->SetPersonData(kPersonDataLinkReleased, 1);
                        l = held->GetLink();
                        held->SetLink(0);
                        found = true;
                    }
                if (found)
                    break;
                cIQHInteraction* queued = nullptr;
                for (int32_t i = 0, n = person->GetQueueCount(); i < n && !queued; ++i)
                    if (cIQHInteraction* x = person->GetQueued(i); x && x->GetStamp() == l)
                        queued = x;
                for (int32_t i = 0, n = person->GetPendingCount(); i < n && !queued; ++i)
                    if (cIQHInteraction* x = person->GetPending(i); x && x->GetStamp() == l)
                        queued = x;
                if (queued) {
                    cJBRefPtr<cIQHInteraction> keep(queued);
                    l = queued->GetLink();
                    queued->SetLink(0);
                    person->CancelInteractionById(queued->GetUniqueId());
                    found = true;
                    break;
                }
            }
            if (!found)
                break;
        }
    }

    uint16_t GetStamp() override { return mStamp; }
    uint16_t GetLink() override { return mLink; }
    void SetLink(uint16_t stamp) override { mLink = stamp; }

    cIQHInteraction* FindByStamp(uint16_t stamp) override {
        if (stamp == 0)
            return nullptr;
        cIQHObjectManager* manager = QHGetObjectManager();
        const QHPersonList* persons = manager ? manager->GetPersons() : nullptr;
        if (!persons)
            return nullptr;
        for (cIQHPersonData* person : *persons) {
            if (!person)
                continue;
            for (cIQHInteraction* held : {person->GetCurrentInteraction(), person->GetRunningInteraction()})
                if (held && held->GetStamp() == stamp)
                    return held;
            for (int32_t i = 0, n = person->GetQueueCount(); i < n; ++i)
                if (cIQHInteraction* x = person->GetQueued(i); x && x->GetStamp() == stamp)
                    return x;
            for (int32_t i = 0, n = person->GetPendingCount(); i < n; ++i)
                if (cIQHInteraction* x = person->GetPending(i); x && x->GetStamp() == stamp)
                    return x;
        }
        return nullptr;
    }

    void SetIcon(int32_t tableIndex, uint32_t guid) override {
        mIconIndex = tableIndex;
        mIconGuid = guid;
    }
    void GetIcon(int32_t* tableIndex, uint32_t* guid) override {
        if (tableIndex)
            *tableIndex = mIconIndex;
        if (guid)
            *guid = mIconGuid;
    }
    int16_t GetCheckWord() override { return mCheckWord; }
    void SetCheckWord(int16_t word) override { mCheckWord = word; }
    int16_t GetSortKey() override { return mSortKey; }
    void SetSortKey(int16_t key) override { mSortKey = key; }
    bool HasIcon() override { return GetIconObject() != nullptr || (mIconIndex != 0 && mIconIndex != -1); }
    void SetInitiatingObject(cIQHObjectInstance* object) override { mInitiatingId = IdOf(object); }

private:
    bool Flag(uint32_t bit) const { return (mFlags & bit) != 0; }
    void SetFlag(uint32_t bit, bool on) { mFlags = on ? mFlags | bit : mFlags & ~bit; }
    bool ReadFlagByte(cXKIStream& s, uint32_t bit) {
        uint8_t b = 0;
        if (!s.ReadUInt8(&b))
            return false;
        SetFlag(bit, b != 0);
        return true;
    }
    // The definition-derived fields both initialisations share.
    void TakeDefinition(cIQHTreeTableEntry* definition, cIQHPersonData* person) {
        mTreeId = definition->GetActionTree();
        mAttenuation = definition->GetAttenuation(person->IsVisitor());
        SetFlag(kQHInteractionTakeWhenBest, (definition->GetFlags() & kQHDefinitionTakeWhenBest) != 0);
        if (definition->GetFlags() & kQHDefinitionOwnIcon)
            SetIcon(definition->GetIconTableIndex(), static_cast<uint32_t>(definition->GetIconGuid()));
        else
            SetIcon(0, 0);
    }

    int32_t mKind = 0;
    int16_t mActorId = 0;
    int16_t mTargetId = 0;
    int16_t mIconObjectId = 0;
    int16_t mInitiatingId = 0;
    int32_t mIndex = -1;
    int16_t mParameters[4] = {};
    int32_t mPriority = 0;
    int16_t mTreeId = 0;
    float mAttenuation = 0.0f;
    int16_t mAllowNested = 0;
    int16_t mNested = 0;
    int16_t mDefinitionWord = 0;
    int16_t mCheckWord = 0;
    int16_t mSortKey = 0;
    int32_t mIconIndex = 0;
    uint32_t mIconGuid = 0;
    uint16_t mStamp = 0;
    uint16_t mLink = 0;
    cXKString mLabel;
    int32_t mUniqueId = 0;
    uint32_t mFlags = 0;
};

class cQHInteractionList final : public cJBCountedSlotsOf<cQHInteractionList, cIQHInteractionList> {
public:
    ~cQHInteractionList() override = default;
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInteractionList*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInteractionList});
    }
    void Add(cIQHInteraction* interaction) override { mItems.emplace_back(interaction); }
    cIQHInteraction* Get(int32_t index) override {
        return index >= 0 && static_cast<std::size_t>(index) < mItems.size() ? mItems[index].Get() : nullptr;
    }
    int32_t Count() override { return static_cast<int32_t>(mItems.size()); }
    void Sort(int32_t mode) override {
        if (mode != 0 && mode != 1)
            return;
        // A null element compares equal to every element: sort the non-null
        // runs between nulls, which keeps the order stable and consistent.
        auto key = [mode](const cJBRefPtr<cIQHInteraction>& x) {
            return mode == 0 ? static_cast<int32_t>(x->GetSortKey()) : x->GetPriority();
        };
        auto begin = mItems.begin();
        while (begin != mItems.end()) {
            auto end = std::find_if(begin, mItems.end(), [](const auto& x) { return !x; });
            std::stable_sort(begin, end, [&](const auto& a, const auto& b) { return key(a) > key(b); });
            begin = end == mItems.end() ? end : end + 1;
        }
    }

private:
    std::vector<cJBRefPtr<cIQHInteraction>> mItems;
};

}  // namespace

cJBRefPtr<cIQHInteraction> QHNewResolvedInteraction(const sQHResolvedInit& init) {
    auto* made = new cQHInteraction;
    made->InitResolved(init);
    return cJBRefPtr<cIQHInteraction>(made);
}

void QHStoreCheckResult(cIQHInteraction* x, bool own, bool available, bool hidden, bool checkMark, int16_t checkWord,
                        int16_t sortKey) {
    if (own || x->GetClassId() == kQHCLSID_cQHInteraction) {
        static_cast<cQHInteraction*>(x)->StoreCheck(available, hidden, checkMark, checkWord, sortKey);
        return;
    }
    x->SetAvailable(available);
    x->SetHidden(hidden);
    x->SetCheckMark(checkMark);
    x->SetCheckWord(checkWord);
    x->SetSortKey(sortKey);
}

cIQHInteraction* QHCreateInteraction() {
    cIQHInteraction* made = new cQHInteraction;
    made->AddRef();
    return made;
}

cIQHInteractionList* QHCreateInteractionList() {
    cIQHInteractionList* made = new cQHInteractionList;
    made->AddRef();
    return made;
}

cIJBUnknown* QHCreateInteractionObject() {
    return static_cast<cIQHInteraction*>(new cQHInteraction);
}

cIJBUnknown* QHCreateInteractionListObject() {
    return static_cast<cIQHInteractionList*>(new cQHInteractionList);
}

int32_t QHInteractionUniqueIdCounter() {
    return gUniqueIds;
}

void QHSetInteractionUniqueIdCounter(int32_t value) {
    gUniqueIds = value;
}
