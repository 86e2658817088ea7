// The want score, the placement of a candidate into a row of slots, the
// time-sliced refresh cycle that fills a person's wants and fears, and the
// operations that change them outside it (satisfaction, recheck, slot
// counts, reset).

#include <algorithm>
#include <cmath>
#include <set>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKTimer.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr uint64_t kCursorEnd = uint64_t{1} << 32;
// A single root that takes longer than this is cut short.
constexpr uint32_t kRootLimitMs = 499;
// The clock is read only after this many nodes.
constexpr int32_t kNodesBetweenClockReads = 10;
constexpr int32_t kFlushBudgetMs = 100;
constexpr int32_t kUpdateBudgetMs = 5;
constexpr int32_t kClockWrap = 0x3FFFFFFF;

// 0 below lo, 1 above hi, linear between; a range given high to low runs
// downwards.
float Ramp(int32_t lo, int32_t hi, float x) {
    if (hi < lo)
        return 1.0f - Ramp(hi, lo, x);
    if (x < static_cast<float>(lo))
        return 0.0f;
    if (x > static_cast<float>(hi))
        return 1.0f;
    if (lo == hi)
        return x == static_cast<float>(hi) ? 1.0f : 0.0f;
    return (x - static_cast<float>(lo)) / static_cast<float>(int64_t{hi} - lo);
}

float Personality(int16_t value, bool even) {
    const float v = even ? (500.0f - value) * 0.002f : (value - 500.0f) * 0.002f;
    return std::clamp(v, 0.0f, 1.0f);
}

int32_t Truncate(float v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483520.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool SameNode(cIQHWantInstance* a, cIQHWantInstance* b) {
    cIQHWantTreeNode* x = a->GetNode();
    cIQHWantTreeNode* y = b->GetNode();
    const uint32_t xt = x ? x->GetTreeID() : 0, yt = y ? y->GetTreeID() : 0;
    const uint32_t xn = x ? x->GetID() : 0, yn = y ? y->GetID() : 0;
    return xt == yt && xn == yn;
}

void Hold(QHWantInstanceList& list, cIQHWantInstance* want) {
    if (want)
        want->AddRef();
    list.push_back(want);
}

void CopyRow(const QHWantInstanceList& from, QHWantInstanceList& to) {
    QHWantInstanceList copy;
    copy.reserve(from.size());
    for (cIQHWantInstance* want : from)
        Hold(copy, want);
    for (cIQHWantInstance* want : to)
        if (want)
            want->Release();
    to.swap(copy);
}

void ReleaseRow(QHWantInstanceList& list) {
    for (cIQHWantInstance* want : list)
        if (want)
            want->Release();
    list.clear();
}

void ResizeRow(QHWantInstanceList& list, size_t size) {
    for (size_t i = size; i < list.size(); ++i)
        if (list[i])
            list[i]->Release();
    list.resize(size, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- score

float cQHWantSimulator::Score(const cQHPersonRef& context, cIQHWantInstance* want, std::vector<float>* factors) {
    cIQHWantTreeNode* node = want ? want->GetNode() : nullptr;
    if (!node)
        return 0.0f;
    int32_t lo = 0, hi = 0;
    node->GetScoreRange(lo, hi);
    if (mMidpoint)
        return (static_cast<float>(lo) + static_cast<float>(hi)) * 0.5f;

    float t = 1.0f;
    cIQHWantInstance* predecessor = want->GetParent();
    if (predecessor && predecessor->HasStamp()) {
        cIQHWantStore* history = context.GetId() != 0 ? GetWantHistory(context.GetId()) : mCurrentHistory;
        const int64_t now = history ? history->Advance() : 0;
        const int64_t elapsed = now - predecessor->GetStamp();
        const int64_t lifetime = node->GetLifetime();
        const int64_t period = node->GetAdFrequency();
        if (lifetime > 0 && elapsed > lifetime) {
            t = 0.0f;
        } else if (period > 0) {
            // A clock that went backwards still gives a factor within 0..1.
            const int64_t within = ((elapsed % period) + period) % period;
            t = static_cast<float>(std::max<int64_t>(period - within, 0)) / static_cast<float>(period);
        } else if (lifetime > 0) {
            t = static_cast<float>(std::max<int64_t>(lifetime - elapsed, 0)) / static_cast<float>(lifetime);
        }
    }

    cIQHPersonData* person = context.GetPerson();
    cIQHPersonDescription* record = context.GetRecord();
    const int16_t* data = context.GetData();
    float p[kQHWantAdKindCount] = {};
    bool excluded = false;
    auto fail = [&](int32_t i) {
        if (node->GetSuperZero(i))
            excluded = true;
    };
    auto ramped = [&](int32_t i, bool hasRange, int32_t rlo, int32_t rhi, float x) {
        if (!hasRange) {
            fail(i);
            return;
        }
        p[i] = Ramp(rlo, rhi, x);
        if (p[i] <= 0.0f)
            fail(i);
    };
    int32_t rlo = 0, rhi = 0;

    // Age: always computed.
    const int32_t ageCode = data ? LifeStageOfAge(data[kQHWordAge]) : 0;
    if (node->GetAgeFlag(ageCode))
        p[kQHWantAdAge] = 1.0f;
    else
        fail(kQHWantAdAge);

    // Aspiration kind.
    const int32_t kind = data ? data[kQHWordAspiration] : 4;
    if (data && kind == 0) {
        // A person without an aspiration is a content fault worth a notice.
        cXKString name;
        if (record)
            record->GetFullName(name);
        QHNotifyWantControllerMissing();
        fail(kQHWantAdAspiration);
    } else if (node->GetAspirationFlag(kind)) {
        p[kQHWantAdAspiration] = 1.0f;
    } else {
        fail(kQHWantAdAspiration);
    }

    // Relationship toward the subject person.
    const int16_t subject = want->GetSubjectPersonID();
    if (node->HasAd(kQHWantAdRelationship) && subject != 0 && record) {
        cIQHRelationshipStore* store = record->GetRelationshipStore();
        const float x = store && store->GetArraySize(subject) >= 3
                            ? static_cast<float>(store->GetArrayValue(subject, 2))
                            : 0.0f;
        const bool has = node->GetRelationshipRange(rlo, rhi);
        ramped(kQHWantAdRelationship, has, rlo, rhi, x);
    } else {
        fail(kQHWantAdRelationship);
    }

    // Mood.
    if (node->HasAd(kQHWantAdMood)) {
        const float x = person ? person->GetMotive(3) : 0.0f;
        const bool has = node->GetMoodRange(rlo, rhi);
        ramped(kQHWantAdMood, has, rlo, rhi, x);
    } else {
        fail(kQHWantAdMood);
    }

    // Aspiration meter.
    if (node->HasAd(kQHWantAdAspirationScore)) {
        int32_t x = 0;
        if (person)
            x = GetAspirationScore(person, true);
        else if (record)
            x = GetNeighborAspirationScore(record, true);
        const bool has = node->GetAspirationScoreRange(rlo, rhi);
        ramped(kQHWantAdAspirationScore, has, rlo, rhi, static_cast<float>(x));
    } else {
        fail(kQHWantAdAspirationScore);
    }

    // One person-data word.
    const int32_t index = node->GetPersonDataIndex();
    if (node->HasAd(kQHWantAdPersonData) && index >= 1 && index <= 199 && data) {
        const bool has = node->GetPersonDataRange(rlo, rhi);
        ramped(kQHWantAdPersonData, has, rlo, rhi, static_cast<float>(data[index - 1]));
    } else {
        p[kQHWantAdPersonData] = 0.0f;
        fail(kQHWantAdPersonData);
    }

    // Personality: each term pulls towards one end of a trait.
    if (node->HasAd(kQHWantAdPersonality) && data) {
        static constexpr struct {
            int32_t even, odd, word;
        } kTraits[] = {{2, 1, 2}, {4, 3, 3}, {8, 7, 5}, {10, 9, 6}, {12, 11, 7}};
        float sum = 0.0f;
        int32_t terms = 0;
        for (const auto& trait : kTraits) {
            if (node->GetPersonalityFlag(trait.even)) {
                sum += Personality(data[trait.word], true);
                ++terms;
            }
            if (node->GetPersonalityFlag(trait.odd)) {
                sum += Personality(data[trait.word], false);
                ++terms;
            }
        }
        if (terms == 0) {
            fail(kQHWantAdPersonality);
        } else {
            p[kQHWantAdPersonality] = sum / static_cast<float>(terms);
            if (p[kQHWantAdPersonality] <= 0.0f)
                fail(kQHWantAdPersonality);
        }
    } else {
        fail(kQHWantAdPersonality);
    }

    // The weighted average truncates after every step.
    int32_t acc = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < kQHWantAdKindCount; ++i) {
        const int32_t weight = node->GetAdWeight(i);
        acc = Truncate(static_cast<float>(weight) * p[i] + static_cast<float>(acc));
        sum += weight;
    }
    const float average = sum > 0 ? static_cast<float>(acc) / static_cast<float>(sum) : 1.0f;
    const float base = static_cast<float>(lo) + static_cast<float>(int64_t{hi} - lo) * average;
    const float score = base * t;
    if (factors) {
        factors->insert(factors->end(), std::begin(p), std::end(p));
        factors->push_back(static_cast<float>(index));
        factors->push_back(excluded ? 1.0f : 0.0f);
        factors->push_back(average);
        factors->push_back(base);
        factors->push_back(t);
    }
    return excluded ? 0.0f : score;
}

// ---------------------------------------------------------------- placement

int32_t cQHWantSimulator::PlaceWant(int16_t personId, cIQHWantInstance* candidate, QHWantInstanceList& slots,
                                    int32_t& filled, const QHWantInstanceList& previous) {
    const auto size = static_cast<int32_t>(slots.size());
    if (!candidate || filled > size)
        return -1;
    for (cIQHWantInstance* want : slots)
        if (want && candidate->AcceptsEvent(want->GetWantID(), want->GetSubject()))
            return -1;
    bool same = false;
    int32_t held = -1;
    for (int32_t i = 0; i < size && held < 0; ++i)
        if (slots[i] && slots[i]->Equals(candidate)) {
            same = true;
            held = i;
        }
    for (int32_t i = 0; i < size && held < 0; ++i)
        if (slots[i] && slots[i]->MatchesSatisfaction(candidate))
            held = i;
    const bool ok = IsWantAvailable(candidate) && CheckWantTree(personId, candidate);
    if (!ok)
        return -1;
    if (held >= 0) {
        cIQHWantInstance* holder = slots[held];
        cIQHWantTreeNode* heldNode = holder->GetNode();
        cIQHWantTreeNode* node = candidate->GetNode();
        const bool replaces = holder->AcceptsEvent(candidate->GetWantID(), candidate->GetSubject()) ||
                              (heldNode && node && heldNode->GetTreeID() == node->GetTreeID() &&
                               heldNode->GetDepth() < node->GetDepth());
        if (replaces) {
            if (holder->GetFlagA())
                return -1;
            candidate->AddRef();
            holder->Release();
            slots[held] = candidate;
            return held;
        }
    }
    if (same)
        return -1;
    if (filled == size) {
        ++filled;  // the row is full; the count records the overflow
        return -1;
    }
    // An earlier instance of the same want at the same node keeps its place
    // and its state.
    cIQHWantInstance* item = candidate;
    item->AddRef();
    const size_t both = std::min(previous.size(), slots.size());
    for (size_t i = 0; i < both; ++i) {
        cIQHWantInstance* earlier = previous[i];
        if (!earlier || !earlier->Equals(candidate) || !SameNode(earlier, candidate))
            continue;
        earlier->AddRef();
        item->Release();
        if (!slots[i]) {
            slots[i] = earlier;
            ++filled;
            return static_cast<int32_t>(i);
        }
        item = slots[i];
        slots[i] = earlier;
        break;
    }
    for (int32_t i = 0; i < size; ++i)
        if (!slots[i]) {
            slots[i] = item;
            ++filled;
            return i;
        }
    item->Release();  // a displaced want leaves the row
    return -1;
}

// ---------------------------------------------------------------- refresh

void cQHWantSimulator::RequestWantRefresh(int16_t personId, int32_t mode) {
    if (personId == 0)
        return;
    auto [it, added] = mPending.emplace(personId, mode);
    if (!added) {
        it->second = std::min(it->second, mode);
        return;
    }
    if (mode == 0 || mode == 1) {
        CopyRow(GetWants(personId), mPreviousWants[personId]);
        CopyRow(GetFears(personId), mPreviousFears[personId]);
    }
}

void cQHWantSimulator::AddPredecessor(cIQHWantInstance* record, cIQHWantInstance* entry) {
    Hold(mPredecessors, record);
    mEntries[record] = entry;
}

void cQHWantSimulator::MarkOpen(cIQHWantInstance* predecessor) {
    cIQHWantTreeNode* node = predecessor->GetNode();
    QHWantInstanceList& group = mOpen[node ? node->GetTreeID() : 0];
    if (std::find(group.begin(), group.end(), predecessor) == group.end())
        group.push_back(predecessor);
}

void cQHWantSimulator::ClearRefreshMachine() {
    mState = 0;
    mMode = 0;
    mCurrent = cQHPersonRef();
    mCurrentHistory = nullptr;
    mCurrentClock = 0;
    ReleaseRow(mTrialWants);
    ReleaseRow(mTrialFears);
    ReleaseRow(mCandidates);
    mCursor = 0;
    mOpen.clear();
    mEntries.clear();
    ReleaseRow(mPredecessors);
}

void cQHWantSimulator::EndRefresh() {
    ClearRefreshMachine();
}

void cQHWantSimulator::PostSlotsChanged(cIQHPersonData* person, int32_t which, int32_t slot) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgWantSlotsChanged));
    if (!message)
        return;
    message->SetInterface(person);
    if (which == 1)
        message->SetData1(static_cast<JBWord>(slot));
    else if (which == 2)
        message->SetData2(static_cast<JBWord>(slot));
    server->Post(message.Get(), false);
}

void cQHWantSimulator::StepWantRefresh(int32_t budgetMs, int16_t personId) {
    switch (mState) {
    case 0: {
        if (mPending.empty())
            return;
        int16_t id = 0;
        if (personId != 0) {
            if (!mPending.count(personId))
                return;
            id = personId;
        } else {
            cIQHPersonData* selected = QHSelectedWantPerson();
            const int16_t selectedId = selected ? selected->GetNeighbourId() : 0;
            id = selectedId != 0 && mPending.count(selectedId) ? selectedId : mPending.begin()->first;
        }
        cQHPersonRef context(id);
        // Loaded before it is current: loading the current person would
        // abandon this very refresh. Its own request joins the pending one.
        if (!context.GetPerson() && !HasWantState(id))
            LoadPersonWants(id);
        auto it = mPending.find(id);
        if (it == mPending.end())
            return;
        ClearRefreshMachine();
        mMode = it->second;
        mPending.erase(it);
        mState = 1;
        mCurrent = context;
        mCurrentHistory = GetWantHistory(id);
        mCurrentClock = mCurrentHistory ? mCurrentHistory->Advance() : 0;
        CopyRow(mPreviousWants[id], mTrialWants);
        CopyRow(mPreviousFears[id], mTrialFears);
        return;
    }
    case 1:
        if (GatherWantCandidates(budgetMs))
            mState = 2;
        return;
    case 2:
        ScoreAndSortCandidates(mCurrent, mCandidates);
        mState = 3;
        return;
    case 3: {
        const int16_t id = mCurrent.GetId();
        const bool replaceWants = mMode == 0 || mMode == 1;
        const bool replaceFears = mMode <= 2;
        SelectWants(mCurrent, mCandidates, GetWants(id), GetFears(id), replaceWants, replaceFears, true);
        if (!GetLifetimeGoal(id))
            ChooseLifetimeGoal(id, true, true);
        mState = 4;
        return;
    }
    case 4: {
        const int16_t id = mCurrent.GetId();
        if (cIQHPersonData* person = mCurrent.GetPerson()) {
            if (mMode == 0) {
                PostSlotsChanged(person, 0, 0);
            } else {
                auto compare = [&](const QHWantInstanceList& now, const QHWantInstanceList& before, int32_t which) {
                    for (size_t b = 0; b < now.size(); ++b) {
                        cIQHWantInstance* current = now[b];
                        cIQHWantInstance* earlier = b < before.size() ? before[b] : nullptr;
                        const bool unchanged = current && earlier && !earlier->HasStamp() &&
                                               current->Equals(earlier) &&
                                               current->GetScore() == earlier->GetScore() &&
                                               current->GetInfluence() == earlier->GetInfluence();
                        if (!unchanged)
                            PostSlotsChanged(person, which, static_cast<int32_t>(b));
                    }
                };
                compare(GetWants(id), mTrialWants, 1);
                compare(GetFears(id), mTrialFears, 2);
            }
        }
        if (mRepeatDump) {
            cIQHPersonData* selected = QHSelectedWantPerson();
            if (selected && selected->GetNeighbourId() == id)
                DumpScoredWants(id, mRepeatDumpHistory, nullptr, true);
        }
        if (mPurge) {
            std::vector<QHWantInstanceList> open;
            for (auto& [tree, group] : mOpen)
                open.push_back(group);
            Purge(id, open, mEntries);
        }
        EndRefresh();
        return;
    }
    default:
        EndRefresh();
        return;
    }
}

bool cQHWantSimulator::GatherWantCandidates(int32_t budgetMs) {
    if (!mManager || !mCurrentHistory) {
        mCursor = kCursorEnd;
        return true;
    }
    cXKTimer timer(cXKTimer::kModeMilliseconds);
    timer.Start();
    int32_t counter = 0;
    const QHWantTreeMap& roots = mManager->GetTreeMap();
    const int16_t id = mCurrent.GetId();
    cIQHWantStore* history = mCurrentHistory;
    auto next = [&] { return mCursor >= kCursorEnd ? roots.end() : roots.lower_bound(static_cast<uint32_t>(mCursor)); };
    for (;;) {
        auto it = next();
        if (it == roots.end()) {
            mCursor = kCursorEnd;
            return true;
        }
        mCursor = uint64_t{it->first} + 1;
        cIQHWantTreeNode* root = it->second;
        if (root) {
            QHWantInstanceList entries;
            history->FindMatching(root, entries);
            ++counter;
            if ((entries.empty() || root->Regenerates()) && root->IsVisible())
                Hold(mCandidates,
                     QHNewWantInstance(id, root->GetWantID(), MakeWantKey(nullptr, root), root, nullptr));
            size_t walk = mPredecessors.size();
            for (cIQHWantInstance* entry : entries)
                AddPredecessor(QHNewWantInstanceFrom(*entry, root, nullptr), entry);
            QHReleaseWantInstances(entries);
            bool cut = false;
            // Breadth-first over the predecessors, those found on the way
            // joining the end.
            for (; walk < mPredecessors.size() && !cut; ++walk) {
                cIQHWantInstance* predecessor = mPredecessors[walk];
                cIQHWantTreeNode* node = predecessor->GetNode();
                if (!node)
                    continue;
                const int64_t achieved = predecessor->GetStamp();
                const int64_t clock = mCurrentClock;
                for (cIQHWantTreeNode* child : node->GetChildren()) {
                    const sQHWantSubject key = MakeWantKey(predecessor, child);
                    QHWantInstanceList found;
                    history->FindMatchingSubject(child, key, found);
                    if (++counter > kNodesBetweenClockReads) {
                        if (timer.GetElapsed() > kRootLimitMs) {
                            QHReleaseWantInstances(found);
                            cut = true;
                            break;
                        }
                        counter = 0;
                    }
                    const int64_t lifetime = child->GetLifetime();
                    bool followed = false;
                    for (cIQHWantInstance* later : found) {
                        const int64_t after = int64_t{later->GetStamp()} - achieved;
                        if (after > 0 && (lifetime < 1 || after < lifetime)) {
                            AddPredecessor(QHNewWantInstanceFrom(*later, child, predecessor), later);
                            followed = true;
                        }
                    }
                    QHReleaseWantInstances(found);
                    if (followed && !child->Regenerates())
                        continue;
                    if (clock >= achieved && (lifetime < 1 || clock - achieved < lifetime)) {
                        MarkOpen(predecessor);
                        if (child->IsVisible())
                            Hold(mCandidates, QHNewWantInstance(id, child->GetWantID(), key, child, predecessor));
                    }
                }
                if (!cut && node->GetChildren().empty() && !node->Regenerates()) {
                    const int64_t lifetime = node->GetLifetime();
                    if (lifetime < 1 || clock - achieved < lifetime)
                        MarkOpen(predecessor);
                }
            }
        }
        if (next() == roots.end()) {
            mCursor = kCursorEnd;
            return true;
        }
        if (counter > kNodesBetweenClockReads) {
            if (timer.GetElapsed() >= static_cast<uint32_t>(std::max(budgetMs, 0)))
                return false;
            counter = 0;
        }
    }
}

void cQHWantSimulator::ScoreAndSortCandidates(const cQHPersonRef& person, QHWantInstanceList& candidates) {
    for (cIQHWantInstance* candidate : candidates)
        if (candidate)
            candidate->SetAdScore(Score(person, candidate, nullptr));
    // Stable, so that refreshes and dumps repeat.
    std::stable_sort(candidates.begin(), candidates.end(), [](cIQHWantInstance* a, cIQHWantInstance* b) {
        const float x = a ? a->GetAdScore() : 0.0f;
        const float y = b ? b->GetAdScore() : 0.0f;
        return x > y;
    });
}

void cQHWantSimulator::SelectWants(const cQHPersonRef& person, QHWantInstanceList& candidates,
                                   QHWantInstanceList& wants, QHWantInstanceList& fears, bool replaceWants,
                                   bool replaceFears, bool detach) {
    const int16_t id = person.GetId();
    auto keep = [&](QHWantInstanceList& list, bool replace) {
        int32_t kept = 0;
        for (cIQHWantInstance*& want : list) {
            if (!want)
                continue;
            if (want->GetFlagA() || (!replace && IsWantAvailable(want) && CheckWantTree(id, want))) {
                ++kept;
                continue;
            }
            want->Release();
            want = nullptr;
        }
        return kept;
    };
    int32_t wantCount = keep(wants, replaceWants);
    int32_t fearCount = keep(fears, replaceFears);
    if (!detach)
        mCheckCache.clear();
    for (cIQHWantInstance* candidate : candidates) {
        if (!candidate)
            continue;
        candidate->SetState(0);
        if (!(candidate->GetAdScore() > 0.0f))
            continue;
        cIQHWantDefinition* definition = candidate->GetWantDefinition();
        const bool fear = definition && definition->IsFear();
        QHWantInstanceList& row = fear ? fears : wants;
        int32_t& count = fear ? fearCount : wantCount;
        if (count > static_cast<int32_t>(row.size()))
            continue;
        PlaceWant(id, candidate, row, count, fear ? mTrialFears : mTrialWants);
    }
    if (detach)
        for (QHWantInstanceList* list : {&wants, &fears})
            for (cIQHWantInstance* want : *list)
                if (want)
                    want->ReleaseParent();
    mCheckCache.clear();
}

void cQHWantSimulator::UpdateWants() {
    if (mUpdating)
        return;
    mUpdating = true;
    cIQHSimulator* simulator = QHGetSimulator();
    if (simulator && !simulator->IsPaused() && (simulator->GetTickFlags() & kQHTickTimeAdvances)) {
        mClock += 2;
        if (mClock > kClockWrap)
            ResetClock(true);
    }
    StepWantRefresh(kUpdateBudgetMs, 0);
    mUpdating = false;
}

void cQHWantSimulator::FlushWantRefresh() {
    while (!mPending.empty() || mState != 0)
        StepWantRefresh(kFlushBudgetMs, 0);
}

void cQHWantSimulator::FinishRefresh(int16_t personId) {
    while (mPending.count(personId) || (mState != 0 && mCurrent.GetId() == personId))
        StepWantRefresh(kFlushBudgetMs, personId);
}

// ---------------------------------------------------------------- satisfaction

void cQHWantSimulator::Snapshot(int16_t personId, bool clearAchievement) {
    QHWantInstanceList& wants = GetWants(personId);
    QHWantInstanceList& fears = GetFears(personId);
    CopyRow(wants, mPreviousWants[personId]);
    CopyRow(fears, mPreviousFears[personId]);
    if (!clearAchievement)
        return;
    for (QHWantInstanceList* list : {&wants, &fears})
        for (cIQHWantInstance* want : *list)
            if (want)
                want->SetStamp(0);
}

bool cQHWantSimulator::SatisfyWant(int16_t personId, uint32_t wantId, const sQHWantSubject& key, int32_t extra) {
    cIQHWantDefinition* definition = GetWantDefinition(wantId);
    if (!definition)
        return false;
    const std::string tree = definition->GetKynArrayTreeName();
    if (tree.empty())
        return SatisfyFor(personId, definition, key, extra);
    std::vector<int16_t> persons;
    RunPersonSelectionTree(tree, personId, persons);
    for (int16_t id : persons)
        SatisfyFor(id, definition, key, extra);
    return false;
}

bool cQHWantSimulator::SatisfyFor(int16_t personId, cIQHWantDefinition* definition, const sQHWantSubject& key,
                                  int32_t extra) {
    if (personId == 0)
        return false;
    cQHPersonRef person(personId);
    if (!HasWantState(personId) && !person.GetPerson())
        LoadPersonWants(personId);
    cIQHWantStore* history = GetWantHistory(personId);
    if (!history)
        return false;
    cJBRefPtr<cIQHWantInstance> instance(
        QHNewWantInstance(personId, definition->GetID(), key, nullptr, nullptr));
    history->Add(instance.Get());
    const int32_t now = history->Advance();

    int64_t score = 0, influence = 0;
    bool fulfilled = false, goalFulfilled = false;
    cIQHWantInstance* goal = GetLifetimeGoal(personId);
    if (goal && !goal->HasStamp() && goal->MatchesSatisfaction(instance.Get())) {
        score = goal->GetScore();
        influence = goal->GetInfluence();
        instance->SetScore(goal->GetScore());
        instance->SetInfluence(goal->GetInfluence());
        instance->SetNode(goal->GetNode());
        goal->SetStamp(now);
        fulfilled = goalFulfilled = true;
    }
    bool first = true;
    QHWantInstanceList& row = definition->IsFear() ? GetFears(personId) : GetWants(personId);
    for (size_t i = 0; i < row.size(); ++i) {
        cIQHWantInstance* want = row[i];
        if (!want || !want->MatchesSatisfaction(instance.Get()))
            continue;
        if (first && !goalFulfilled && !mPending.count(personId))
            Snapshot(personId, true);
        first = false;
        score += want->GetScore();
        influence += want->GetInfluence();
        instance->SetScore(want->GetScore());
        instance->SetInfluence(want->GetInfluence());
        instance->SetNode(want->GetNode());
        want->SetStamp(now);
        want->SetFlagA(false);
        row[i] = nullptr;
        want->Release();
        fulfilled = true;
    }
    auto clamp32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (fulfilled) {
        ApplyAspirationReward(person, clamp32(score), clamp32(influence));
        RequestWantRefresh(personId, 3);
        if (cIQHPersonData* live = person.GetPerson())
            PostPersonMessage(kQHMsgAspirationChanged, live);
    } else {
        score = instance->GetScore();
        influence = instance->GetInfluence();
        instance->SetScore(0);
        instance->SetInfluence(0);
    }
    RunSatisfactionTree(person, instance.Get(), fulfilled, clamp32(score), clamp32(influence), extra);
    return fulfilled;
}

void cQHWantSimulator::RecheckWants(int16_t personId) {
    if (!mPending.count(personId))
        Snapshot(personId, true);
    bool released = false;
    for (QHWantInstanceList* list : {&GetWants(personId), &GetFears(personId)})
        for (cIQHWantInstance*& want : *list) {
            if (!want || want->GetFlagA())
                continue;
            if (IsWantAvailable(want) && CheckWantTree(personId, want))
                continue;
            want->Release();
            want = nullptr;
            released = true;
        }
    mCheckCache.clear();
    if (released)
        RequestWantRefresh(personId, 3);
}

void cQHWantSimulator::SetWantSlotCounts(int16_t personId, int32_t wants, int32_t fears) {
    wants = std::clamp(wants, 0, kQHMaxWantSlots);
    fears = std::clamp(fears, 0, kQHMaxWantSlots);
    if (!HasWantState(personId) && !cQHPersonRef(personId).GetPerson())
        LoadPersonWants(personId);
    QHWantInstanceList& wantRow = GetWants(personId);
    QHWantInstanceList& fearRow = GetFears(personId);
    const auto oldWants = static_cast<int32_t>(wantRow.size());
    const auto oldFears = static_cast<int32_t>(fearRow.size());
    ResizeRow(wantRow, static_cast<size_t>(wants));
    ResizeRow(fearRow, static_cast<size_t>(fears));
    if (wants > oldWants || fears > oldFears) {
        if (!mPending.count(personId))
            Snapshot(personId, false);
        RequestWantRefresh(personId, 3);
    }
    if (wants != oldWants || fears != oldFears) {
        cIJBMessageServer* server = GetMessageServer();
        cJBRefPtr<cIJBMessage> message =
            server ? cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgWantSlotCountsChanged)) : nullptr;
        if (message) {
            message->SetInterface(cQHPersonRef(personId).GetPerson());
            message->SetData1(static_cast<JBWord>(oldWants));
            message->SetData2(static_cast<JBWord>(oldFears));
            server->Post(message.Get(), false);
        }
    }
}

void cQHWantSimulator::DropHistory(int16_t personId) {
    auto it = mHistories.find(personId);
    if (it == mHistories.end())
        return;
    if (mCurrentHistory == it->second.get())
        mCurrentHistory = nullptr;
    mHistories.erase(it);
}

void cQHWantSimulator::ResetPersonWants(int16_t personId) {
    if (personId == 0)
        return;
    FinishRefresh(personId);
    if (!HasWantState(personId))
        LoadPersonWants(personId);
    DropHistory(personId);
    GetWantHistory(personId);
}

void cQHWantSimulator::Reset() {
    // The reload frees the tree nodes the machine holds.
    ClearPersons();
}
