#pragma once
// Two measuring tools that record how long the work of each simulation tick
// takes over the last 300 ticks: one by named sections (with counts, total
// and largest time, and counts by key inside a section), one as a list of
// (id, time) samples. Tools create them by class id; the game itself never
// does. Times are in microseconds of the framework stopwatch.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/XKTimer.h"

#include "framework/text/h/JBString.h"

constexpr uint32_t kQHCLSID_cQHTickSectionProfiler = 0x01043951;
constexpr uint32_t kJBIID_cIQHTickSectionProfiler = 0x00B43591;
constexpr uint32_t kQHCLSID_cQHTickSampleProfiler = 0x01043952;
constexpr uint32_t kJBIID_cIQHTickSampleProfiler = 0x00B43592;

constexpr int32_t kQHProfilerFrames = 300;

struct sQHProfileKeyEntry {
    int32_t key = 0;
    int32_t count = 0;
    int32_t total = 0;
};

struct sQHProfileSection {
    std::string name;
    int16_t value1 = 0;
    int16_t value2 = 0;
    int32_t plainCount = 0;
    int32_t flaggedCount = 0;
    int32_t total = 0;
    int32_t largest = 0;
    cXKTimer sectionWatch{cXKTimer::kModeMicroseconds};
    cXKTimer keyWatch{cXKTimer::kModeMicroseconds};
    std::vector<sQHProfileKeyEntry> keys;
};

struct sQHProfileFrame {
    int32_t tick = 0;
    std::vector<sQHProfileSection> sections;
    int32_t current = -1;
    cXKTimer watchA{cXKTimer::kModeMicroseconds};
    cXKTimer watchB{cXKTimer::kModeMicroseconds};
};

struct sQHProfileSample {
    int16_t id = 0;
    int32_t time = 0;
};

struct sQHSampleFrame {
    std::vector<sQHProfileSample> samples;
    int32_t tick = 0;
};

// The mean of the last N laps of a stopwatch.
class cQHRollingAverageTimer {
public:
    void Start() { mWatch.Restart(); }
    void Lap();
    int32_t Average();

private:
    cXKTimer mWatch{cXKTimer::kModeMicroseconds};
    double mSamples[kQHProfilerFrames] = {};
    uint32_t mLaps = 0;
    bool mChanged = false;
    double mAverage = 0.0;
};

class cIQHTickSectionProfiler : public cIJBUnknown {
public:
    virtual void Disable() = 0;
    virtual void Enable() = 0;
    virtual bool IsDisabled() = 0;
    virtual void BeginTick() = 0;
    virtual int32_t EndTick() = 0;
    virtual float AverageTickTime() = 0;
    virtual void RestartFrameStopwatchB() = 0;
    virtual void RestartFrameStopwatchB2() = 0;
    virtual void RestartFrameStopwatchA() = 0;
    virtual void StopFrameStopwatchA() = 0;
    virtual void RestartKeyStopwatch() = 0;
    virtual int32_t CountKey(int32_t key) = 0;
    // named answers the section's name.
    virtual void BeginSection(const cIJBString& name, int16_t value1, int16_t value2, bool flagged) = 0;
    virtual int32_t EndSection() = 0;
    virtual int32_t FrameCount() = 0;
    // i = 0 is the oldest frame.
    virtual const sQHProfileFrame* GetFrame(int32_t i) = 0;

protected:
    virtual ~cIQHTickSectionProfiler() = default;
};

class cIQHTickSampleProfiler : public cIJBUnknown {
public:
    virtual void BeginTick() = 0;
    virtual int32_t EndTick() = 0;
    virtual void StartSample() = 0;
    virtual void EndSample(int16_t id) = 0;
    virtual int32_t FrameCount() = 0;
    virtual const sQHSampleFrame* GetFrame(int32_t i) = 0;
    virtual int32_t Capacity() = 0;

protected:
    virtual ~cIQHTickSampleProfiler() = default;
};

// New profilers with a count of 0.
cIJBUnknown* QHCreateTickSectionProfiler();
cIJBUnknown* QHCreateTickSampleProfiler();
