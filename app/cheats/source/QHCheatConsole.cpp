// The cheat console: its service life, its output stream, its four cheats,
// the command history with its file, running a typed line, history browsing
// and name completion.

#include <atomic>
#include <cstring>

#include "app/cheats/source/QHCheatConsoleImpl.h"
#include "framework/io/h/QHTextFiles.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatFile.h"

namespace {

std::atomic<QHConsoleControlFactory> gControlFactory{nullptr};

cJBRefPtr<cIQHConsoleTextControl> MakeControl(eQHConsoleControl which) {
    QHConsoleControlFactory factory = gControlFactory.load(std::memory_order_relaxed);
    return cJBRefPtr<cIQHConsoleTextControl>::Adopt(factory ? factory(which) : nullptr);
}

std::string TextOf(cIQHConsoleTextControl& control) {
    cXKString text;
    control.GetText(text);
    return std::string(text.CStr(), text.Length());
}

bool BeginsWithHelp(const std::string& line) {
    static constexpr char kHelp[] = "help";
    if (line.size() < 4)
        return false;
    for (size_t i = 0; i < 4; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kHelp[i])
            return false;
    }
    return true;
}

// ---- The console's own cheats: each calls the console it belongs to.

class cQHConsoleCheat : public cQHUICheatCommand {
public:
    cQHConsoleCheat(cIQHCheatConsole* console, const char* name, const char* help)
        : cQHUICheatCommand(name, help), mConsole(console) {}

protected:
    cIQHCheatConsole* mConsole;  // not owned: the console unregisters its cheats
};

class cQHClearCheat final : public cQHConsoleCheat {
public:
    explicit cQHClearCheat(cIQHCheatConsole* console)
        : cQHConsoleCheat(console, "clear", "*Clears the text in the cheat window.") {}
    void Execute(cJBArgumentList&) override { mConsole->ClearOutput(); }
};

class cQHHideCheat final : public cQHConsoleCheat {
public:
    explicit cQHHideCheat(cIQHCheatConsole* console)
        : cQHConsoleCheat(console, "hide", "*Hides the cheat window.") {}
    void Execute(cJBArgumentList&) override { mConsole->SetVisible(false); }
};

class cQHExpandCheat final : public cQHConsoleCheat {
public:
    explicit cQHExpandCheat(cIQHCheatConsole* console)
        : cQHConsoleCheat(console, "expand", "Expands or contracts the output portion of the cheat console.") {}
    void Execute(cJBArgumentList&) override { mConsole->ToggleExpanded(); }
};

class cQHHistoryCheat final : public cQHConsoleCheat {
public:
    explicit cQHHistoryCheat(cIQHCheatConsole* console)
        : cQHConsoleCheat(console, "history",
                          "*Lists history, -file:<filename> loads/saves command history, or -max:<int> sets max "
                          "history, or -unix|-dos sets history style, or ") {}
    // Switch values are the words after the switch: "-file h.txt". Known
    // switches take effect before an unknown one fails the line.
    void Execute(cJBArgumentList& args) override {
        args.GetDefaultArgumentsExactly(0);
        if (args.GetSwitchCount() == 0) {
            mConsole->ListHistory();
            return;
        }
        if (const char* const* max = args.GetSwitchArgumentsExactly("max", 1))
            mConsole->SetHistoryMax(static_cast<int32_t>(GetParser()->EvaluateUint(max[0])));
        if (args.HasSwitch("unix"))
            mConsole->SetHistoryUnixStyle(true);
        else if (args.HasSwitch("dos"))
            mConsole->SetHistoryUnixStyle(false);
        if (const char* const* file = args.GetSwitchArgumentsExactly("file", 1))
            mConsole->SetHistoryFile(file[0]);
        args.CheckAllSwitchesUsed();
    }
};

cIJBUnknown* CreateConsoleObject() { return static_cast<cIQHCheatConsole*>(new cQHCheatConsole); }

}  // namespace

// ---------------------------------------------------------------- life

cQHCheatConsole::cQHCheatConsole() : cJBSystemService(kQHSID_CheatConsole, 0) {}

cQHCheatConsole::~cQHCheatConsole() { SaveHistory(); }

bool cQHCheatConsole::QueryInterface(uint32_t iid, void** out) {
    if (JBAnswerInterface(static_cast<cIQHCheatConsole*>(this), iid, out, {kJBIID_cIQHCheatConsole}))
        return true;
    if (JBAnswerInterface(static_cast<cXKOStream*>(this), iid, out, {kJBIID_cXKOStream}))
        return true;
    return cJBSystemService::QueryInterface(iid, out);
}

uint32_t cQHCheatConsole::AddRef() { return cJBSystemService::AddRef(); }
uint32_t cQHCheatConsole::Release() { return cJBSystemService::Release(); }

bool cQHCheatConsole::Init() {
    if (mInitialised)
        return true;
    {
        ScopedLock hold(mOutputLock);
        mInitialised = true;
    }
    mSubscribed = MessageIdsSubscribe(mMessageIds, this);
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->AddTickService(this);

    cIQHCheatConsole* self = this;
    mCheats = {cJBRefPtr<cQHUICheatCommand>(new cQHClearCheat(self)),
               cJBRefPtr<cQHUICheatCommand>(new cQHHideCheat(self)),
               cJBRefPtr<cQHUICheatCommand>(new cQHExpandCheat(self)),
               cJBRefPtr<cQHUICheatCommand>(new cQHHistoryCheat(self))};
    {
        AcquireCheatSystem cheats;
        if (cheats)
            for (const auto& cheat : mCheats)
                cheats->AddCheat(cheat.Get());
    }

    mInput = MakeControl(eQHConsoleControl::kInputLine);
    cJBRefPtr<cIQHConsoleTextControl> output = MakeControl(eQHConsoleControl::kOutputPane);
    ScopedLock hold(mOutputLock);
    mOutput = output;
    return true;
}

bool cQHCheatConsole::Shutdown() {
    if (!mInitialised)
        return true;
    {
        AcquireCheatSystem cheats;
        if (cheats)
            for (const auto& cheat : mCheats)
                cheats->RemoveCheatObject(cheat.Get());
    }
    mCheats.clear();
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->RemoveTickService(this);
    mInput.Reset();
    cJBRefPtr<cIQHConsoleTextControl> output;
    {
        ScopedLock hold(mOutputLock);
        mInitialised = false;
        output.Swap(mOutput);
        mPendingOutput.clear();
    }
    output.Reset();
    mCandidates.clear();
    mCandidateIndex = 0;
    // The message server holds a reference on its subscribers: leaving it
    // subscribed would keep the console alive past its framework.
    if (mSubscribed)
        MessageIdsUnsubscribe(mMessageIds, this);
    mSubscribed = false;
    return true;
}

// The frame window is the window library's: until it builds one, showing,
// hiding and the layout have nothing to act on, and the output stays
// pending until it is flushed.
bool cQHCheatConsole::OnTick(uint32_t) { return true; }
bool cQHCheatConsole::OnIdle(int32_t) { return true; }

bool cQHCheatConsole::DoMessage(cIJBMessage* message) {
    return message && message->GetType() == kQHMsgUIReady;
}

// ---------------------------------------------------------------- interface

void cQHCheatConsole::SetVisible(bool show) {
    if (show)
        mShowRequested = true;
    else
        mHideRequested = true;
}

void cQHCheatConsole::ToggleExpanded() {
    if (!GetWindow())
        return;
    mExpanded = !mExpanded;
}

bool cQHCheatConsole::IsVisible() { return false; }
cIJBWin* cQHCheatConsole::GetWindow() { return nullptr; }

void cQHCheatConsole::ClearOutput() {
    ScopedLock hold(mOutputLock);
    if (mOutput)
        mOutput->SetText("");
}

void cQHCheatConsole::ListHistory() {}

void cQHCheatConsole::SetHistoryMax(int32_t count) { mHistoryMax = count; }

void cQHCheatConsole::SetHistoryUnixStyle(bool keepDuplicates) { mKeepDuplicates = keepDuplicates; }

void cQHCheatConsole::SetHistoryFile(const char* path) {
    mHistoryFile = path ? path : "";
    if (mHistoryFile.empty())
        return;
    cJBRefPtr<cXKTextFile> file(new cXKTextFile(mHistoryFile.c_str()));
    if (!file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return;
    cXKString line;
    // Every line counts, empty ones and repeats included.
    while (file->ReadLine(line)) {
        AddHistoryLine(std::string(line.CStr(), line.Length()));
        mHistoryCursor = mHistory.size();
    }
    file->Close();
}

void cQHCheatConsole::FlushOutput() {
    ScopedLock hold(mOutputLock);
    if (!mOutput)
        return;
    if (!mPendingOutput.empty()) {
        mOutput->AppendText(mPendingOutput.c_str());
        mPendingOutput.clear();
    }
    if (mOutput->GetLineCount() > kQHConsoleMaxLines)
        mOutput->DeleteLeadingLines(kQHConsoleCutLines);
}

// ---------------------------------------------------------------- output stream

bool cQHCheatConsole::Flush() { return true; }

// Any thread may write (log records); only the main thread's flush moves the
// text into the pane. Text that cannot be kept is dropped, but the write
// still succeeds: a failing write would switch the console's log reporter
// off for good.
bool cQHCheatConsole::WriteCString(const char* text) {
    if (!text)
        return true;
    ScopedLock hold(mOutputLock);
    if (mInitialised && mOutput)
        mPendingOutput += text;
    return true;
}

// ---------------------------------------------------------------- history

void cQHCheatConsole::AddHistoryLine(const std::string& line) {
    if (!mHistory.empty() && static_cast<int64_t>(mHistory.size()) >= mHistoryMax)
        mHistory.pop_front();
    mHistory.push_back(line);
}

// A replacement is written beside the file and renamed over it, so that an
// interrupted save keeps the old history.
void cQHCheatConsole::SaveHistory() {
    if (mHistoryFile.empty())
        return;
    QHReplaceTextFile(
        mHistoryFile.c_str(),
        [](cXKTextFile& file, void* context) {
            bool written = true;
            for (const std::string& line : *static_cast<const std::deque<std::string>*>(context))
                written = written && file.WriteLine(line.data(), static_cast<uint32_t>(line.size()));
            return written;
        },
        &mHistory);
}

// ---------------------------------------------------------------- input

void cQHCheatConsole::ShowInInput(const std::string& text, bool select) {
    mInput->SetText(text.c_str());
    const auto end = static_cast<uint32_t>(text.size());
    mInput->SetCaret(end);
    if (select)
        mInput->SetSelection(end, end);
}

void cQHCheatConsole::EndBrowsing() {
    mBrowsing = false;
    mHistoryCursor = mHistory.size();
}

void cQHCheatConsole::OnInputLineKey(uint32_t virtualKey) {
    if (!mInput)
        return;
    if (virtualKey == kQHKeyReturn)
        RunInputLine();
    else if (virtualKey == kQHKeyUp)
        BrowseHistory(true);
    else if (virtualKey == kQHKeyDown)
        BrowseHistory(false);
}

void cQHCheatConsole::OnTabKey(bool reverse) {
    if (mInput)
        Complete(reverse);
    EndBrowsing();
}

void cQHCheatConsole::OnOtherKeyDown() {
    mCandidates.clear();
    mCandidateIndex = 0;
}

void cQHCheatConsole::OnCharacter(uint32_t character) {
    EndBrowsing();
    if (character == kQHCharEscape)
        SetVisible(false);
    else if (character == kQHCharBackquote)
        ToggleExpanded();
}

void cQHCheatConsole::OnInputChanged() { EndBrowsing(); }

void cQHCheatConsole::RunInputLine() {
    const std::string line = TextOf(*mInput);
    WriteCString((">" + line + "\n").c_str());

    const bool wasExpanded = mExpanded;
    bool ran = false;
    {
        AcquireCheatSystem cheats;
        if (cheats)
            ran = cheats->ExecuteCheat(line.c_str());
    }
    // Saved before the new line joins: the file lags one line behind.
    SaveHistory();

    // A failure or a help listing needs the output pane.
    if (!mExpanded && (!ran || BeginsWithHelp(line)))
        ToggleExpanded();

    if (!line.empty()) {
        if (mKeepDuplicates || mHistory.empty() || mHistory.back() != line)
            AddHistoryLine(line);
        mHistoryCursor = mHistory.size();
    }

    // A line that worked in the one-line console closes it.
    if (!mExpanded && !wasExpanded)
        SetVisible(false);

    mInput->SetText("");
    mInput->SetCaret(0);
    mInput->TakeFocus();
}

void cQHCheatConsole::BrowseHistory(bool up) {
    if (up) {
        if (mHistoryCursor == 0)
            return;
        --mHistoryCursor;
        ShowInInput(mHistory[mHistoryCursor], true);
        mBrowsing = true;
        return;
    }
    if (mHistoryCursor + 1 < mHistory.size()) {
        ++mHistoryCursor;
        ShowInInput(mHistory[mHistoryCursor], false);
        mBrowsing = true;
    } else if (mHistoryCursor + 1 == mHistory.size()) {
        mHistoryCursor = mHistory.size();
        mInput->SetText("");
        mInput->SetCaret(0);
        mBrowsing = false;
    }
}

// Repeated Tabs cycle through the names that matched the text typed before
// the first one; any other key starts over.
void cQHCheatConsole::Complete(bool reverse) {
    if (mCandidates.empty()) {
        AcquireCheatSystem cheats;
        QHCheatNameList names;
        if (cheats && cheats->GetCheatNames(TextOf(*mInput).c_str(), &names)) {
            mCandidates.assign(names.begin(), names.end());
            mCandidateIndex = reverse && !mCandidates.empty() ? mCandidates.size() - 1 : 0;
        }
    }
    if (mCandidates.empty())
        return;
    ShowInInput(mCandidates[mCandidateIndex], false);
    if (reverse)
        mCandidateIndex = mCandidateIndex == 0 ? mCandidates.size() - 1 : mCandidateIndex - 1;
    else
        mCandidateIndex = (mCandidateIndex + 1) % mCandidates.size();
}

// ---------------------------------------------------------------- factories

void SetConsoleControlFactory(QHConsoleControlFactory factory) {
    gControlFactory.store(factory, std::memory_order_relaxed);
}

cIJBUnknown* QHCreateCheatConsole() {
    cIJBUnknown* console = CreateConsoleObject();
    console->AddRef();
    return console;
}

void JBRegisterCheatConsoleClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_cQHCheatConsole, &CreateConsoleObject);
}
