#pragma once
// The game's one application object. It is at once the framework's
// application (the start-up hooks), a system service in the middle band
// whose Init may refuse the start and whose OnTick drives each frame, the
// owner of the crash reporter, the single-instance lock and the directory
// table, a receiver of framework messages, and the pre-translation hook of
// the message pump.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/XKExceptionReporter.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatCrash.h"

class cIJBCommandLine;
class cIJBFile;
class cQHGameDirectories;
class cQHPropertyManager;
class cXKMutex;
namespace plat {
struct Message;
}

constexpr uint32_t kQHCLSID_Application = 0x5AFDAAE5;
constexpr uint32_t kQHIID_cIQHPreTranslate = 0x9AF89AF3;
constexpr uint32_t kQHIID_cIQHMessageFilter = 0xFB3798E8;

// The application's messages.
constexpr uint32_t kQHMsgUnlockNeighborhoodFiles = 195;
constexpr uint32_t kQHMsgAppShuttingDown = 0x0B466AB3;
// Start requests handled by the game-state controller.
constexpr uint32_t kQHMsgStartGame = 0xEBF16AAC;
constexpr uint32_t kQHMsgLoadNeighborhood = 0xCBEA26D7;
constexpr uint32_t kQHMsgLoadLot = 0x2BEA2063;
// First data word of the start request of a user-data installation run.
constexpr uint32_t kQHStartInstallUserData = 0x8000;

// The names of the two single-instance locks: the game's, held for the whole
// run, and the sibling character tool's, only probed.
constexpr const char* kQHGameMutexName = "Global\\The Kyns 2";
constexpr const char* kQHToolMutexName = "Global\\The Kyns 2 Formwright";

// A test of every window message before the pump dispatches it; optional
// debug libraries register one as service kJBSID_OptionalDll.
class cIQHMessageFilter : public cIJBUnknown {
public:
    // True when the message is consumed.
    virtual bool FilterMessage(const plat::Message* message) = 0;

protected:
    ~cIQHMessageFilter() = default;
};

// The in-house test tool's service. Optional test libraries register it;
// nothing in this program does.
constexpr uint32_t kQHSID_TestTool = 0x8D127822;
constexpr uint32_t kQHIID_cIQHTestTool = 0xAD127830;
class cIQHTestTool : public cIJBUnknown {
public:
    // Told when the application shuts down in a run under the test tool.
    virtual void OnApplicationShutdown() = 0;

protected:
    ~cIQHTestTool() = default;
};

// The message pump's hook into the application.
class cIQHPreTranslate : public cIJBUnknown {
public:
    // True when the message is consumed; a null message marks an empty queue.
    virtual bool PreTranslateMessage(const plat::Message* message) = 0;
    // The application's directory table; no reference.
    virtual cQHGameDirectories* GetDirectories() = 0;

protected:
    ~cIQHPreTranslate() = default;
};

class cQHApplication final : public cJBApplication, public cIQHPreTranslate, public cIJBMessageTarget {
public:
    // Reads the crash and single-instance switches from commandLine. With
    // directories (one reference taken over) the application uses that table
    // in place of a new one.
    cQHApplication(uint32_t classId, const char* name, const cIJBCommandLine& commandLine,
                   cQHGameDirectories* directories = nullptr);
    cQHApplication(const cQHApplication&) = delete;
    cQHApplication& operator=(const cQHApplication&) = delete;

    // 0x452294AA the message receiver, 0x9AF89AF3 the pre-translation hook,
    // then the base's ids, last the directory table's (0xEBABD35C).
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBSystemService
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    // The start-up hooks (defined beside the start-up code).
    bool CreateFrameWorkServices() override;
    void StartDirectors() override;
    // The framework's hook after the directors: loads the optional debug
    // libraries.
    void PostStartDirectors() override;
    void LoadDebugLibraries();
    bool LoadLocalePackages() override;
    // The resource configuration file (defined beside its reader).
    bool LoadResourceConfig() override;

    // cIQHPreTranslate
    bool PreTranslateMessage(const plat::Message* message) override;
    cQHGameDirectories* GetDirectories() override;

    // cIJBMessageTarget
    bool DoMessage(cIJBMessage* message) override;
    bool OnMessage(cIJBMessage* message);

    // Option bits.
    static constexpr uint8_t kOptionQuietCrash = 0x01;
    static constexpr uint8_t kOptionNoExceptionUpload = 0x02;
    static constexpr uint8_t kOptionShuttingDown = 0x04;

    uint8_t GetOptionBits() const { return mOptionBits.load(std::memory_order_relaxed); }
    bool IsGameAlreadyRunning() const { return mGameAlreadyRunning; }
    bool IsToolRunning() const { return mToolRunning; }
    bool HoldsGameMutex() const { return mGameMutex != nullptr && mGameMutexLocked; }
    cXKExceptionReporter& GetCrashReporter() { return mCrashReporter; }
    const cXKString& GetCrashText() const { return mCrashText; }
    cQHPropertyManager* GetPropertyManager() { return mPropertyManager; }
    const JBMessageIdSet& GetMessageIds() const { return mMessageIds; }
    // Makes the application the crash reporter's listener, with the reports
    // in the log folder, and prepares everything the crash notices need:
    // they come inside the fault handler, which may neither allocate nor
    // take a lock, so the host name, the crash box line and the uploader's
    // command are made here (and the box line again when its texts change).
    void PrepareCrashReport();
    // The line the crash notice writes to standard error unless quiet.
    const char* GetCrashBoxLine() const { return mCrashBoxLine.Get(); }
    // Keeps an open file until the application goes (takes a reference).
    void KeepFileOpen(cIJBFile* file);
    std::size_t GetKeptOpenFileCount() const { return mKeptOpenFiles.size(); }

    // The switch of the in-house test tool.
    static constexpr const char* kTestToolSwitch = "autoTest";

protected:
    ~cQHApplication() override;

private:
    void UnlockPackageFiles(const char* folder);
    void WriteCrashExtraData();
    void PrepareCrashBoxLine();
    void LoadLocalizedTexts();
    bool CheckBaseDataFolder();

    // Created by LoadLocalePackages; saved and destroyed by Shutdown.
    cQHPropertyManager* mPropertyManager = nullptr;
    JBMessageIdSet mMessageIds;
    bool mSkipNextTick = true;
    bool mGameAlreadyRunning = false;
    bool mToolRunning = false;
    bool mGameMutexLocked = false;
    cXKMutex* mGameMutex = nullptr;
    std::vector<cIJBFile*> mKeptOpenFiles;
    cIQHMessageFilter* mMessageFilter = nullptr;
    cXKExceptionReporter mCrashReporter;
    cXKString mCrashText;
    // Read by the crash notices on whatever thread faulted.
    std::atomic<uint8_t> mOptionBits{0};
    plat::CrashText mCrashHostName;
    plat::CrashText mCrashBoxLine;
    plat::CrashCommand mCrashUploader;
    cQHGameDirectories* mDirectories = nullptr;
};

// Runs the crash-report uploader of the program folder, when there is one,
// and waits for it; 0 when there is none.
int32_t RunCrashUploader(bool noUpload, bool noLog, bool testTool);

// The six fatal texts: built-in English until the string tables are read.
enum class eQHFatalText : int {
    kAppTitle = 0,
    kDirect3DErrorFormat,
    kDirect3DStartFailure,
    kNoCompatibleAdapter,
    kAdapterInternalError,
    kRenderingError,
};
constexpr int kQHFatalTextCount = 6;
const char* GetFatalText(eQHFatalText which);
// An empty text leaves the current one in place.
void SetFatalText(eQHFatalText which, const char* text);

// The fatal and refusal box of the shell: zero-width spaces are dropped from
// both texts; the headless answer is returned.
int32_t ShowFatalErrorBox(const char* text, const char* caption);
// What the headless box shows for a fatal box: "caption: text" and a line
// end, without zero-width spaces.
std::string FatalBoxLine(const char* text, const char* caption);
