#pragma once
// A render service that only keeps time: the animation clock the simulator
// paces itself by and the animation rates of the game speeds (1, 3 fast,
// 21 ultra fast). The scene system replaces it; headless runs and tests
// register it in its place.

#include <cstdint>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKTimer.h"
#include "simulator/behaviour/h/QHSGSystem.h"

// A clock of animation time read from the millisecond timer: each update
// takes the real time since the last one (at most the frame limit) plus what
// was carried, consumes at most the step limit of it and carries the rest
// (at most 1000 ms), and advances by the time times the rate, at most 200 ms.
class cQHAnimationClock final : public cIQHAnimationClock {
public:
    void Start() override { mTimer.Start(); }
    void Stop() override;
    bool IsRunning() override { return mTimer.IsRunning(); }
    float GetRate() override { return mRate; }
    void SetRate(float rate) override;
    uint32_t Now() override { return static_cast<uint32_t>(mTime); }
    uint32_t Update() override;

    // Time := time, everything else cleared, the timer stopped at zero.
    void Reset(int32_t time);
    void SetClamping(bool on) { mClamping = on; }
    int32_t GetCarry() const { return mCarry; }

private:
    cXKTimer mTimer{cXKTimer::kModeMilliseconds};
    float mRate = 1.0f;
    int32_t mStepLimit = 42;
    int32_t mFrameLimit = 200;
    int32_t mTime = 0;
    int32_t mConsumed = 0;
    int32_t mCarry = 0;
    float mFraction = 0.0f;
    int32_t mLastReading = 0;
    bool mClamping = true;
};

class cQHRenderStandIn final : public cJBSystemService, public cIQHSGSystem {
public:
    cQHRenderStandIn() : cJBSystemService(kJBSID_RenderService, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIQHAnimationClock* GetAnimationClock() override { return &mClock; }
    float GetAnimationRate(int32_t speed) override;
    // Without a lot view there is never a scene to stage.
    bool StartCinematic(const char*, const std::vector<int16_t>&, bool, bool, bool, bool,
                        int32_t& errorCode) override {
        errorCode = -1;
        return false;
    }
    cQHAnimationClock& Clock() { return mClock; }

private:
    cQHAnimationClock mClock;
};
