#pragma once
// Debug messages and asserts. Every diagnostic line and every assert goes
// through one small record made on the spot for a source location, then one
// of its operations: Log (channel, level, format) for diagnostics, Report
// (text) for the assert path with its Abort/Retry/Ignore box, Printf to
// format and report. While the log system runs, the message goes to it;
// otherwise to the framework's standard streams, or, with no framework, to
// the debugger output and the debug output file.
//
// Nothing here throws to the caller, allocates on the logging path or waits
// for a person in a headless run (the assert box answers Retry there).

#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBFrameWork;
class cXKOStream;

// Sent through the window-message server around every assert box that the
// framework shows, as a record {id, 0, 0, 0}.
constexpr uint32_t kMsgAssertBoxOpening = 0x676885E7;
constexpr uint32_t kMsgAssertBoxClosed = 0xA7688676;

// The channel that asserts are logged under.
constexpr const char* kXKAssertChannel = "ASSERT";

// Answers of Report and of the assert boxes.
constexpr int kXKAssertContinue = 0;  // nothing shown, or Retry
constexpr int kXKAssertAbort = 1;
constexpr int kXKAssertIgnore = 2;

class cXKDebugMessage {
public:
    // Flag bits (bits 4 to 7 of the flags hold the kind).
    static constexpr uint32_t kShowBox = 1;        // box when the debug level is 2
    static constexpr uint32_t kWriteText = 2;      // write the text
    static constexpr uint32_t kUseFirstStream = 4;  // standard stream 0, not 1
    static constexpr uint32_t kWithLocation = 8;   // Report prefixes file and line

    // kind 0-15 (only the low four bits count). Kinds 0, 1, 2 and 6 are
    // errors with a box, 3 warnings, 4 debug and 5 info texts without a
    // location, 7 info texts with one; 8 and above carry no level of their
    // own. file is not copied and may be null.
    cXKDebugMessage(int32_t kind, const char* file, int32_t line);
    cXKDebugMessage(const cXKDebugMessage&) = delete;
    cXKDebugMessage& operator=(const cXKDebugMessage&) = delete;

    // Formats into a 1024-byte buffer (cut to 1023 characters) and reports
    // the text; a null format returns 0.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // kXKAssertContinue, kXKAssertAbort or kXKAssertIgnore. Ignore silences
    // this record for good: a static record per assert site stays quiet.
    virtual int Report(const char* text);
    // Always 0. Written whatever the debug level; level -1 takes the kind's.
    virtual int Log(const char* channel, int32_t level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    int32_t GetKind() const { return static_cast<int32_t>((GetFlags() >> 4) & 0xF); }
    uint32_t GetFlags() const { return mFlags.load(std::memory_order_relaxed); }
    const char* GetFile() const { return mFile; }
    int32_t GetLine() const { return mLine; }

private:
    const char* mFile;
    int32_t mLine;
    // One record may stand for an assert site that several threads reach.
    std::atomic<uint32_t> mFlags;
};

// The log level a kind maps to when a message carries none: 2 for kinds 0,
// 1, 2 and 6, 3 for 3, 6 for 4, 5 for 5 and 7, -1 for 8 to 15.
int32_t XKDebugKindLevel(int32_t kind);

// The process-wide debug level: 0 no report, 1 write only, 2 write and box.
// Report refreshes it from the framework while one exists, else from the
// environment variable JBFRAMEWORK_DEBUG_LEVEL. Starts at 0.
int32_t XKGetDebugLevel();
void XKSetDebugLevel(int32_t level);

// Writes one text: "file (line): text" when file is given (cut to 1023
// characters), else the text. To the stream's WriteCString when a stream is
// given and it succeeds; otherwise to the debugger output and the debug
// output file.
void WriteDebugText(cXKOStream* stream, const char* text, const char* file, int32_t line);

// Hands the message to the log system when it is registered and running,
// and then clears write. Level -1 becomes the kind's level. args null: the
// format is taken literally. The list is not consumed (a copy is passed on).
void RouteToLogSystem(int32_t level, int32_t kind, const char* channel, const char* format,
                      va_list* args, const char* file, int32_t line, bool& write);

// The assert box: kXKAssertAbort, kXKAssertContinue (Retry) or
// kXKAssertIgnore; any other answer counts as Abort. owner is a window or 0.
int ShowAssertBox(JBWord owner, const char* text, const char* file, int32_t line);

// The framework's assert box: serialised by the process-wide assert lock,
// announced through the window-message server, owned by the framework's
// main window when the calling thread made it.
int ShowAssertBoxLocked(cIJBFrameWork* framework, const char* text, const char* file, int32_t line);

// How the assert box learns whether a window is alive and was made by the
// calling thread; the window system installs it. Without one, asserts show
// boxes without an owner.
using XKWindowOfThisThread = bool (*)(JBWord window);
void XKSetWindowOfThisThreadCheck(XKWindowOfThisThread check);

// An assert: on failure, the site's own record reports the text (a string
// literal; a line end is added); Abort stops in the debugger.
#define XK_ASSERT_MSG(condition, text)                                           \
    do {                                                                         \
        if (!(condition)) {                                                      \
            static cXKDebugMessage xkAssertSite_(0, __FILE__, __LINE__);         \
            if (xkAssertSite_.Report(text "\n") == kXKAssertAbort)               \
                XKDebugBreak();                                                  \
        }                                                                        \
    } while (0)
#define XK_ASSERT(condition) XK_ASSERT_MSG(condition, #condition)

// A diagnostic line of a channel at a level (kind 8: no level of its own).
#define XK_DEBUG_LOG(channel, level, ...) cXKDebugMessage(8, __FILE__, __LINE__).Log(channel, level, __VA_ARGS__)

// Stops in the debugger (or ends the program through the crash handling).
void XKDebugBreak();
