// The simulator's frame step, tick and object scheduler, its speeds, pause
// and clock, and the messages it receives.
#include <cmath>
#include <cstddef>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKRandom.h"
#include "persist/game/h/QHFamily.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSGSystem.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHRoutingWorld.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/wants/h/QHWantSimulator.h"

namespace {

constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr int32_t kMaxTicksPerFrame = 125;
constexpr int32_t kMaxBacklogMs = kMaxTicksPerFrame * kQHTickMs;  // 5250
constexpr uint32_t kFrameBudgetMs = 250;

constexpr uint32_t kIdActive = 1;
constexpr uint32_t kIdRunsPaused = 2;
constexpr uint32_t kIdErrorPending = 4;

cIQHAnimationClock* AnimationClock() {
    cIQHSGSystem* render = GetRenderServiceShared();
    return render ? render->GetAnimationClock() : nullptr;
}

cIQHRoutingWorld* RoutingWorld() {
    cIJBUnknown* world = QHGetRoutingWorld();
    cIQHRoutingWorld* routing = nullptr;
    if (world && world->QueryInterface(kJBIID_cIQHRoutingWorld, reinterpret_cast<void**>(&routing)) && routing) {
        routing->Release();  // the component table keeps it alive
        return routing;
    }
    return nullptr;
}

void SetBoolProperty(const char* name, bool value) {
    cIJBFrameWork* framework = GetFrameWork();
    cXKPropertyHolderBase* holder = nullptr;
    if (!framework ||
        !framework->FindService(kPropertiesService, kJBIID_cXKPropertyHolderBase, reinterpret_cast<void**>(&holder)) ||
        !holder)
        return;
    holder->SetProperty(name, AnyBoolean(value));
    holder->Release();
}

int16_t Global16(int32_t value) {
    return static_cast<int16_t>(value);
}

}  // namespace

bool QHSimulator::IsCurrent() {
    return QHGetSimulator() == this;
}

void QHSimulator::Post(uint32_t id, int32_t data) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(id));
    if (!message)
        return;
    message->SetData1(static_cast<JBWord>(data));
    server->Post(message.Get(), false);
}

// ---------------------------------------------------------------- frame step

void QHSimulator::Sample(uint32_t now) {
    // A reading below the last one means the clock started again from 0;
    // it counts as an unset clock rather than freezing game time.
    if (mLastClock != 0 && now >= mLastClock)
        mAccumulated += static_cast<int32_t>(now - mLastClock);
    else
        mAccumulated = kQHTickMs;
    mLastClock = now;
}

int32_t QHSimulator::Simulate() {
    const int32_t startSpeed = GetSpeed();
    if (cIQHObjectManager* module = QHGetObjectManager()) {
        module->RebuildSelectablePersons();
        const bool placed = module->HasPlacedSelectablePerson();
        if (placed && !IsPaused()) {
            if (mGlobals[18] >= 0) {
                mAccumulated = 0;
                mLastClock = 0;
                SetSpeed(mGlobals[18], true);
                mGlobals[18] = -1;
            }
        } else if (!placed && mGlobals[18] < 0) {
            mAccumulated = 0;
            mLastClock = 0;
            const int32_t remembered = GetSpeed();
            SetSpeed(4, true);
            mGlobals[18] = Global16(remembered);
        }
    }
    if (cIQHRoutingWorld* routing = RoutingWorld())
        routing->OnFrame();
    cIQHAnimationClock* clock = AnimationClock();
    if (!IsPaused() && clock && !clock->IsRunning())
        clock->Start();

    uint32_t historySum = 0;
    for (uint32_t entry : mHistory)
        historySum += entry;
    const auto average = static_cast<int32_t>(static_cast<float>(historySum) * 0.1f);

    Sample(clock ? clock->Now() : 0);
    int32_t owed = mAccumulated / kQHTickMs;
    int32_t target = static_cast<int32_t>(std::ceil(static_cast<float>(owed) * 0.25f) + static_cast<float>(average));
    if (target < 0)
        target = 0;
    if (target > kMaxTicksPerFrame || GetSpeed() == 4) {
        target = kMaxTicksPerFrame;
        if (mAccumulated > kMaxBacklogMs)
            mAccumulated = kMaxBacklogMs;
    }
    if (!mPassComplete || IsPaused())
        target = 1;

    mFrameTimer.Restart();
    uint32_t ticksDone = 0;
    int32_t pass = 1;
    for (;; ++pass) {
        bool lastPass = pass >= target;
        const bool previousIncomplete = !mPassComplete;
        const bool paused = IsPaused();
        uint8_t flags = 0;
        if (paused)
            flags = kQHTickPaused;
        else if (pass == 1 || owed <= 0 || previousIncomplete)
            flags = kQHTickFirstOfFrame;
        if ((owed >= 0 && target > 0) || previousIncomplete)
            flags |= kQHTickTimeAdvances;
        mTickFlags = flags;
        if ((flags & kQHTickFirstOfFrame) && !previousIncomplete && clock)
            Sample(clock->Update());
        owed = mAccumulated / kQHTickMs;
        Tick();
        // A paused tick completes without advancing time, so it is not
        // counted against the backlog.
        if (!mPassComplete)
            lastPass = true;
        else if ((flags & kQHTickTimeAdvances) && !paused) {
            ++ticksDone;
            mAccumulated -= kQHTickMs;
        }
        if (mFrameTimer.GetElapsed() > kFrameBudgetMs)
            lastPass = true;
        if (mGlobals[11] != 0) {
            mGlobals[11] = 0;
            lastPass = true;
        }
        if (lastPass)
            break;
    }
    if (GetSpeed() != startSpeed)
        Post(kQHMessageSpeedChanged, 0);
    if (!IsPaused() && mPassComplete) {
        mHistory[mHistoryIndex] = ticksDone;
        mHistoryIndex = (mHistoryIndex + 1) % 10;
    }
    mTickFlags = kQHTickFirstOfFrame | kQHTickTimeAdvances;
    return pass;
}

// ---------------------------------------------------------------- tick

void QHSimulator::AdvanceClock(cIQHObjectManager* module, uint32_t& message) {
    mGlobals[6] = Global16(mGlobals[6] + 2);
    ++mTickCount;
    if (mTickCount < 0)
        mTickCount = 0;
    if (mGlobals[6] < 60)
        return;
    mGlobals[6] = Global16(mGlobals[6] - 60);
    mGlobals[5] = Global16(mGlobals[5] + 1);
    message = kQHMessageMinuteEnded;
    if (module)
        module->UpdatePersons();
    if (mGlobals[5] < 60)
        return;
    mGlobals[5] = Global16(mGlobals[5] - 60);
    mGlobals[0] = Global16(mGlobals[0] + 1);
    mHourChanged = true;
    message = kQHMessageHourEnded;
    if (module)
        module->UpdateSelectablePersons();
    if (mGlobals[0] < 24)
        return;
    mGlobals[0] = Global16(mGlobals[0] - 24);
    mGlobals[28] = Global16(mGlobals[28] + 1);
    mGlobals[1] = Global16(mGlobals[1] + 1);
    mGlobals[34] = Global16(((mGlobals[28] % 7) + 7) % 7);
    message = kQHMessageDayEnded;
    if (module)
        module->UpdateObjectsDaily();
    // The family's day goes into its history before today's ledger moves back.
    if (cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager())
        if (cIQHFamilyDirectory* families = manager->GetFamilyDirectory())
            families->RecordSnapshot();
    ShiftLedgers();
    if (mGlobals[1] > 30) {
        mGlobals[1] = 1;
        mGlobals[7] = Global16(mGlobals[7] + 1);
        mGlobals[29] = 30;
        if (mGlobals[7] >= 13) {
            mGlobals[7] = 1;
            mGlobals[8] = Global16(mGlobals[8] + 1);
        }
    }
}

bool QHSimulator::Tick() {
    if (mPendingFunds != 0) {
        mFunds += mPendingFunds;
        mPendingFunds = 0;
    }
    cIQHSimulatorSystem* system = GetKynSystem();
    cXKRandom* random = system ? system->GetRandom() : nullptr;
    uint32_t systemState = 0;
    if (random) {
        systemState = random->GetState();
        random->SetState(mRandomState);
    }
    const bool ok = RunObjects();
    if (random) {
        mRandomState = random->GetState();
        random->SetState(systemState);
    }
    mHourChanged = false;
    cIQHObjectManager* module = QHGetObjectManager();
    uint32_t message = 0;
    if (ok && (mTickFlags & kQHTickTimeAdvances)) {
        AdvanceClock(module, message);
        if (cIQHRoutingWorld* routing = RoutingWorld())
            routing->ResetTimerTotal();
    }
    if (module && module->UpdateHousekeeping(!ok)) {
        // Time spent waiting for a busy listener is not caught up later.
        mAccumulated = 0;
        mLastClock = 0;
    }
    if (message)
        Post(message, 0);
    if (mHourChanged)
        SetTimeOfDay(TimeOfDayFromHour());
    // The want clock and the time-sliced want refresh move once per tick.
    if (cIJBUnknown* component = QHGetWantSimulator()) {
        void* wants = nullptr;
        if (component->QueryInterface(kQHIID_cIQHWantSimulator, &wants)) {
            static_cast<cIQHWantSimulator*>(wants)->UpdateWants();
            static_cast<cIQHWantSimulator*>(wants)->Release();
        }
    }
    return !ok;
}

// ---------------------------------------------------------------- scheduler

namespace {

// The object manager's objects and id words for one scheduler pass, in two
// forms with the same answers: read in place when the manager lends its id
// words (the common case, which the pass is compiled for on its own), else
// through the manager's calls. Select finds an object's table entry and id
// word once; the other calls then act on that word. A word found by Select
// stays valid only until something can make or remove objects (a step, an
// alarm or event update), so the pass selects again for every object.
class cLentIds {
public:
    cLentIds(std::vector<cIQHObjectInstance*>* objects, std::vector<uint32_t>* words)
        : mObjects(objects), mWords(words) {}

    cIQHObjectInstance* Select(int16_t id) {
        // An id below 1 wraps to a huge index and fails the bounds too.
        const auto index = static_cast<std::size_t>(id) - 1;
        mWord = index < mWords->size() ? mWords->data() + index : &gNoWord;
        return index < mObjects->size() ? (*mObjects)[index] : nullptr;
    }
    bool Test(uint32_t mask) const { return (*mWord & (mask << 16)) != 0; }
    void Clear(uint32_t mask) { *mWord &= ~(mask << 16); }
    int16_t Countdown() const { return static_cast<int16_t>(*mWord & 0xFFFF); }
    void SetCountdown(int16_t value) { *mWord = (*mWord & 0xFFFF0000u) | static_cast<uint16_t>(value); }

private:
    // The word of an id beyond the words: no flags, no countdown. It stays
    // 0, as the pass changes a word only after one of its flags tested set.
    static inline uint32_t gNoWord = 0;

    std::vector<cIQHObjectInstance*>* mObjects;
    std::vector<uint32_t>* mWords;
    uint32_t* mWord = nullptr;
};

class cCalledIds {
public:
    explicit cCalledIds(cIQHObjectManager* module) : mModule(module) {}

    cIQHObjectInstance* Select(int16_t id) {
        mId = id;
        return mModule->GetObjectById(id);
    }
    bool Test(uint32_t mask) const { return mModule->TestIdFlags(mId, mask); }
    void Clear(uint32_t mask) { mModule->SetIdFlags(mId, mask, false); }
    int16_t Countdown() const { return mModule->GetIdValue(mId); }
    void SetCountdown(int16_t value) { mModule->SetIdValue(mId, value); }

private:
    cIQHObjectManager* mModule;
    int16_t mId = 0;
};

}  // namespace

bool QHSimulator::RunObjects() {
    const bool paused = IsPaused();
    cIQHObjectManager* module = QHGetObjectManager();
    const int32_t maximum = module ? module->GetObjectTableSize() : 0;
    const bool hourChanged = mHourChanged;
    if (mCursor == 0)
        mCursor = 1;
    // The pass up to its end; false when an object stopped it. What the
    // pass reads once, and the ids, are taken by value, so that the loop can
    // keep them in registers.
    auto pass = [this, paused, maximum, hourChanged](auto ids) {
        while (mCursor <= maximum) {
            const auto id = static_cast<int16_t>(mCursor);
            cIQHObjectInstance* object = ids.Select(id);
            // Data word 56 is read here with the removed flag, in one call;
            // nothing before its use below changes it.
            int16_t data = 0;
            if (!object || object->TestStateFlagsOrReadData(kQHStateRemoved, 56, &data)) {
                ++mCursor;
                continue;
            }
            if (ids.Test(kIdErrorPending)) {
                cQHTreeStack* stack = object->GetTreeStack();
                if (stack && stack->GetError() != 0) {
                    object->HandleTreeError(false);
                    return false;
                }
                ids.Clear(kIdErrorPending);
            }
            if (ids.Test(kIdActive) && (!paused || ids.Test(kIdRunsPaused)) && (data & 3) == 0) {
                const int16_t countdown = ids.Countdown();
                const bool advances = (mTickFlags & kQHTickTimeAdvances) || paused;
                if (countdown >= 1) {
                    if (advances) {
                        ids.SetCountdown(static_cast<int16_t>(countdown - 1));
                        object->UpdateAlarms();
                        object->ProcessEvents();
                    }
                } else {
                    bool ok = false;
                    bool failed = false;
                    try {
                        ok = object->RunBehaviourStep(mTickCount, advances, mTickFlags & kQHTickFirstOfFrame) != 0;
                    } catch (const cQHMissingFrameError&) {
                        // A frame-index fault of the tree stack (an object
                        // stepped without a frame) is that object's
                        // behaviour error; anything else is not ours to
                        // swallow.
                        object->MarkForReset(kQHVMErrorMissingFrame);
                        failed = true;
                    }
                    if (!failed) {
                        object->UpdateAlarms();
                        object->ProcessEvents();
                        if (!ok)
                            return false;
                        cQHTreeStack* stack = object->GetTreeStack();
                        failed = stack && stack->GetError() != 0;
                    }
                    if (failed) {
                        object->HandleTreeError(false);
                        return false;
                    }
                }
            }
            if (hourChanged && mGlobals[37] == 0) {
                mGlobals[38] = Global16(mGlobals[38] + object->GetObjectData(77));
                if (mGlobals[37] == 0)
                    mGlobals[39] = Global16(mGlobals[39] + object->GetObjectData(76));
            }
            ++mCursor;
        }
        return true;
    };
    std::vector<cIQHObjectInstance*>* objects = module ? module->GetObjectTable() : nullptr;
    std::vector<uint32_t>* words = objects ? module->GetIdWordTable() : nullptr;
    bool finished = true;
    if (words)
        finished = pass(cLentIds(objects, words));
    else if (module)
        finished = pass(cCalledIds(module));
    if (!finished) {
        mPassComplete = false;
        return false;
    }
    if (!paused && mGlobals[52] != 0)
        --mGlobals[52];
    mCursor = 0;
    mPassComplete = true;
    return !paused;
}

// ---------------------------------------------------------------- speed and clock

void QHSimulator::ApplySpeedToClock() {
    cIQHSGSystem* render = GetRenderServiceShared();
    cIQHAnimationClock* clock = render ? render->GetAnimationClock() : nullptr;
    if (!clock || !IsCurrent())
        return;
    if (IsPaused()) {
        if (clock->IsRunning())
            clock->Stop();
    } else if (!clock->IsRunning()) {
        clock->Start();
    }
    const float rate = render->GetAnimationRate(GetSpeed());
    const float current = clock->GetRate();
    const float ratio = current != 0.0f ? rate / current : 1.0f;
    clock->SetRate(rate);
    SetBoolProperty("animationBackgroundLoad", GetSpeed() < 4);
    for (uint32_t& entry : mHistory)
        entry = static_cast<uint32_t>(static_cast<float>(entry) * ratio);
}

void QHSimulator::SetSpeed(int32_t speed, bool notify) {
    mGlobals[16] = Global16(speed);
    mAccumulated = 0;
    mLastClock = 0;
    if (notify)
        Post(kQHMessageSpeedChanged, 0);
    ApplySpeedToClock();
    if (mGlobals[18] >= 0)
        mGlobals[18] = mGlobals[16];
}

void QHSimulator::Pause(bool notify) {
    if (IsPaused())
        return;
    mGlobals[17] = 1;
    if (notify)
        Post(kQHMessageSpeedChanged, 0);
    ApplySpeedToClock();
}

void QHSimulator::Unpause(bool notify) {
    cIQHAnimationClock* clock = AnimationClock();
    if (!IsPaused() && !(clock && !clock->IsRunning()))
        return;
    mGlobals[17] = 0;
    if (notify)
        Post(kQHMessageSpeedChanged, 0);
    ApplySpeedToClock();
    mAccumulated = 0;
    mLastClock = 0;
}

void QHSimulator::ShiftFrameClock(int32_t ms) {
    if (mLastClock != 0)
        mLastClock += static_cast<uint32_t>(ms);
    if (mAccumulated != 0)
        mAccumulated += ms;
}

int32_t QHSimulator::TimeOfDayFromHour() {
    const int32_t hour = mGlobals[0];
    if (hour < 6)
        return 2;
    if (hour == 6)
        return 3;
    if (hour <= 17)
        return 0;
    if (hour == 18)
        return 1;
    return 2;
}

void QHSimulator::SetTimeOfDay(int32_t value) {
    if (mGlobals[4] == value)
        return;
    mGlobals[4] = Global16(value);
    Post(kQHMessageTimeOfDay, value);
}

void QHSimulator::SetDateTime(int32_t hour, int32_t minute, int32_t weekday, int32_t day, int32_t month,
                              int32_t year) {
    const bool hourSet = hour >= 0 && hour <= 23;
    if (hourSet)
        mGlobals[0] = Global16(hour);
    if (minute >= 0 && minute <= 59)
        mGlobals[5] = Global16(minute);
    if (weekday >= 0 && weekday <= 6) {
        while (((mGlobals[28] % 7) + 7) % 7 != weekday)
            mGlobals[28] = Global16(mGlobals[28] + 1);
        mGlobals[34] = Global16(weekday);
    }
    if (month >= 1 && month <= 12)
        mGlobals[7] = Global16(month);
    if (year > 0)
        mGlobals[8] = Global16(year);
    if (day >= 1)
        mGlobals[1] = Global16(day > 30 ? 30 : day);
    mGlobals[29] = 30;
    Post(kQHMessageMinuteEnded, 0);
    if (hourSet) {
        SetTimeOfDay(TimeOfDayFromHour());
        Post(kQHMessageHourEnded, 0);
    }
}

int32_t QHSimulator::DaysSince(int32_t year, int32_t month, int32_t day) {
    auto dayNumber = [](int32_t y, int32_t m, int32_t d) {
        if (y < 1900 || m < 1 || m > 12)
            return 0;
        return (y - 1900) * 360 + (m - 1) * 30 + (d - 1);
    };
    return dayNumber(mGlobals[8], mGlobals[7], mGlobals[1]) - dayNumber(year, month, day);
}

// ---------------------------------------------------------------- messages

bool QHSimulator::DoMessage(cIJBMessage* message) {
    if (!message)
        return false;
    const uint32_t id = message->GetType();
    const auto data = static_cast<int32_t>(message->GetData1());
    switch (id) {
    case kQHMessageObjectGone:
        if (mCursor != 0 && data == mCursor)
            ++mCursor;
        return false;
    case 147:
        mGlobals[3] = Global16(data);
        return false;
    case 155:
        mGlobals[2] = Global16(data);
        return false;
    case kQHMessageSpeedRequest:
        if (data == GetSpeed())
            return false;
        SetSpeed(data, true);
        return true;
    case kQHMessagePauseRequest:
        if (data != 0)
            Pause(true);
        else
            Unpause(true);
        return true;
    case kQHMessageBusinessStale:
    case kQHMessageBusinessDropped:
        if (message->HasData1() && data == QHGetCurrentLotId()) {
            if (id == kQHMessageBusinessStale) {
                mBusinessStale = true;
            } else {
                mBusinessStale = false;
                if (cIJBUnknown* old = mBusiness) {
                    mBusiness = nullptr;
                    old->Release();
                }
            }
        }
        return false;
    default:
        return false;
    }
}
