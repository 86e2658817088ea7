#pragma once
// The parts of the log system: the record, the filter that decides which
// groups pass at which levels, the formatter that turns a record into text
// through token presets, the reporters that write the text somewhere, and an
// output stream whose text becomes log records.

#include <atomic>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "framework/text/h/JBString.h"

class cXKLogPresetTable;
class cXKLogTimeBase;

constexpr uint32_t kJBIID_cXKLogRecord = 0xCCA124A1;
constexpr uint32_t kJBIID_cXKLogFormatter = 0xCCA124B6;
constexpr uint32_t kJBIID_cXKLogFilter = 0x2CA92615;
constexpr uint32_t kJBIID_cXKLogFilterAlt = 0xACA92697;
constexpr uint32_t kJBIID_cXKLogReporter = 0x49B84AFB;

// Index of a level's formatter slot (ERROR 0, WARNING 1, ALWAYS 2, DEBUG 3,
// INFO 4); -1 for levels without one.
int32_t LogLevelSlot(int32_t level);
// "NONE", "ERROR", ... ; "" for numbers without a name.
const char* LogLevelName(int32_t level);

// One message on its way to the reporters. Records are built on the stack
// and refer to the caller's texts; the count exists for the interface only
// and never deletes the record.
class cXKLogRecord final : public cIJBUnknown {
public:
    cXKLogRecord() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    virtual int32_t GetLevel() const { return mLevel; }
    virtual const char* GetMessage() const { return mMessage; }
    virtual const char* GetGroup() const { return mGroup; }
    // Milliseconds since the log system started.
    virtual uint32_t GetTime() const { return mTime; }
    virtual uint32_t GetFrameNumber() const { return mFrame; }
    virtual uint32_t GetCpuTime() const { return mCpuTime; }
    virtual uint32_t GetReserved() const { return mReserved; }
    // Milliseconds since the previous record of the reporter now handling
    // it; 0 for a reporter's first record.
    virtual uint32_t GetSincePrevious() const { return mSincePrevious; }
    virtual uint32_t GetRecordNumber() const { return mRecordNumber; }
    virtual const char* GetFile() const { return mFile; }
    virtual int32_t GetLine() const { return mLine; }
    virtual ~cXKLogRecord() = default;

    uint32_t GetThreadId() const { return mThreadId; }

    int32_t mLevel = 0;
    const char* mMessage = "";
    const char* mGroup = "";
    uint32_t mTime = 0;
    uint32_t mCpuTime = 0;
    uint32_t mReserved = 0;
    uint32_t mSincePrevious = 0;
    uint32_t mFrame = 0;
    uint32_t mRecordNumber = 0;
    const char* mFile = nullptr;
    int32_t mLine = 0;
    uint32_t mThreadId = 0;

private:
    std::atomic<uint32_t> mRefCount{0};
};

// Which groups pass at which levels: a record passes when its level is at
// most the AnyGroup level and at most its group's level (the NoGroup level
// for groups not listed).
class cXKLogFilter final : public cJBCountedSlotsOf<cXKLogFilter, cIJBUnknown, true> {
public:
    cXKLogFilter();
    cXKLogFilter(const cXKLogFilter&) = delete;
    cXKLogFilter& operator=(const cXKLogFilter&) = delete;

    // Ids 1, 0x2CA92615 and 0xACA92697.
    bool QueryInterface(uint32_t iid, void** out) override;
    virtual bool WouldAccept(const cXKLogRecord& record);
    virtual bool Accepts(const cXKLogRecord& record);
    virtual void WriteSettings(cXKOStream& stream);
    virtual void SetName(const char* name);
    virtual const char* GetName();
    // The levels and the group map, without the name; one reference for the
    // caller.
    virtual cXKLogFilter* Clone();
    // "AnyGroup" and "NoGroup" (without regard to case) set those levels.
    virtual void SetGroupLevel(const char* group, int32_t level);
    virtual int32_t GetGroupLevel(const char* group);
    virtual ~cXKLogFilter();

private:
    struct Groups;
    cXKString mName;
    int32_t mNoGroupLevel = 0;
    int32_t mAnyGroupLevel = 7;
    Groups* mGroups;
};

// Turns a record into text: one format text per level slot, each taken from
// a named preset.
class cXKLogFormatter final : public cJBCountedSlotsOf<cXKLogFormatter, cIJBUnknown, true> {
public:
    // Keeps references on the shared preset table and time base.
    cXKLogFormatter(cXKLogPresetTable* presets, cXKLogTimeBase* timeBase);
    cXKLogFormatter(const cXKLogFormatter&) = delete;
    cXKLogFormatter& operator=(const cXKLogFormatter&) = delete;

    // Ids 1 and 0xCCA124B6.
    bool QueryInterface(uint32_t iid, void** out) override;
    // ALL sets every slot, NONE empties every slot; an unknown preset changes
    // nothing.
    virtual void SetPreset(int32_t level, const char* presetName);
    // The text for the record, valid until the next call.
    virtual const char* Format(const cXKLogRecord& record);
    virtual void WriteSettings(cXKOStream& stream);
    virtual void SetName(const char* name);
    virtual const char* GetName();
    // Everything but the name; one reference for the caller.
    virtual cXKLogFormatter* Clone();
    virtual ~cXKLogFormatter();

    static constexpr int32_t kSlots = 5;

private:
    void AppendToken(char token, const cXKLogRecord& record);

    cXKString mName;
    cXKString mText[kSlots];
    cXKString mPresetName[kSlots];
    cXKString mOutput;
    cXKLogTimeBase* mTimeBase;
    cXKLogPresetTable* mPresets;
};

// A named sink of records with its own filter and formatter. The list of the
// log system calls every reporter under its list lock.
class cXKLogReporter : public cJBCountedSlotsOf<cXKLogReporter, cIJBUnknown, true> {
public:
    cXKLogReporter();
    cXKLogReporter(const cXKLogReporter&) = delete;
    cXKLogReporter& operator=(const cXKLogReporter&) = delete;

    // Ids 1 and 0x49B84AFB.
    bool QueryInterface(uint32_t iid, void** out) override;
    virtual bool WouldAccept(const cXKLogRecord& record);
    // Enabled, with a formatter, and no filter or one that accepts.
    virtual bool Accepts(const cXKLogRecord& record);
    virtual void Report(const cXKLogRecord& record) = 0;
    // No reference for the caller.
    virtual cXKLogFormatter* GetFormatter();
    virtual void SetFormatter(cXKLogFormatter* formatter);
    virtual cXKLogFilter* GetFilter();
    virtual void SetFilter(cXKLogFilter* filter);
    virtual void SetName(const char* name);
    virtual const char* GetName();
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual void SetSynch(bool synch);
    virtual bool IsSynch();
    virtual void SetFlushInterval(int32_t interval);
    virtual int32_t GetFlushInterval();
    // True when the write count, before it is counted up, is a multiple of
    // the flush interval (intervals below 1 count as 1).
    virtual bool ShouldFlush();
    virtual void WriteSettings(cXKOStream& stream);
    // The filter's level for the group; 0 without a filter.
    virtual int32_t GetGroupLevel(const char* group);
    virtual void Flush();
    virtual uint32_t GetLastTime();
    virtual void SetLastTime(uint32_t time);
    virtual ~cXKLogReporter();

protected:
    cXKOStream* mStream = nullptr;  // counted
    cXKLogFilter* mFilter = nullptr;
    cXKLogFormatter* mFormatter = nullptr;
    cXKString mName;
    bool mEnabled = false;
    bool mSynch = false;
    int32_t mFlushInterval = 1;
    uint32_t mWriteCount = 0;
    uint32_t mLastTime = 0;
};

// Writes each record's text to an output stream. A failed write drops the
// stream and disables the reporter.
class cXKLogStreamReporter : public cXKLogReporter {
public:
    // Takes a reference on the stream (which may be null).
    cXKLogStreamReporter(const char* name, cXKOStream* stream);
    void Report(const cXKLogRecord& record) override;
    void Flush() override;

protected:
    void WriteText(const char* text);
};

// A stream reporter on a text file, opened at once or at the first record.
class cXKLogFileReporter final : public cXKLogStreamReporter {
public:
    cXKLogFileReporter(const char* name, const char* path, bool append, bool openOnFirstEntry);
    void Report(const cXKLogRecord& record) override;
    // Opens the file again, truncating it, unless it appends and is open.
    virtual void Reopen();

    const char* GetPath() const { return mPath.CStr(); }

private:
    void Open();

    cXKString mPath;
    bool mAppend;
    bool mOpenOnFirstEntry;
};

// Shows the latest record as the main window's title, set at each flush.
class cXKLogTitleReporter final : public cXKLogReporter {
public:
    // The window system installs how a title is set; without one the line
    // is only kept.
    using TitleSink = void (*)(JBWord window, const char* text);
    static void SetTitleSink(TitleSink sink);

    explicit cXKLogTitleReporter(const char* name = "");
    void Report(const cXKLogRecord& record) override;
    void Flush() override;

    // The line waiting for the next flush.
    cXKString GetLastLine();

private:
    cXKString mLastLine;
    cXKCriticalSection mLock;
};

// An output stream whose texts become log records of the group that is the
// stream's name: ERROR while its error flag is set, else ALWAYS.
class cXKNamedOStream final : public cXKTextOStream {
public:
    explicit cXKNamedOStream(const char* name);
    bool Flush() override;
    // False without a log system.
    bool WriteCString(const char* text) override;

    void SetName(const char* name) { mName.SetCStr(name ? name : ""); }
    const char* GetName() const { return mName.CStr(); }
    void SetError(uint32_t error) { mError = error; }
    uint32_t GetError() const { return mError; }

private:
    uint32_t mError = 0;
    cXKString mName;
};
