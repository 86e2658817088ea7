#pragma once
// The render service as the simulation sees it: the animation clock that
// paces simulation ticks, the animation rate of each game speed and the
// cinematic scenes. The
// scene library sits above the simulator, so the simulator declares what it
// calls; the scene system implements it (a stand-in serves until then).

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kJBIID_cIQHSGSystem = 0xFA353CDB;

// A millisecond clock of animation time that runs at a rate and catches up
// with real time in bounded steps.
class cIQHAnimationClock {
public:
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() = 0;
    virtual float GetRate() = 0;
    virtual void SetRate(float rate) = 0;
    // The clock time in milliseconds.
    virtual uint32_t Now() = 0;
    // Catches the clock up with real time; the clock time after it.
    virtual uint32_t Update() = 0;

protected:
    ~cIQHAnimationClock() = default;
};

class cIQHSGSystem : public cIJBUnknown {
public:
    // Null when the render service has no clock.
    virtual cIQHAnimationClock* GetAnimationClock() = 0;
    // The clock rate of a game speed (3 fast, 4 ultra fast, others medium).
    virtual float GetAnimationRate(int32_t speed) = 0;
    // Stages the named cinematic scene with the actors. errorCode is -1
    // when the service refuses without a code (no lot view ready, a scene
    // already held), else a VM error code of the cinematic range. A render
    // service without a lot view refuses.
    virtual bool StartCinematic(const char*, const std::vector<int16_t>&, bool, bool, bool, bool,
                                int32_t& errorCode) {
        errorCode = -1;
        return false;
    }
    // The render option the behaviour trees set; its meaning is the
    // renderer's.
    virtual void SetRenderOption(int32_t) {}

protected:
    ~cIQHSGSystem() = default;
};

// The main view's render strategy, asked of the render service under this
// id: what the view shows has changed and must be drawn again.
constexpr uint32_t kJBIID_cIQHRenderStrategy = 0x2CA4C07D;

class cIQHRenderStrategy : public cIJBUnknown {
public:
    virtual void InvalidateView() = 0;

protected:
    ~cIQHRenderStrategy() = default;
};
