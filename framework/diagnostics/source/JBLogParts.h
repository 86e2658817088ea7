#pragma once
// Pieces the log system shares between its formatters: the preset table, the
// time base that stamps records, and the process CPU-time source.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "framework/io/h/JBHash.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKLock.h"
#include "framework/system/h/XKTimer.h"
#include "framework/text/h/JBString.h"

class cXKOStream;

using LogKey = cXKString::Text;

// Hash sets and maps of the log system hash their texts with the times-33
// hash.
struct LogTextHash {
    std::size_t operator()(const LogKey& text) const { return HashStringTimes33(text.c_str()); }
};

template <class V>
using LogTextMap = std::unordered_map<LogKey, V, LogTextHash, std::equal_to<LogKey>,
                                      JBAllocator<std::pair<const LogKey, V>>>;

// A counted object shared between threads.
class cXKLogShared : public cJBHeapObject {
public:
    virtual ~cXKLogShared() = default;
    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

private:
    std::atomic<uint32_t> mRefCount{0};
};

// Preset name -> format text. Names are case-sensitive.
class cXKLogPresetTable final : public cXKLogShared {
public:
    cXKLogPresetTable();  // fills the built-in presets
    void Set(const char* name, const char* text);
    bool Get(const char* name, cXKString& out);
    // Every preset as "logPreset name "text"" lines, sorted by name so that a
    // written file is stable.
    void WriteSettings(cXKOStream& stream);

private:
    cXKCriticalSection mLock;
    LogTextMap<LogKey> mPresets;
};

// Milliseconds since the log system started and the texts made from them.
class cXKLogTimeBase final : public cXKLogShared {
public:
    static constexpr int kTextSize = 16;
    struct Texts {
        char date[kTextSize];     // "%Y/%m/%d"
        char time[kTextSize];     // "%H:%M:%S:mmm"
        char elapsed[kTextSize];  // "%02d:%02d:%02d:mmm", hours modulo 24
    };

    cXKLogTimeBase();
    uint32_t Now() const;
    // The texts for a record time, rebuilt only when the time changed.
    void GetTexts(uint32_t t, Texts& out);
    // Made afresh, leaving the cache alone.
    void MakeTexts(uint32_t t, Texts& out) const;
    // "%02d:%02d:%02d:mmm" of a millisecond count.
    static void FormatDuration(uint32_t ms, char (&out)[kTextSize]);

private:
    int64_t mStartWallSeconds;
    cXKTimer mTimer{cXKTimer::kModeMilliseconds};
    uint32_t mStartValue;
    cXKCriticalSection mLock;
    bool mHaveTexts = false;
    uint32_t mLastTime = 0;
    Texts mTexts{};
};

// Processor time of the whole process, averaged over the processors.
class cXKProcessCpuTime {
public:
    cXKProcessCpuTime();
    // Milliseconds (low 32 bits); 0 when not available.
    uint32_t GetMilliseconds();

private:
    uint32_t mProcessors;
    uint64_t mDivisor;  // processors * 10000: 100 ns units per averaged ms
    bool mAvailable;
    std::atomic<uint64_t> mLastKernel{0};
    std::atomic<uint64_t> mLastUser{0};
};

// "\n" and "\t" as backslash escapes, for texts written into settings.
void AppendEscaped(cXKString& out, const char* text);
// Names of presets' users (formatters, filters, reporters) compare without
// regard to ASCII case; null equals only null.
bool LogNamesEqual(const char* a, const char* b);
