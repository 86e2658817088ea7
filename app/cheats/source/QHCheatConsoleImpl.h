#pragma once
// The cheat console service: a system service, the console interface, an
// output text stream that any thread may write to, and a receiver of the
// user interface's ready message, in one object with one count. The window
// procedure that the window library installs on the frame calls the input
// operations below (Enter, Up, Down, Tab, characters).

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/cheats/h/QHCheatConsoleControls.h"
#include "commandparser/cheats/h/QHCheatConsole.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"

class cQHUICheatCommand;

// The user interface announces that it is ready: the console builds its
// window.
constexpr uint32_t kQHMsgUIReady = 0x8D504495;

constexpr int32_t kQHConsoleHistoryMax = 100;
// The output pane is cut by kQHConsoleCutLines once it holds more than
// kQHConsoleMaxLines lines.
constexpr uint32_t kQHConsoleMaxLines = 5000;
constexpr uint32_t kQHConsoleCutLines = 1000;

// Keys of the input operations.
constexpr uint32_t kQHKeyReturn = 0x0D;
constexpr uint32_t kQHKeyUp = 0x26;
constexpr uint32_t kQHKeyDown = 0x28;
constexpr uint32_t kQHCharEscape = 27;
constexpr uint32_t kQHCharBackquote = 96;

class cQHCheatConsole final : public cJBSystemService,
                              public cIQHCheatConsole,
                              public cXKTextOStream,
                              public cIJBMessageTarget {
public:
    cQHCheatConsole();

    using cJBSystemService::operator new;
    using cJBSystemService::operator delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;

    void SetVisible(bool show) override;
    void ToggleExpanded() override;
    bool IsVisible() override;
    cIJBWin* GetWindow() override;
    void ClearOutput() override;
    void ListHistory() override;
    void SetHistoryMax(int32_t count) override;
    void SetHistoryUnixStyle(bool keepDuplicates) override;
    void SetHistoryFile(const char* path) override;
    void FlushOutput() override;

    // The output stream: text is kept for the next flush while the console
    // runs and has an output pane, and dropped otherwise.
    bool Flush() override;
    bool WriteCString(const char* text) override;

    bool DoMessage(cIJBMessage* message) override;

    // ---- Input, as the window procedure delivers it.
    // A key pressed in the input line: Enter runs the line, Up and Down
    // browse the history.
    void OnInputLineKey(uint32_t virtualKey);
    // Tab completes cheat names (backwards with Shift).
    void OnTabKey(bool reverse);
    // Any other key starts a new completion.
    void OnOtherKeyDown();
    // A typed character: Escape hides the console, backquote toggles the
    // output pane; every character ends history browsing.
    void OnCharacter(uint32_t character);
    // The input line's text changed: browsing ends.
    void OnInputChanged();

    // Writes the history to the history file, replacing it whole.
    void SaveHistory();

    // ---- State, for the window procedure's layout and for tests.
    const std::deque<std::string>& GetHistory() const { return mHistory; }
    size_t GetHistoryCursor() const { return mHistoryCursor; }
    bool IsBrowsing() const { return mBrowsing; }
    bool IsExpanded() const { return mExpanded; }
    bool IsShowRequested() const { return mShowRequested; }
    bool IsHideRequested() const { return mHideRequested; }

private:
    ~cQHCheatConsole() override;

    void RunInputLine();
    void BrowseHistory(bool up);
    void Complete(bool reverse);
    void EndBrowsing();
    // Appends a line, dropping the oldest entry when the history is full.
    void AddHistoryLine(const std::string& line);
    void ShowInInput(const std::string& text, bool select);

    bool mInitialised = false;
    bool mShowRequested = false;
    bool mHideRequested = false;
    bool mExpanded = true;
    cJBRefPtr<cIQHConsoleTextControl> mInput;
    cJBRefPtr<cIQHConsoleTextControl> mOutput;  // written under mOutputLock

    std::vector<std::string> mCandidates;
    size_t mCandidateIndex = 0;

    std::deque<std::string> mHistory;  // oldest first
    size_t mHistoryCursor = 0;
    bool mBrowsing = false;
    bool mKeepDuplicates = false;
    int32_t mHistoryMax = kQHConsoleHistoryMax;
    std::string mHistoryFile;

    std::string mPendingOutput;
    cXKCriticalSection mOutputLock;

    std::vector<cJBRefPtr<cQHUICheatCommand>> mCheats;
    JBMessageIdSet mMessageIds{kQHMsgUIReady};
    bool mSubscribed = false;
};
