// Find best action: the person's autonomy. The person looks at the lot's
// objects, takes the interactions that advertise the motives it wants to
// improve, checks and scores them and picks one with a controlled amount of
// randomness. Two searches exist: the first checks every candidate before
// scoring it, the second scores first and runs check trees only where the
// draw needs them.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/people/h/QHTreeTrace.h"
#include "simulator/people/source/QHPeopleShared.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr int32_t kDataChosenIndex = 20;  // object data of the person
constexpr int32_t kDataLocked = 25;
constexpr int32_t kDataHiddenFromAutonomy = 56;
constexpr int32_t kPersonChosenObject = 53;
constexpr int32_t kPersonSitting = 0;
constexpr int32_t kGlobalFreeWill = 30;
constexpr uint32_t kOutOfWorld = 0x10000;
constexpr int32_t kPersonKind = 2;

constexpr uint8_t kFlagChooseRemaining = 0x01;
constexpr uint8_t kFlagRoomOfTemp0 = 0x02;
constexpr uint8_t kFlagOutOfWorldToo = 0x04;
constexpr uint8_t kFlagNestedOnly = 0x08;
constexpr uint8_t kFlagCurrentObjectOnly = 0x10;

constexpr uint32_t kContentSocialBit = 1u << 2;

// Analysis flags of a check tree that make the second search check it at
// once.
constexpr uint8_t kTreeFlagsComputed = 0x01;
constexpr uint8_t kTreeCheckAtOnce = 0x06;

// An interaction's advertisements as the motive scorer reads them.
class cEntryAds final : public cIQHAdvertisementSource {
public:
    explicit cEntryAds(cIQHTreeTableEntry* entry) : mEntry(entry) {}
    bool GetAdvertisement(int32_t motive, int32_t ageClass, sQHAdvertisement& out) override {
        const cQHAdRecord* ad = mEntry ? mEntry->GetAd(motive, ageClass, true) : nullptr;
        if (!ad)
            return false;
        out = {ad->personality, ad->min, ad->range};
        return true;
    }

private:
    cIQHTreeTableEntry* mEntry;
};

cIQHPersonData* PersonDataOf(cIQHObjectInstance* object) {
    cIQHPersonData* data = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    data->Release();  // the object holds it
    return data;
}

int16_t LeadId(cIQHObjectInstance* object) {
    cIQHObjectInstance* lead = object->GetLeadObject();
    return lead ? lead->GetObjectId() : object->GetObjectId();
}

bool AdvertisesAny(cIQHTreeTableEntry* entry, uint32_t mask, int32_t ageClass) {
    for (int32_t m = 0; m < 16; ++m)
        if ((mask >> m & 1u) && entry->HasAd(m, ageClass))
            return true;
    return false;
}

// The analysis flags of trees that do not carry them, computed once per
// run: keyed by tree id, with the owner's key for the ids that are not
// shared between owners.
std::map<std::pair<int32_t, int32_t>, uint8_t>& TreeFlagCache() {
    static std::map<std::pair<int32_t, int32_t>, uint8_t> cache;
    return cache;
}

uint8_t AnalysisFlags(cIQHTreeFinder* finder, int16_t treeId) {
    cIQHBehaviorTree* tree = finder ? finder->GetTree(treeId) : nullptr;
    if (!tree)
        return 0;
    if (tree->GetFlags() & kTreeFlagsComputed)
        return tree->GetFlags();
    const int32_t owner = treeId < 256 || treeId > 4095 ? finder->GetOwnerId() : 0;
    auto [it, fresh] = TreeFlagCache().emplace(std::make_pair(int32_t{treeId}, owner), uint8_t{0});
    if (fresh) {
        tree->ComputeFlags(finder);
        it->second = tree->GetFlags();
    }
    return it->second;
}

}  // namespace

// What one search keeps while it runs.
struct cQHPerson::sSearch {
    explicit sSearch(const sQHAutonomyTunables& tunables) : t(tunables) {}
    const sQHAutonomyTunables& t;
    int32_t implementation = 1;
    uint8_t flags = 0;
    bool visitor = false;
    bool testing = false;
    float minimum = 0.0f;
    int32_t ageClass = 0;
    cJBRefPtr<cIQHInteractionMenuBuilder> builder;
    cIQHTreeTableEntry* scratch = nullptr;
    cIQHObjectManager* module = nullptr;
    std::set<int16_t> rooms;
    bool roomSet = false;
    // The (object, interaction) pairs tried at this FBA time.
    std::set<std::pair<int16_t, int32_t>> tried;
    int32_t checks = 0;
    int32_t order = 0;
    bool skipRest = false;
    // The second search: candidates gathered and not yet scored, and the
    // scored ones of every round with their interactions.
    struct sEntry {
        cJBRefPtr<cIQHInteraction> x;
        cIQHObjectInstance* target = nullptr;
        sQHScoredCandidate candidate;
        bool checked = false;
    };
    std::vector<sEntry> gathered;
    std::vector<sEntry> searchList;
};

bool cQHPerson::IsFuriousWith(cIQHObjectInstance* object) {
    cIQHPersonData* other = PersonDataOf(object);
    return other && mFurious.count(other->GetNeighbourId()) != 0;
}

float cQHPerson::GetAutonomyBiasMultiplier(cIQHObjectInstance* object, cIQHInteraction* interaction) {
    const sQHAutonomyTunables& t = QHGetAutonomyTunables();
    if (!object || !object->IsInWorld() || t.deactivateBias != 0 || !(GetInstalledContentMask() & kContentSocialBit))
        return 1.0f;
    float m = 1.0f;
    bool excludeHostile = false;
    cIQHTreeTableEntry* definition = interaction ? interaction->GetDefinition() : nullptr;
    const uint32_t flags = definition ? definition->GetFlags() : 0;
    if ((flags & kQHDefinitionFurious) && IsFuriousWith(object)) {
        m = t.preferredFurious;
        excludeHostile = true;
    }
    if (mGroupId != 0 && (flags & kQHDefinitionJoinable)) {
        auto it = mGroupMap.find({object->GetObjectId(), static_cast<int16_t>(interaction->GetInteractionIndex())});
        if (it != mGroupMap.end() && !it->second.empty())
            m *= it->second.count(mGroupId) ? t.groupJoinLeader : t.groupJoinMember;
        // Kept as the tunables describe it: the group id never equals the
        // person's own neighbour id, so the member factor applies.
        m *= mGroupId == GetNeighbourId() ? t.groupLeaderJoinable : t.groupMemberJoinable;
    }
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    object->GetLocationVector(&x, &y, &level);
    const float s = QHInfluenceAt(mInfluences, x, y, level, object->GetRoom(), excludeHostile);
    return QHSocialBias(m, s, t.biasPositive, t.biasNegative);
}

bool cQHPerson::FindBestAction(cQHTreeStackFrame* frame, uint16_t motiveMask, uint8_t flags) {
    SetPersonData(kPersonChosenObject, -1);
    SetObjectData(kDataChosenIndex, -1);
    cIQHSimulator* simulator = QHGetSimulator();
    cIQHSimulatorSystem* system = GetKynSystem();
    const bool visitor = IsVisitor();
    if (!visitor && GetFlag158Bit0() && !(simulator && simulator->GetSimulatorGlobal(kGlobalFreeWill) != 0))
        return false;
    if (system && system->IsShowAllMenusOn())
        return false;

    const int32_t implementation = QHGetFindBestActionOption();
    const bool testing = QHPeopleTestingCheats();
    const auto time = static_cast<int32_t>(simulator ? simulator->GetTickCount() : 0);
    auto clearLists = [&] {
        mScored.clear();
        if (testing) {
            mPassed.clear();
            mFailed.clear();
        }
    };
    if (implementation == 1)
        clearLists();
    if (mHasFbaTime && time == mFbaTime)
        return false;
    mFbaTime = time;
    mHasFbaTime = true;
    mBaseMood = mScorer ? mScorer->MoodScore() : 0.0f;
    mChosen = false;
    if (implementation == 2)
        clearLists();
    // The check-tree trace brackets the pass while it is switched on.
    struct sTracePass {
        bool on;
        ~sTracePass() {
            if (on)
                cQHTreeTrace::Instance().StopPass();
        }
    } tracePass{testing && cQHTreeTrace::Instance().IsEnabled()};
    if (tracePass.on) {
        cXKString name;
        GetName(name);
        cQHTreeTrace::Instance().StartPass(name, time, GetObjectId());
    }
    if (testing) {
        cIQHMotiveCurveSet* curves = mScorer ? mScorer->GetCurveSet() : nullptr;
        for (int32_t m = 0; m < 16; ++m) {
            mMotivesAtSearch[m] = GetMotive(m);
            cIQHMotiveCurve* curve = curves ? curves->GetCurve(m) : nullptr;
            mWeightsAtSearch[m] = curve ? curve->Evaluate(mMotivesAtSearch[m]) : 0.0f;
        }
    }

    sSearch search(QHGetAutonomyTunables());
    const sQHAutonomyTunables& t = search.t;
    search.implementation = implementation;
    search.flags = flags;
    search.visitor = visitor;
    search.testing = testing;
    search.minimum = visitor ? t.minScoreVisitors : t.minScoreFamily;
    search.ageClass = GetAgeClass();
    search.module = GetObjectModule();
    search.scratch = QHGetScratchDefinition();
    search.builder = cJBRefPtr<cIQHInteractionMenuBuilder>::Adopt(QHCreateInteractionMenuBuilder());
    search.builder->InitDirect(this, true, false);
    QHUpkeepAutonomyMemory(mMemory, mFbaTime, t.memoryCount);
    RefreshNeighbourLinks(1);
    if (!(flags & kFlagRoomOfTemp0))
        search.roomSet = CollectReachableRooms(search.rooms, GetRoom());

    // The second search reuses tree results while it runs.
    cQHTreeStack* stack = GetTreeStack();
    const uint8_t cacheBefore = stack ? stack->IsCacheEnabled() : 0;
    if (implementation == 2 && stack)
        stack->SetCacheEnabled(1);

    uint32_t operandMask = motiveMask;
    uint32_t triedMotives = 0;
    sQHScoredCandidate choice;
    bool haveChoice = false;
    for (int32_t round = 0;; ++round) {
        uint32_t roundMask = operandMask;
        if (roundMask == 0 && mScorer) {
            sQHUrgentRequest request;
            request.count = t.randomWorstMotiveCount;
            request.excluded = triedMotives;
            // The motives something on the lot advertises for my age.
            if (search.module)
                if (std::vector<cIQHObjectInstance*>* objects = search.module->GetObjectTable())
                    for (cIQHObjectInstance* o : *objects) {
                        cIQHTreeTable* table = o ? o->GetTreeTable(0) : nullptr;
                        for (uint32_t i = 0, n = table ? table->GetEntryCount() : 0; i < n; ++i)
                            if (cIQHTreeTableEntry* e = table->GetEntry(static_cast<int32_t>(i)))
                                for (int32_t m = 0; m < 16; ++m)
                                    request.wanted[m] = request.wanted[m] || e->HasAd(m, search.ageClass);
                    }
            roundMask = mScorer->PickUrgentMotives(request);
        }
        triedMotives |= roundMask;
        const bool keptOperand = operandMask != 0 && !(flags & kFlagChooseRemaining);
        if (roundMask != 0) {
            GatherRound(search, roundMask, round > 0);
            if (implementation == 2) {
                // Score first; check only what must be checked now.
                std::vector<sSearch::sEntry> gathered = std::move(search.gathered);
                search.gathered.clear();
                for (sSearch::sEntry& entry : gathered) {
                    cIQHInteraction* x = entry.x.Get();
                    cIQHTreeTableEntry* definition = x->GetDefinition();
                    const int16_t checkTree = definition ? definition->GetCheckTree() : 0;
                    const uint8_t treeFlags =
                        checkTree != 0 ? AnalysisFlags(entry.target->GetTreeSource(), checkTree) : 0;
                    if (treeFlags & kTreeCheckAtOnce) {
                        QHSetCheckedInteraction(x);
                        search.builder->CheckAvailability(x, kQHCheckContextAutonomy, search.scratch, true, 0,
                                                          false);
                        QHSetCheckedInteraction(nullptr);
                        ++search.checks;
                        if (!x->IsAvailable() || x->HasCheckMark())
                            continue;
                        entry.checked = true;
                    }
                    // Unchecked, a candidate is scored against its own
                    // definition's advertisements.
                    if (ScoreChecked(search, x, entry.target, roundMask, &entry.candidate,
                                     entry.checked ? search.scratch : definition))
                        search.searchList.push_back(std::move(entry));
                }
                // Choose: the r-th entry among those that pass.
                // The search list in score order, highest first (ties in
                // gathering order); sorted by position, the entries stay.
                std::vector<uint32_t> order(search.searchList.size());
                for (uint32_t k = 0; k < order.size(); ++k)
                    order[k] = k;
                std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                    return search.searchList[a].candidate.score > search.searchList[b].candidate.score;
                });
                if (!order.empty()) {
                    // The draw of the first search.
                    cXKRandom* random = system ? system->GetRandom() : nullptr;
                    const auto count = static_cast<int32_t>(order.size());
                    const int32_t r =
                        visitor || search.searchList[order.front()].candidate.takeWhenBest || !random
                            ? 0
                            : static_cast<int32_t>(random->NextBelow(
                                  static_cast<uint32_t>(std::min(count, std::max(1, t.randomSelectionCount)))));
                    int32_t i = 0;
                    for (uint32_t position : order) {
                        sSearch::sEntry& e = search.searchList[position];
                        if (round > 0 && t.maxCheckTrees != 0 && search.checks > t.maxCheckTrees && haveChoice)
                            break;
                        bool counts = e.checked;
                        if (!counts && i <= r) {
                            QHSetCheckedInteraction(e.x.Get());
                            search.builder->CheckAvailability(e.x.Get(), kQHCheckContextAutonomy, search.scratch,
                                                              true, 0, false);
                            QHSetCheckedInteraction(nullptr);
                            ++search.checks;
                            counts = e.x->IsAvailable() && !e.x->HasCheckMark();
                            e.checked = counts;
                        }
                        if (!counts)
                            continue;
                        choice = e.candidate;
                        haveChoice = true;
                        if (i++ == r)
                            break;
                    }
                }
            }
        }
        if (flags & kFlagChooseRemaining)
            operandMask = 0;
        if (keptOperand || roundMask == 0 || operandMask != 0)
            break;
        const bool nothing = implementation == 1 ? mScored.empty() : !haveChoice;
        if (!((t.maxCheckTrees != 0 && search.checks < t.maxCheckTrees) || nothing))
            break;
    }
    mSearchChecks = search.checks;

    if (implementation == 2 && stack) {
        if (!cacheBefore)
            stack->ClearTreeCache();
        stack->SetCacheEnabled(cacheBefore);
    }
    if (implementation == 1) {
        QHSortScored(mScored);
        if (mScored.empty())
            return false;
        const int32_t r =
            QHDrawChoice(mScored, visitor, t.randomSelectionCount, system ? system->GetRandom() : nullptr);
        choice = mScored[static_cast<std::size_t>(r)];
        haveChoice = true;
    }
    if (!haveChoice)
        return false;
    if (GetPersonData(kPersonSitting) != 0 && choice.score < t.minScoreSitting)
        return false;
    return CommitChoice(frame, choice);
}

// The round's candidates in gathering order: the object table's order, then
// table order. The first search checks and scores each at once; the second
// only gathers them.
void cQHPerson::GatherRound(sSearch& search, uint32_t roundMask, bool laterRound) {
    std::vector<cIQHObjectInstance*>* objects = search.module ? search.module->GetObjectTable() : nullptr;
    if (!objects)
        return;
    const sQHAutonomyTunables& t = search.t;
    const int16_t temp0Room = GetTemp(0);
    cIQHInteraction* current = GetCurrentInteraction();
    const bool hasCurrent = current && !current->IsEmpty();
    const bool currentAllowsNested = hasCurrent && current->GetAllowNested() != 0;
    std::vector<int32_t> indices;
    QHInteractionArray collected;
    for (cIQHObjectInstance* o : *objects) {
        if (search.skipRest)
            return;
        if (!o || !o->IsInWorld() || o->TestStateFlags(kOutOfWorld) || o->GetObjectData(kDataLocked) >= 1 ||
            (o->GetObjectData(kDataHiddenFromAutonomy) & 1))
            continue;
        if (search.flags & kFlagRoomOfTemp0) {
            if (o->GetRoom() != temp0Room && !(search.flags & kFlagOutOfWorldToo))
                continue;
        } else if (search.roomSet && !search.rooms.count(o->GetRoom())) {
            continue;
        }
        cIQHTreeTable* table = o->GetTreeTable(0);
        if (!table)
            continue;
        indices.clear();
        for (uint32_t i = 0, n = table->GetEntryCount(); i < n; ++i) {
            cIQHTreeTableEntry* e = table->GetEntry(static_cast<int32_t>(i));
            if (e && AdvertisesAny(e, roundMask, search.ageClass))
                indices.push_back(e->GetIndex());
        }
        if (indices.empty() && o->GetObjectKind() != kPersonKind)
            continue;
        // The builder walks the indices from the back: hand them over
        // reversed so the candidates come in table order.
        std::reverse(indices.begin(), indices.end());
        collected.clear();
        search.builder->SetTarget(o);
        search.builder->SetCandidateIndices(indices);
        search.builder->Collect(collected, roundMask, false);
        search.builder->SetCandidateIndices({});
        for (cJBRefPtr<cIQHInteraction>& held : collected) {
            if (laterRound && t.maxCheckTrees != 0 && search.checks > t.maxCheckTrees && !mScored.empty()) {
                search.skipRest = true;
                return;
            }
            cIQHInteraction* x = held.Get();
            cIQHObjectInstance* target = x->GetTarget();
            cIQHTreeTableEntry* definition = x->GetDefinition();
            if (!target || !definition)
                continue;
            if (target == static_cast<cIQHObjectInstance*>(this) && !(definition->GetFlags() & kQHDefinitionOnSelf))
                continue;
            const bool nested = x->GetNested() != 0;
            if (search.flags & kFlagNestedOnly) {
                const bool ok = !hasCurrent || current->GetAllowNested() == 0 ||
                                (nested && (!(search.flags & kFlagCurrentObjectOnly) || current->GetTarget() == target));
                if (!ok)
                    continue;
            }
            if (nested && !currentAllowsNested)
                continue;
            if (!search.tried.emplace(target->GetObjectId(), x->GetInteractionIndex()).second)
                continue;
            if (search.implementation == 2) {
                search.gathered.push_back({held, target, {}, false});
                continue;
            }
            cQHTreeStack* stack = GetTreeStack();
            const int16_t errorBefore = stack ? stack->GetError() : 0;
            QHSetCheckedInteraction(x);
            search.builder->CheckAvailability(x, kQHCheckContextAutonomy, search.scratch, true, 0, false);
            QHSetCheckedInteraction(nullptr);
            ++search.checks;
            const bool errored = stack && stack->GetError() != 0 && stack->GetError() != errorBefore;
            if (!x->IsAvailable() || x->HasCheckMark() || errored) {
                if (search.testing) {
                    sQHScoredDebug failed;
                    failed.candidate.objectId = target->GetObjectId();
                    failed.candidate.index = static_cast<int16_t>(x->GetInteractionIndex());
                    failed.candidate.label = x->GetLabel().CStr();
                    failed.candidate.attenuationValue = x->GetAttenuation();
                    failed.candidate.distance = DistanceTo(target, t.floorDistanceCost);
                    failed.reason = errored ? kQHRejectCheckErrored : kQHRejectCheckFalse;
                    failed.motiveMask = roundMask;
                    failed.objectLevel = target->GetLevel();
                    failed.checked = true;
                    mFailed.push_back(std::move(failed));
                }
                continue;
            }
            ScoreChecked(search, x, target, roundMask, nullptr, search.scratch);
        }
    }
}

// Scores x against the advertisements of the scratch definition (as its
// check left them, or a plain copy of its definition).
bool cQHPerson::ScoreChecked(sSearch& search, cIQHInteraction* x, cIQHObjectInstance* target, uint32_t roundMask,
                             sQHScoredCandidate* out, cIQHTreeTableEntry* advertisements) {
    const sQHAutonomyTunables& t = search.t;
    cIQHTreeTableEntry* definition = x->GetDefinition();
    sQHScoredCandidate c;
    c.objectId = target->GetObjectId();
    c.index = static_cast<int16_t>(x->GetInteractionIndex());
    c.takeWhenBest = x->GetTakeWhenBest();
    c.distance = DistanceTo(target, t.floorDistanceCost);
    c.attenuationValue = x->GetAttenuation();
    c.order = search.order++;
    x->GetIcon(&c.iconTableIndex, &c.iconGuid);
    c.iconObjectId = x->GetIconObjectId();
    c.label = x->GetLabel().CStr();

    sQHScoreParts parts;
    parts.base = mBaseMood;
    int32_t reason = 0;
    if (!QHAttenuation(c.attenuationValue, c.distance, t.attenuationFormula != 0, t.attenuationTuning,
                       &parts.attenuation)) {
        reason = kQHRejectScore;
    } else {
        cEntryAds ads(advertisements);
        parts.raw = mScorer ? mScorer->AdvertisedMoodScore(&ads) : 0.0f;
        parts.memory = QHMemoryMultiplier(mMemory, mFbaTime, LeadId(target), c.index,
                                          definition ? definition->GetMemoryIterativeMultiplier() : 1.0f,
                                          t.deactivateMemory != 0);
        parts.ownership = GetOwnershipBias(target);
        parts.social = GetAutonomyBiasMultiplier(target, x);
        reason = QHScoreCandidate(parts, search.minimum, false, &c.score);
    }
    c.raw = parts.raw;
    if (reason == 0) {
        mScored.push_back(c);
        if (out)
            *out = c;
    }
    if (search.testing) {
        sQHScoredDebug debug;
        debug.candidate = std::move(c);
        debug.reason = reason;
        debug.motiveMask = roundMask;
        debug.ownership = parts.ownership;
        debug.memory = parts.memory;
        debug.attenuation = parts.attenuation;
        debug.social = parts.social;
        debug.objectLevel = target->GetLevel();
        debug.checked = search.implementation == 1;
        cQHAdList ads;
        advertisements->GetAdList(search.ageClass, ads);
        for (const cQHAdRecord& ad : ads)
            debug.ads.push_back({ad.personality, ad.min, ad.range});
        (reason == 0 ? mPassed : mFailed).push_back(std::move(debug));
    }
    return reason == 0;
}

bool cQHPerson::CommitChoice(cQHTreeStackFrame* frame, const sQHScoredCandidate& chosen) {
    SetObjectData(kDataChosenIndex, chosen.index);
    if (frame)
        frame->SetStackObjectId(chosen.objectId);
    SetPersonData(kPersonChosenObject, chosen.objectId);
    const bool withParameters = chosen.parameters[3] != -1;
    for (int32_t i = 0; i < 8; ++i)
        mParameters[i] = withParameters && i < 4 ? chosen.parameters[i] : static_cast<int16_t>(0);
    mChosen = true;
    mLastChoiceName.SetCStr(chosen.label.c_str());
    mLastChoiceValues[0] = chosen.iconTableIndex;
    mLastChoiceValues[1] = static_cast<int32_t>(chosen.iconGuid);
    mLastChoiceValues[2] = chosen.iconObjectId;
    cIQHObjectManager* module = GetObjectModule();
    cIQHObjectInstance* object = module ? module->GetObjectById(chosen.objectId) : nullptr;
    sQHAutonomyMemoryEntry entry;
    entry.objectId = object ? LeadId(object) : chosen.objectId;
    entry.index = chosen.index;
    entry.expiry = QHMemoryExpiry(mFbaTime, QHGetAutonomyTunables().memoryDuration);
    entry.label = chosen.label;
    mMemory.push_back(std::move(entry));
    return true;
}

// ---------------------------------------------------------------- social links

namespace {

constexpr uint32_t kHostilityEntry = 0xCF505AB0;
constexpr uint32_t kGroupEntry = 0xEF5079E1;
constexpr uint32_t kAttractionEntry = 0x2F4D6811;
constexpr int32_t kPersonJoinable = 164;
constexpr int32_t kPersonCurrentTarget = 80;
constexpr int32_t kPersonCurrentInteraction = 21;

// The person of the lot with the neighbour id, when it stands in the world.
cIQHPersonData* PlacedPersonOf(cIQHObjectManager* module, int16_t neighbourId) {
    const QHPersonList* persons = module ? module->GetPersons() : nullptr;
    if (!persons)
        return nullptr;
    for (cIQHPersonData* p : *persons) {
        cIQHObjectInstance* object = p ? p->GetPerson() : nullptr;
        if (object && p->GetNeighbourId() == neighbourId && object->IsInWorld())
            return p;
    }
    return nullptr;
}

}  // namespace

bool cQHPerson::RefreshNeighbourLinks(int32_t) {
    cIQHInventory* record = GetNeighbourRecord();
    CollectFuriousPartners(record);
    UpdateGroup(record, true);
    CollectSocialInfluences(record);
    return true;
}

void cQHPerson::CollectFuriousPartners(cIQHInventory* record) {
    mFurious.clear();
    if (!record || QHGetAutonomyTunables().deactivateBias != 0 || !(GetInstalledContentMask() & kContentSocialBit) ||
        !IsInWorld())
        return;
    for (int32_t i = 0, n = record->GetSingularCount(); i < n; ++i) {
        cIQHInventoryToken* token = record->GetSingularAt(i);
        if (token && token->GetGuid() == kHostilityEntry && token->GetPropertyCount() > 1 &&
            token->GetProperty(0) != GetNeighbourId())
            mFurious.insert(token->GetProperty(0));
    }
}

void cQHPerson::UpdateGroup(cIQHInventory* record, bool withMembers) {
    mGroupId = 0;
    mGroupMap.clear();
    if (!record || QHGetAutonomyTunables().deactivateBias != 0 || !(GetInstalledContentMask() & kContentSocialBit) ||
        !IsInWorld())
        return;
    mGroupId = GetGroupPartner(record);
    if (mGroupId == 0 || !withMembers)
        return;
    cIQHObjectManager* module = GetObjectModule();
    const QHPersonList* persons = module ? module->GetPersons() : nullptr;
    if (!persons)
        return;
    for (cIQHPersonData* p : *persons) {
        cIQHObjectInstance* object = p ? p->GetPerson() : nullptr;
        if (!object || object == static_cast<cIQHObjectInstance*>(this) || !object->IsInWorld())
            continue;
        cIQHInteraction* current = p->GetCurrentInteraction();
        if (!current || current->IsEmpty() || p->GetPersonData(kPersonJoinable) == 0 ||
            p->GetGroupPartner(nullptr) != mGroupId)
            continue;
        mGroupMap[{p->GetPersonData(kPersonCurrentTarget), p->GetPersonData(kPersonCurrentInteraction)}].insert(
            object->GetObjectId());
    }
}

// The record's entries whose other person stands on the lot: hostility
// (value 0 the other person, value 2 the amount), group (value 1 the
// partner, value 0 the strength) and attraction (value 0 the partner,
// value 1 the strength).
void cQHPerson::CollectSocialInfluences(cIQHInventory* record) {
    mInfluences.clear();
    const sQHAutonomyTunables& t = QHGetAutonomyTunables();
    if (!record || t.deactivateBias != 0 || !(GetInstalledContentMask() & kContentSocialBit) || !IsInWorld())
        return;
    cIQHObjectManager* module = GetObjectModule();
    for (int32_t i = 0, n = record->GetSingularCount(); i < n; ++i) {
        cIQHInventoryToken* token = record->GetSingularAt(i);
        if (!token)
            continue;
        const uint32_t kind = token->GetGuid();
        const int32_t members = token->GetPropertyCount();
        int16_t partner = 0;
        float weight = 0.0f;
        float start = 0.0f;
        float end = 0.0f;
        bool hostile = false;
        if (kind == kHostilityEntry && members >= 3) {
            partner = token->GetProperty(0);
            weight = -static_cast<float>(token->GetProperty(2)) * t.overallFurious * 0.01f;
            start = t.furiousStart;
            end = t.furiousEnd;
            hostile = true;
        } else if (kind == kGroupEntry && members >= 2) {
            partner = token->GetProperty(1);
            if (partner != mGroupId || mFurious.count(partner))
                continue;
            weight = static_cast<float>(token->GetProperty(0)) * t.overallGroup * 0.01f;
            start = t.groupStart;
            end = t.groupEnd;
        } else if (kind == kAttractionEntry && members >= 2) {
            partner = token->GetProperty(0);
            if (mFurious.count(partner))
                continue;
            weight = static_cast<float>(token->GetProperty(1)) * t.overallAttraction * 0.01f;
            start = t.attractionStart;
            end = t.attractionEnd;
        } else {
            continue;
        }
        if (partner == GetNeighbourId())
            continue;
        cIQHPersonData* other = PlacedPersonOf(module, partner);
        cIQHObjectInstance* object = other ? other->GetPerson() : nullptr;
        if (!object)
            continue;
        float x = 0.0f;
        float y = 0.0f;
        int32_t level = 0;
        object->GetLocationVector(&x, &y, &level);
        mInfluences.push_back(QHMakeInfluence(x, y, level, object->GetRoom(), weight, start, end, hostile));
    }
}
