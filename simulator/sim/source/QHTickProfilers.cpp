#include "simulator/sim/h/QHTickProfilers.h"

#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

// The tick of the application's simulator; 0 without one.
int32_t CurrentTick() {
    cIQHAppService* app = GetAppService();
    cIJBUnknown* component = app ? app->GetSimulator() : nullptr;
    cJBRefPtr<cIQHSimulator> simulator;
    if (!component || !component->QueryInterface(kJBIID_cIQHSimulator, simulator.ReceiveInto()))
        return 0;
    return static_cast<int32_t>(simulator->GetTickCount());
}

int32_t Elapsed(const cXKTimer& watch) {
    return static_cast<int32_t>(watch.GetElapsed());
}

class cQHTickSectionProfiler final : public cJBUnknownImplOf<cIQHTickSectionProfiler> {
public:
    cQHTickSectionProfiler() : mFrames(kQHProfilerFrames) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTickSectionProfiler*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHTickSectionProfiler});
    }
    void Disable() override { mDisabled = true; }
    void Enable() override { mDisabled = false; }
    bool IsDisabled() override { return mDisabled; }
    void BeginTick() override {
        if (mDisabled)
            return;
        Current().tick = CurrentTick();
        mTickTimer.Start();
    }
    int32_t EndTick() override {
        if (mDisabled)
            return mFrameCounter;
        mTickTimer.Lap();
        for (sQHProfileSection& section : Current().sections) {
            // A section closed by EndSection is counted already.
            if (!section.sectionWatch.IsRunning())
                continue;
            section.sectionWatch.Stop();
            AddTime(section, Elapsed(section.sectionWatch));
        }
        return ++mFrameCounter;
    }
    float AverageTickTime() override { return static_cast<float>(mTickTimer.Average()); }
    void RestartFrameStopwatchB() override {
        if (!mDisabled)
            Current().watchB.Restart();
    }
    void RestartFrameStopwatchB2() override { RestartFrameStopwatchB(); }
    void RestartFrameStopwatchA() override {
        if (!mDisabled)
            Current().watchA.Restart();
    }
    void StopFrameStopwatchA() override {
        if (!mDisabled)
            Current().watchA.Stop();
    }
    void RestartKeyStopwatch() override {
        if (sQHProfileSection* section = CurrentSection())
            section->keyWatch.Restart();
    }
    int32_t CountKey(int32_t key) override {
        sQHProfileSection* section = CurrentSection();
        if (!section)
            return 0;
        section->keyWatch.Stop();
        const int32_t time = Elapsed(section->keyWatch);
        sQHProfileKeyEntry* entry = nullptr;
        for (sQHProfileKeyEntry& existing : section->keys)
            if (existing.key == key) {
                entry = &existing;
                break;
            }
        if (!entry) {
            section->keys.push_back({key, 0, 0});
            entry = &section->keys.back();
        }
        entry->count += 1;
        entry->total += time;
        return time;
    }
    void BeginSection(const cIJBString& name, int16_t value1, int16_t value2, bool flagged) override {
        if (mDisabled)
            return;
        sQHProfileFrame& frame = Current();
        const std::string text(name.Data(), name.Length());
        int32_t found = -1;
        for (std::size_t i = 0; i < frame.sections.size(); ++i)
            if (frame.sections[i].name == text) {
                found = static_cast<int32_t>(i);
                break;
            }
        if (found < 0) {
            frame.sections.emplace_back();
            sQHProfileSection& added = frame.sections.back();
            added.name = text;
            added.value1 = value1;
            added.value2 = value2;
            found = static_cast<int32_t>(frame.sections.size() - 1);
        }
        frame.current = found;
        sQHProfileSection& section = frame.sections[static_cast<std::size_t>(found)];
        if (flagged)
            ++section.flaggedCount;
        else
            ++section.plainCount;
        section.sectionWatch.Restart();
    }
    int32_t EndSection() override {
        sQHProfileSection* section = CurrentSection();
        if (!section)
            return 0;
        section->sectionWatch.Stop();
        const int32_t time = Elapsed(section->sectionWatch);
        AddTime(*section, time);
        return time;
    }
    int32_t FrameCount() override { return kQHProfilerFrames; }
    const sQHProfileFrame* GetFrame(int32_t i) override {
        if (i < 0 || i >= kQHProfilerFrames)
            return nullptr;
        return &mFrames[static_cast<std::size_t>((i + mFrameCounter) % kQHProfilerFrames)];
    }

private:
    sQHProfileFrame& Current() { return mFrames[static_cast<std::size_t>(mFrameCounter % kQHProfilerFrames)]; }
    sQHProfileSection* CurrentSection() {
        if (mDisabled)
            return nullptr;
        sQHProfileFrame& frame = Current();
        if (frame.current < 0 || static_cast<std::size_t>(frame.current) >= frame.sections.size())
            return nullptr;
        return &frame.sections[static_cast<std::size_t>(frame.current)];
    }
    static void AddTime(sQHProfileSection& section, int32_t time) {
        section.total += time;
        if (time > section.largest)
            section.largest = time;
    }

    cQHRollingAverageTimer mTickTimer;
    bool mDisabled = false;
    int32_t mFrameCounter = 0;
    std::vector<sQHProfileFrame> mFrames;
};

class cQHTickSampleProfiler final : public cJBUnknownImplOf<cIQHTickSampleProfiler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTickSampleProfiler*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHTickSampleProfiler});
    }
    void BeginTick() override {
        const auto index = static_cast<std::size_t>(mFrameCounter % kQHProfilerFrames);
        if (mFrames.size() <= index)
            mFrames.emplace_back();
        mFrames[index].samples.clear();
        mFrames[index].tick = CurrentTick();
        mWatchB.Restart();
    }
    int32_t EndTick() override {
        mWatchB.Stop();
        return ++mFrameCounter;
    }
    void StartSample() override { mWatchA.Restart(); }
    void EndSample(int16_t id) override {
        mWatchA.Stop();
        if (mFrames.empty())
            return;
        const auto index = static_cast<std::size_t>(mFrameCounter) % mFrames.size();
        mFrames[index].samples.push_back({id, Elapsed(mWatchA)});
    }
    int32_t FrameCount() override { return static_cast<int32_t>(mFrames.size()); }
    const sQHSampleFrame* GetFrame(int32_t i) override {
        if (mFrames.empty() || i < 0 || static_cast<std::size_t>(i) >= mFrames.size())
            return nullptr;
        return &mFrames[(static_cast<std::size_t>(i) + static_cast<std::size_t>(mFrameCounter)) % mFrames.size()];
    }
    int32_t Capacity() override { return kQHProfilerFrames; }

private:
    int32_t mFrameCounter = 0;
    std::vector<sQHSampleFrame> mFrames;
    cXKTimer mWatchA{cXKTimer::kModeMicroseconds};
    cXKTimer mWatchB{cXKTimer::kModeMicroseconds};
};

}  // namespace

void cQHRollingAverageTimer::Lap() {
    mWatch.Stop();
    const uint32_t slot = mLaps % kQHProfilerFrames;
    ++mLaps;
    double value = static_cast<int32_t>(mWatch.GetElapsed());
    if (value < 0)
        value += 4294967296.0;
    mSamples[slot] = value;
    mWatch.Restart();
    mChanged = true;
}

int32_t cQHRollingAverageTimer::Average() {
    if (mChanged) {
        const uint32_t n = mLaps < kQHProfilerFrames ? mLaps : kQHProfilerFrames;
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i)
            sum += mSamples[i];
        mAverage = n ? sum / n : 0.0;
        mChanged = false;
    }
    return static_cast<int32_t>(mAverage);
}

cIJBUnknown* QHCreateTickSectionProfiler() {
    return static_cast<cIQHTickSectionProfiler*>(new cQHTickSectionProfiler);
}

cIJBUnknown* QHCreateTickSampleProfiler() {
    return static_cast<cIQHTickSampleProfiler*>(new cQHTickSampleProfiler);
}
