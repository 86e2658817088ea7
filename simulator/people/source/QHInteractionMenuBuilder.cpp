// The interaction menu builder, its availability check and the module-wide
// state the behaviour primitives reach while a check tree runs.
#include "simulator/people/h/QHInteractionMenuBuilder.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/people/h/QHTreeTrace.h"
#include "simulator/people/source/QHPeopleShared.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr uint32_t kTestingViewFlag = 0x2000;
constexpr int32_t kGlobalBlocksInteractions = 35;
constexpr int32_t kPersonKind = 2;
constexpr int32_t kMenuPriority = 50;
constexpr int32_t kMostIconQueued = 7;
constexpr int32_t kMostPending = 5;
constexpr int32_t kAdvertisedRoomMotive = 13;
constexpr int32_t kDataHidden = 50, kDataCheckMark = 6, kDataCheckWord = 101, kDataSortKey = 104;
constexpr int32_t kTargetBlocked = 8, kTargetInUse = 25, kTargetUnavailable = 87;
constexpr int16_t kTargetBlockedBit = 0x200;
constexpr int32_t kDataSellBit = 106;

class cQHInteractionMenuBuilder;

// The module-wide state: set only while a menu collects (builder, output)
// or a check runs (interaction).
cQHInteractionMenuBuilder* gBuilder = nullptr;
QHInteractionArray* gOutput = nullptr;
cIQHInteraction* gChecking = nullptr;
bool gDynamicAdded = false;
cJBRefPtr<cIQHTreeTableEntry> gScratch;

cIQHPersonData* PersonDataOf(cIQHObjectInstance* object) {
    cIQHPersonData* data = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    data->Release();  // the object holds it
    return data;
}

bool IsPerson(cIQHObjectInstance* object) {
    return object && object->GetObjectKind() == kPersonKind;
}

bool DefinitionJoinable(cIQHInteraction* interaction) {
    cIQHTreeTableEntry* definition = interaction ? interaction->GetDefinition() : nullptr;
    return definition && (definition->GetFlags() & kQHDefinitionJoinable) != 0;
}

cJBRefPtr<cIQHInteraction> NewInteraction() {
    return cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
}

// The debug entries by group, in the order AddDebugEntries adds them.
struct sDebugEntry {
    uint32_t group;
    const char* label;
    int16_t tree;
    int32_t index;
    bool personOnly;
};
constexpr sDebugEntry kDebugEntries[] = {
    {kQHDebugAddToFamily, "Add Kyn to Family", 0x237F, -2, true},
    {kQHDebugAges, "Set Age/Toddler", 0x2010, -1, true},
    {kQHDebugAges, "Set Age/Child", 0x2011, -1, true},
    {kQHDebugAges, "Set Age/Teen", 0x202A, -1, true},
    {kQHDebugAges, "Set Age/Adult", 0x202B, -1, true},
    {kQHDebugAges, "Set Age/Elder", 0x202C, -1, true},
    {kQHDebugTools, "Toggle Debug Window", 0x1ED, -2, false},
    {kQHDebugTools, "Start Playfield Anim Ticker", 0x1EE, -2, false},
    {kQHDebugTools, "Toggle Show Bones", 0x1FC, -2, false},
    {kQHDebugTools, "Toggle Anim Info to Debug Window", 0x103, -2, false},
    {kQHDebugTools, "Ultra Slow Mo", 0x267, -2, false},
    {kQHDebugTools, "Medium Slow Mo", 0x268, -2, false},
    {kQHDebugTools, "Barely Slow Mo", 0x269, -2, false},
    {kQHDebugTools, "Turn Off Slow Mo", 0x26A, -2, false},
    {kQHDebugTools, nullptr, 0x4B5, -2, false},  // the sell bit, labelled by its state
    {kQHDebugOwnership, "Display Ownership value", 0x2C8, -2, false},
    {kQHDebugOwnership, "Increment Ownership by 5", 0x2C7, -2, false},
    {kQHDebugOwnership, "Decrement Ownership by 5", 0x2C9, -2, false},
    {kQHDebugFlags, "Debug - Show Flags", 0x12A, -2, false},
};
constexpr uint32_t kGroupOrder[] = {kQHDebugAddToFamily, kQHDebugAges, kQHDebugTools, kQHDebugOwnership,
                                    kQHDebugFlags};

class cQHInteractionMenuBuilder final
    : public cJBCountedSlotsOf<cQHInteractionMenuBuilder, cIQHInteractionMenuBuilder> {
public:
    ~cQHInteractionMenuBuilder() override {
        if (mTempsOwner) {
            if (cIQHObjectInstance* a = mTempsOwner->GetPerson())
                for (int32_t i = 0; i < 8; ++i)
                    a->SetTemp(i, mSavedTemps[i]);
            mTempsOwner = nullptr;
        }
        if (gBuilder == this) {
            gBuilder = nullptr;
            gOutput = nullptr;
        }
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHInteractionMenuBuilder*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHInteractionMenuBuilder});
    }

    bool Init(cIQHPersonData* actor, cIQHObjectInstance* object, bool autonomous, bool showAll) override {
        InitDirect(actor, autonomous, showAll);
        mTarget = object ? object->GetLeadObject() : nullptr;
        return true;
    }
    bool InitDirect(cIQHPersonData* actor, bool autonomous, bool showAll) override {
        mActor = actor;
        mAutonomous = autonomous;
        mShowAll = showAll;
        mTarget = nullptr;
        mTempsOwner = nullptr;
        return true;
    }
    void SetTarget(cIQHObjectInstance* object) override { mTarget = object; }

    void Collect(QHInteractionArray& out, uint32_t motiveMask, bool stopAtFirst) override {
        if (mAutonomous)
            CollectAutonomous(out, motiveMask);
        else
            CollectForMenu(out, stopAtFirst);
    }

    void SetCandidateIndices(std::span<const int32_t> indices) override { mCandidates = indices; }

    void AddDebugEntries(uint32_t groups, QHInteractionArray& out) override {
        for (uint32_t group : kGroupOrder) {
            if (!(groups & group))
                continue;
            for (const sDebugEntry& entry : kDebugEntries) {
                if (entry.group != group || (entry.personOnly && !IsPerson(mTarget)))
                    continue;
                if (group == kQHDebugAddToFamily && !AddToFamilyOffered())
                    continue;
                const char* label = entry.label;
                if (!label)
                    label = mTarget && (mTarget->GetObjectData(kDataSellBit) & 1) ? "Toggle Sell Bit Off"
                                                                                   : "Toggle Sell Bit On";
                AddDebugEntry(out, label, entry.tree, entry.index);
            }
        }
    }

    void CheckAvailability(cIQHInteraction* x, int16_t runContext, cIQHTreeTableEntry* scratch, bool runCheckTree,
                           int32_t parameter, bool ignoreTestingView) override {
        if (!x || x->GetInteractionIndex() < 0)
            return;
        x->SetAvailable(false);
        x->SetChecked(true);
        sResolved known{x->GetActor(), x->GetDefinition(), x->GetTarget()};
        Check(x, known, runContext, scratch, runCheckTree, parameter, ignoreTestingView, nullptr);
    }

    bool IsAutonomous() const { return mAutonomous; }

private:
    // What an interaction's getters answer: its actor, its definition and
    // its target, each looked up by id.
    struct sResolved {
        cIQHPersonData* actor;
        cIQHTreeTableEntry* definition;
        cIQHObjectInstance* target;
        // Also at hand when the menu made the interaction itself (kind 0 or
        // more): the actor's object, the kind, the visitor flag and the
        // interaction's index.
        cIQHObjectInstance* person = nullptr;
        int32_t kind = -1;
        int8_t visitor = -1;
        int32_t index = -1;
        // The object ids of the actor and the target, 0 when not at hand.
        int16_t actorId = 0;
        int16_t targetId = 0;
    };
    // A menu copies the checked definition into the scratch definition once,
    // after its last check: nothing reads the scratch while a menu's check
    // trees run, and copying every entry's definition cost more than the
    // menu's own rules.
    struct sScratchCopy {
        cJBRefPtr<cIQHTreeTableEntry> definition;
        int32_t ageClass = 0;
        bool otherRoom = false;
    };

    // CheckAvailability after the lookups; with a copy record the scratch
    // definition is left to the caller.
    // True when the check stored available and not hidden.
    bool Check(cIQHInteraction* x, const sResolved& known, int16_t runContext, cIQHTreeTableEntry* scratch,
               bool runCheckTree, int32_t parameter, bool ignoreTestingView, sScratchCopy* copy) {
        cIQHPersonData* actor = known.actor;
        cIQHTreeTableEntry* definition = known.definition;
        cIQHObjectInstance* target = known.target;
        cIQHObjectInstance* a = known.person ? known.person : actor ? actor->GetPerson() : nullptr;
        if (!actor || !definition || !target || !a)
            return false;
        const int32_t kind = known.kind >= 0 ? known.kind : x->GetKind();
        int16_t p[4] = {static_cast<int16_t>(mAutonomous ? 1 : 0), static_cast<int16_t>(kind == 1 ? 1 : 0),
                        static_cast<int16_t>(parameter), 0};
        for (int32_t data : {kDataHidden, kDataCheckMark, kDataCheckWord, kDataSortKey})
            a->SetObjectData(data, 0);
        const uint32_t flags = definition->GetFlags();
        bool ok = (static_cast<uint32_t>(actor->GetAvailabilityFlag()) & definition->GetAvailabilityMask()) != 0;
        if (ok) {
            if (!(flags & kQHDefinitionVisitors) && (known.visitor >= 0 ? known.visitor != 0 : actor->IsVisitor()))
                ok = false;
            else if (target->GetObjectData(kTargetBlocked) & kTargetBlockedBit)
                ok = false;
            else if (mAutonomous && target->GetObjectData(kTargetInUse) > 0)
                ok = false;
            else if (target->GetObjectData(kTargetUnavailable) > 0)
                ok = false;
            else if ((flags & kQHDefinitionBlockedByGlobal) && GlobalBlocks())
                ok = false;
            if (ok && TestingView(target, ignoreTestingView) != ((flags & kQHDefinitionDebug) != 0))
                ok = false;
        }
        if (ok) {
            if (copy) {
                copy->definition = cJBRefPtr<cIQHTreeTableEntry>(definition);
                copy->otherRoom = false;
            } else if (scratch) {
                scratch->CopyFrom(definition);
            }
            const int16_t check = definition->GetCheckTree();
            if (check != 0 && runCheckTree) {
                if (!mTempsOwner) {
                    mTempsOwner = actor;
                    for (int32_t i = 0; i < 8; ++i)
                        mSavedTemps[i] = a->GetTemp(i);
                }
                cQHTreeTrace& trace = *mTrace;
                const bool traced = trace.IsActive();
                if (traced) {
                    cXKString name;
                    target->GetName(name);
                    trace.BeginInteraction(target->GetObjectId(), name, x->GetInteractionIndex());
                }
                cQHTreeStack* stack = a->GetTreeStack();
                const int16_t targetId = known.targetId ? known.targetId : target->GetObjectId();
                const int16_t actorId = known.actorId ? known.actorId : a->GetObjectId();
                ok = stack && stack->RunTreeImmediately(target->GetTreeSource(), targetId, check, actorId, runContext,
                                                        p, 4, 0, 0);
                if (traced)
                    trace.EndInteraction();
                if (mShowAll) {
                    a->SetObjectData(kDataHidden, 0);
                    ok = true;
                }
            }
            if (scratch && a->GetRoom() != target->GetRoom()) {
                if (copy) {
                    copy->otherRoom = true;
                    copy->ageClass = actor->GetAgeClass();
                } else {
                    AdvertiseOtherRoom(scratch, actor->GetAgeClass());
                }
            }
        }
        const bool hidden = a->GetObjectData(kDataHidden) != 0;
        QHStoreCheckResult(x, known.kind >= 0, ok, hidden, a->GetObjectData(kDataCheckMark) != 0,
                           a->GetObjectData(kDataCheckWord), a->GetObjectData(kDataSortKey));
        return ok && !hidden;
    }

    static void AdvertiseOtherRoom(cIQHTreeTableEntry* scratch, int32_t ageClass) {
        if (cQHAdRecord* ad = scratch->GetAd(kAdvertisedRoomMotive, ageClass, true))
            ad->range = static_cast<int16_t>(-ad->min);
    }

    bool GlobalBlocks() {
        cIQHSimulator* simulator = QHGetSimulator();
        return simulator && simulator->GetSimulatorGlobal(kGlobalBlocksInteractions) != 0;
    }

    bool TestingView(cIQHObjectInstance* target, bool ignore) {
        return !mAutonomous && target && target->TestStateFlags(kTestingViewFlag) && !ignore &&
               QHPeopleTestingCheats();
    }

    // known: what x's getters would answer, when the caller has it at hand.
    // Takes x over into the output when it is kept.
    void AddIfAvailable(QHInteractionArray& out, cJBRefPtr<cIQHInteraction>& held, const sResolved* known,
                        cIQHTreeTableEntry* scratch, int32_t parameter, sScratchCopy* copy) {
        cIQHInteraction* x = held.Get();
        gChecking = x;
        const std::size_t n = out.size();
        bool keep = false;
        if (known) {
            // Made by the menu, already marked as a check starts.
            if (known->index >= 0)
                keep = Check(x, *known, kQHCheckContextMenu, scratch, true, parameter, false, copy);
        } else if (x->GetInteractionIndex() >= 0) {
            x->SetAvailable(false);
            x->SetChecked(true);
            const sResolved looked{x->GetActor(), x->GetDefinition(), x->GetTarget()};
            keep = Check(x, looked, kQHCheckContextMenu, scratch, true, parameter, false, copy);
        }
        if (out.size() == n && keep)
            out.push_back(std::move(held));
        gChecking = nullptr;
    }

    void AddDebugEntry(QHInteractionArray& out, const char* label, int16_t tree, int32_t index) {
        cJBRefPtr<cIQHInteraction> x = NewInteraction();
        x->Init(mActor, mTarget, index, kMenuPriority, nullptr);
        cXKString text(label);
        x->SetLabel(text);
        x->SetTreeId(tree);
        x->SetAvailable(true);
        out.push_back(x);
    }

    bool AddToFamilyOffered() {
        cIQHTreeFinder* source = mTarget ? mTarget->GetTreeSource() : nullptr;
        cQHTreeStack* stack = mTarget ? mTarget->GetTreeStack() : nullptr;
        if (!source || !stack)
            return false;
        const int16_t tree = source->FindTreeByName(cXKString("DEBUG - Add Neighbor to Family - TEST"), false, false);
        if (tree == 0)
            return false;
        const int16_t zeros[4] = {};
        const int16_t id = mTarget->GetObjectId();
        return stack->RunTreeImmediately(source, id, tree, id, kQHCheckContextMenu, zeros, 4, 0, 0);
    }

    void CollectForMenu(QHInteractionArray& out, bool stopAtFirst) {
        cIQHTreeTableEntry* scratch = QHGetScratchDefinition();
        sScratchCopy copy;
        CollectMenuEntries(out, stopAtFirst, scratch, copy);
        if (scratch && copy.definition) {
            scratch->CopyFrom(copy.definition.Get());
            if (copy.otherRoom)
                AdvertiseOtherRoom(scratch, copy.ageClass);
        }
    }

    // Whether the object manager answers the actor's and the target's ids
    // with them, as an interaction's getters look them up; then a table
    // entry can stand for the lookups of its own interaction.
    bool LookupsHold(cIQHObjectManager* manager, cIQHObjectInstance* actorObject, int16_t actorId, int16_t targetId) {
        return manager && actorId > 0 && targetId > 0 && manager->GetObjectById(targetId) == mTarget &&
               manager->GetObjectById(actorId) == actorObject;
    }

    // For each position of the table, whether no earlier entry has the same
    // index: only then is the entry what a lookup by its index finds.
    static std::vector<bool> FirstOfIndex(cIQHTreeTable* table, uint32_t n) {
        std::vector<bool> first(n, false);
        std::vector<std::pair<int32_t, uint32_t>> byIndex;
        byIndex.reserve(n);
        int32_t low = INT32_MAX, high = INT32_MIN;
        for (uint32_t i = 0; i < n; ++i)
            if (cIQHTreeTableEntry* d = table->GetEntry(static_cast<int32_t>(i))) {
                const int32_t index = d->GetIndex();
                byIndex.emplace_back(index, i);
                low = std::min(low, index);
                high = std::max(high, index);
            }
        if (byIndex.empty())
            return first;
        // Tables number their entries densely: a mark per index then does.
        if (static_cast<int64_t>(high) - low < 4096) {
            std::vector<bool> seen(static_cast<std::size_t>(high - low) + 1, false);
            for (const auto& [index, position] : byIndex)
                if (!seen[static_cast<std::size_t>(index - low)]) {
                    seen[static_cast<std::size_t>(index - low)] = true;
                    first[position] = true;
                }
            return first;
        }
        std::stable_sort(byIndex.begin(), byIndex.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t k = 0; k < byIndex.size(); ++k)
            if (k == 0 || byIndex[k].first != byIndex[k - 1].first)
                first[byIndex[k].second] = true;
        return first;
    }

    void CollectMenuEntries(QHInteractionArray& out, bool stopAtFirst, cIQHTreeTableEntry* scratch,
                            sScratchCopy& copy) {
        cIQHTreeTable* table = mTarget ? mTarget->GetTreeTable(0) : nullptr;
        gBuilder = this;
        gOutput = &out;
        struct sEnd {
            ~sEnd() {
                gBuilder = nullptr;
                gOutput = nullptr;
            }
        } end;
        if (table && mActor) {
            int32_t withIcon = 0;
            for (int32_t i = 0, n = mActor->GetQueueCount(); i < n; ++i)
                if (cIQHInteraction* queued = mActor->GetQueued(i); queued && queued->HasIcon())
                    ++withIcon;
            const uint32_t n = table->GetEntryCount();
            out.reserve(out.size() + n);
            const std::vector<bool> firstOfIndex = FirstOfIndex(table, n);
            cIQHObjectManager* manager = QHGetObjectManager();
            cIQHObjectInstance* actorObject = mActor->GetPerson();
            const bool actorKnown = actorObject && PersonDataOf(actorObject) == mActor;
            const int16_t actorId = actorObject ? actorObject->GetObjectId() : static_cast<int16_t>(0);
            const int16_t targetId = mTarget->GetObjectId();
            for (uint32_t i = 0; i < n; ++i) {
                cIQHTreeTableEntry* d = table->GetEntry(static_cast<int32_t>(i));
                if (!d)
                    continue;
                const bool resolved = actorKnown && firstOfIndex[i] && mTarget->GetTreeTable(0) == table &&
                                      LookupsHold(manager, actorObject, actorId, targetId);
                cJBRefPtr<cIQHInteraction> x;
                sResolved known{mActor, d, mTarget, actorObject, 0};
                bool nested = false;
                if (resolved) {
                    const uint32_t flags = d->GetFlags();
                    const bool visitor = mActor->IsVisitor();
                    known.visitor = visitor ? 1 : 0;
                    known.index = d->GetIndex();
                    known.actorId = actorId;
                    known.targetId = targetId;
                    nested = (flags & kQHDefinitionNested) != 0;
                    x = QHNewResolvedInteraction(
                        {actorId, targetId, known.index, kMenuPriority, d, flags, visitor, known.index >= 0});
                } else {
                    x = NewInteraction();
                    x->Init(mActor, mTarget, d->GetIndex(), kMenuPriority, nullptr);
                    nested = x->GetNested() != 0;
                }
                bool offered = false;
                if (nested) {
                    cIQHInteraction* current = mActor->GetCurrentInteraction();
                    offered = current && current->GetAllowNested() != 0 && mActor->GetPendingCount() < kMostPending;
                } else {
                    offered = withIcon < kMostIconQueued || mActor->HasQueuedBelowPriority(kMenuPriority);
                }
                if (offered)
                    AddIfAvailable(out, x, resolved ? &known : nullptr, scratch, 0, &copy);
                if (stopAtFirst && !out.empty())
                    return;
            }
        }
        if (mTarget && TestingView(mTarget, false)) {
            if (IsPerson(mTarget))
                AddDebugEntry(out, "Dump Happy Log", 0x2089, -2);
            AddDebugEntry(out, "Force Error", 0x2DA, -2);
        }
        if (!table || !mActor)
            return;
        cIQHPersonData* targetPerson = PersonDataOf(mTarget);
        if (targetPerson && targetPerson != mActor && DefinitionJoinable(mActor->GetCurrentInteraction())) {
            cJBRefPtr<cIQHInteraction> x = NewInteraction();
            x->InitAsJoin(targetPerson, mActor);
            if (x->GetTarget())
                AddIfAvailable(out, x, nullptr, scratch, 0, &copy);
        }
        if (IsPerson(mTarget) && targetPerson && targetPerson != mActor &&
            DefinitionJoinable(targetPerson->GetCurrentInteraction())) {
            cJBRefPtr<cIQHInteraction> x = NewInteraction();
            x->InitAsJoin(mActor, targetPerson);
            if (x->GetTarget())
                AddIfAvailable(out, x, nullptr, scratch, mTarget->GetObjectId(), &copy);
        }
    }

    void CollectAutonomous(QHInteractionArray& out, uint32_t motiveMask) {
        cIQHTreeTable* table = mTarget ? mTarget->GetTreeTable(0) : nullptr;
        if (!table || !mActor)
            return;
        const int32_t level = mActor->GetPersonData(36);
        const uint32_t availability = static_cast<uint32_t>(mActor->GetAvailabilityFlag());
        for (auto it = mCandidates.rbegin(); it != mCandidates.rend(); ++it) {
            cIQHTreeTableEntry* d = table->FindEntryByIndex(*it);
            if (!d || !(availability & d->GetAvailabilityMask()) || (d->GetFlags() & kQHDefinitionDebug) ||
                level < d->GetAutonomyThreshold())
                continue;
            cJBRefPtr<cIQHInteraction> x = NewInteraction();
            x->Init(mActor, mTarget, d->GetIndex(), 0, nullptr);
            x->SetAutonomous(true);
            if (x->GetTreeId() > 0)
                out.push_back(x);
        }
        if (!IsPerson(mTarget))
            return;
        cIQHPersonData* targetPerson = PersonDataOf(mTarget);
        cIQHInteraction* current = targetPerson ? targetPerson->GetCurrentInteraction() : nullptr;
        cIQHTreeTableEntry* d = current ? current->GetDefinition() : nullptr;
        if (motiveMask != 0) {
            bool advertises = false;
            const int32_t group = mActor->GetAgeClass();
            for (int32_t m = 0; m < 16 && d && !advertises; ++m)
                advertises = (motiveMask >> m & 1u) && d->HasAd(m, group);
            if (!advertises)
                return;
        }
        if (d && !(d->GetFlags() & kQHDefinitionDebug) && (d->GetFlags() & kQHDefinitionJoinable)) {
            cJBRefPtr<cIQHInteraction> x = NewInteraction();
            x->InitAsJoin(mActor, targetPerson);
            x->SetJoinCandidate(true);
            x->SetAutonomous(true);
            if (x->GetTarget())
                out.push_back(x);
        }
    }

    cIQHPersonData* mActor = nullptr;       // not held
    cIQHObjectInstance* mTarget = nullptr;  // not held
    bool mAutonomous = false;
    bool mShowAll = false;
    std::span<const int32_t> mCandidates;
    int16_t mSavedTemps[8] = {};
    cIQHPersonData* mTempsOwner = nullptr;  // not held
    cQHTreeTrace* mTrace = &cQHTreeTrace::Instance();
};

// The behaviour primitives' view of the module-wide state.
class cQHInteractionMenuState final : public cIQHInteractionMenu {
public:
    bool IsCheckingInteraction() override { return gChecking != nullptr; }
    void SetCheckedInteractionIcon(int32_t tableIndex, uint32_t guid, cIQHObjectInstance* object) override {
        if (!gChecking)
            return;
        if (guid == 0)
            guid = 1;
        if (tableIndex != 0) {
            gChecking->SetIconObject(nullptr);
            gChecking->SetIcon(tableIndex, guid);
        } else {
            gChecking->SetIconObject(object);
            gChecking->SetIcon(0, guid);
        }
    }
    void AddDynamicEntry(const cIJBString& label, const int16_t parameters[4], cIQHPersonData* actor,
                         bool flagA, bool flagB) override {
        cJBRefPtr<cIQHInteraction> x = NewInteraction();
        if (gChecking)
            x->CopyFrom(gChecking);
        x->SetAvailable(true);
        x->SetHidden(false);
        x->SetLabel(label);
        x->SetParameters(parameters);
        x->SetChecked(true);
        x->SetDynamicA(flagA);
        x->SetDynamicB(flagB);
        cIQHObjectInstance* a = actor ? actor->GetPerson() : nullptr;
        x->SetCheckWord(a ? a->GetObjectData(kDataCheckWord) : static_cast<int16_t>(0));
        if (gBuilder && gOutput && gChecking) {
            gOutput->push_back(x);
            return;
        }
        // Autonomy's sub-choice lists, when it exposes them.
        cJBRefPtr<cIJBObjectList> listA = actor ? JBQueryRef<cIJBObjectList>(actor->GetLinkA(), kJBIID_cIJBObjectList)
                                                : cJBRefPtr<cIJBObjectList>();
        cJBRefPtr<cIJBObjectList> listB = actor ? JBQueryRef<cIJBObjectList>(actor->GetLinkB(), kJBIID_cIJBObjectList)
                                                : cJBRefPtr<cIJBObjectList>();
        if (!listA || !listB)
            return;
        listA->Add(x.Get());
        cJBRefPtr<cIQHTreeTableEntry> copy;
        if (cIJBUnknown* made = QHCreateTreeTableEntry())
            made->QueryInterface(kJBIID_cIQHTreeTableEntry, copy.ReceiveInto());
        if (copy) {
            if (cIQHTreeTableEntry* scratch = QHGetScratchDefinition())
                copy->CopyFrom(scratch);
            listB->Add(copy.Get());
        }
    }
    void SetDynamicAdded(bool added) override { gDynamicAdded = added; }
};

cQHInteractionMenuState gMenuState;

}  // namespace

cIQHInteractionMenuBuilder* QHCreateInteractionMenuBuilder() {
    cIQHInteractionMenuBuilder* made = new cQHInteractionMenuBuilder;
    made->AddRef();
    return made;
}

cIJBUnknown* QHCreateInteractionMenuBuilderObject() {
    return static_cast<cIQHInteractionMenuBuilder*>(new cQHInteractionMenuBuilder);
}

cIQHInteractionMenu* QHGetInteractionMenu() {
    return &gMenuState;
}

void QHSetCheckedInteraction(cIQHInteraction* interaction) {
    gChecking = interaction;
}

bool QHGetDynamicAdded() {
    return gDynamicAdded;
}

void QHSetDynamicAdded(bool added) {
    gDynamicAdded = added;
}

void QHClearCurrentBuilder() {
    gBuilder = nullptr;
    gOutput = nullptr;
}

cIQHTreeTableEntry* QHGetScratchDefinition() {
    if (!gScratch)
        if (cIJBUnknown* made = QHCreateTreeTableEntry())
            made->QueryInterface(kJBIID_cIQHTreeTableEntry, gScratch.ReceiveInto());
    return gScratch.Get();
}

void QHResetInteractionMenuState() {
    gBuilder = nullptr;
    gOutput = nullptr;
    gChecking = nullptr;
    gDynamicAdded = false;
    gScratch.Reset();
}

cIQHInteractionList* QHBuildInteractionMenu(cIQHPersonData* actor, cIQHObjectInstance* clicked,
                                            uint32_t debugGroups) {
    cIQHSimulatorSystem* system = GetKynSystem();
    if (!actor || !system)
        return nullptr;
    cJBRefPtr<cIQHInteractionMenuBuilder> builder =
        cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    builder->Init(actor, clicked, false, system->IsShowAllMenusOn());
    QHInteractionArray out;
    builder->Collect(out, 0, false);
    for (uint32_t group : {kQHDebugAges, kQHDebugAddToFamily})
        if (debugGroups & group)
            builder->AddDebugEntries(group, out);
    cIQHInteractionList* list = QHCreateInteractionList();
    for (const auto& x : out)
        if (x && x->GetTarget())
            list->Add(x.Get());
    return list;
}
