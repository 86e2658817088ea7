#include "simulator/sim/h/QHRenderStandIn.h"

#include <algorithm>

void cQHAnimationClock::Stop() {
    mTimer.Stop();
    mCarry = 0;
    mFraction = 0.0f;
    mLastReading = static_cast<int32_t>(mTimer.GetElapsed());
}

void cQHAnimationClock::SetRate(float rate) {
    if (rate != mRate)
        mCarry = 0;
    mRate = rate;
}

void cQHAnimationClock::Reset(int32_t time) {
    mTime = time;
    mConsumed = time;
    mCarry = 0;
    mFraction = 0.0f;
    mLastReading = 0;
    mTimer.Reset();
}

uint32_t cQHAnimationClock::Update() {
    if (!mTimer.IsRunning())
        return static_cast<uint32_t>(mTime);
    const int32_t reading = static_cast<int32_t>(mTimer.GetElapsed());
    int32_t d = reading - mLastReading;
    mLastReading = reading;
    if (mClamping)
        d = std::min(d, mFrameLimit);
    d += mCarry;
    mCarry = 0;
    if (mClamping && d > mStepLimit) {
        mCarry = std::min(d - mStepLimit, 1000);
        d = mStepLimit;
    }
    mConsumed += d;
    float x = static_cast<float>(d) * mRate + mFraction;
    if (mClamping)
        x = std::min(x, 200.0f);
    const auto whole = static_cast<int32_t>(x);
    mTime += whole;
    mFraction = x - static_cast<float>(whole);
    return static_cast<uint32_t>(mTime);
}

bool cQHRenderStandIn::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == kJBIID_cIQHSGSystem) {
        *out = static_cast<cIQHSGSystem*>(this);
        AddRef();
        return true;
    }
    return cJBSystemService::QueryInterface(iid, out);
}

float cQHRenderStandIn::GetAnimationRate(int32_t speed) {
    if (speed == 3)
        return 3.0f;
    if (speed == 4)
        return 21.0f;
    return 1.0f;
}
