#include "app/shell/h/QHApplication.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/cheats/h/QHCommonCheats.h"
#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHFrameWork.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHInstallRecords.h"
#include "app/shell/h/QHStartupHooks.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/system/h/XKThread.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHPersistSystem.h"
#include "platform/h/PlatMessageQueue.h"
#include "platform/h/PlatThread.h"

namespace {

// Localized texts of the shell.
constexpr uint32_t kGroupAppTexts = 0x7FA7DC7C;
constexpr uint32_t kGroupFatalTexts = 0x7F2128D7;
constexpr uint32_t kTableFatalTexts = 153;
constexpr uint32_t kIndexCrashText = 8;

// The crash reporter's notices.
constexpr uint32_t kMsgCrashBegin = kMsgExceptionReportBegin;
constexpr uint32_t kMsgCrashWritten = kMsgExceptionReportEnd;
constexpr uint32_t kMsgCrashExtraData = kMsgExceptionReportExtraData;
constexpr uint32_t kMsgCrashStackWritten = kMsgExceptionReportExtraDataEnd;

// The state of the game-state controller while a lot is live.
constexpr uint32_t kGameStateLotLive = 0x0BEA28C2;

// Refusal texts used when the string tables cannot give theirs.
constexpr const char* kFallbackAlreadyRunning =
    "The Kyns 2 is already running.\n\nOnly one copy of the game can run at a time.";
constexpr const char* kFallbackDataMissing =
    "The game's data folder is missing or empty.\n\nPlease reinstall The Kyns 2.";
constexpr const char* kFallbackNewerExpansion =
    "A newer version of The Kyns 2 is installed (%s).\n\nPlease start the game from that version.";

const cIJBCommandLine* FrameWorkCommandLine() {
    cIJBFrameWork* framework = GetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

bool HasSwitch(const char* name) {
    const cIJBCommandLine* line = FrameWorkCommandLine();
    return line && line->HasSwitch(name);
}

bool FindSwitch(const char* name, cXKString& value) {
    const cIJBCommandLine* line = FrameWorkCommandLine();
    return line && line->FindSwitch(name, value, true);
}

// A refusal text from the string tables, else the built-in one.
cXKString RefusalText(uint32_t table, uint32_t index, const char* fallback) {
    cXKLocalizedString localized(table, index, kGroupAppTexts);
    if (localized.IsLoaded() && localized.Length() != 0)
        return cXKString(localized.CStr());
    return cXKString(fallback);
}

cXKPropertyHolderBase* FetchProperties(cJBRefPtr<cIJBUnknown>& keep) {
    cIJBFrameWork* framework = GetFrameWork();
    void* found = nullptr;
    if (!framework || !framework->FindService(kQHServiceID_Properties, kJBIID_cXKPropertyHolderBase, &found) ||
        !found)
        return nullptr;
    auto* properties = static_cast<cXKPropertyHolderBase*>(found);
    keep = cJBRefPtr<cIJBUnknown>::Adopt(properties);
    return properties;
}

cJBRefPtr<cIJBMessage> NewMessage(uint32_t type) {
    cJBRefPtr<cIJBMessage> message;
    if (JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, message.ReceiveInto()))
        message->SetType(type);
    return message;
}

}  // namespace

// ---------------------------------------------------------------- life

cQHApplication::cQHApplication(uint32_t classId, const char* name, const cIJBCommandLine& commandLine,
                               cQHGameDirectories* directories)
    : cJBApplication(classId, name),
      mMessageIds{kQHMsgUnlockNeighborhoodFiles, kQHMsgPersistInitialised, kQHMsgSuspendGameServices},
      mDirectories(directories ? directories : new cQHGameDirectories()) {
    // Crash reports are on unless switched off by an exact "off" or
    // "disabled": anything unclear keeps the safety net.
    bool install = true;
    cXKString value;
    if (commandLine.FindSwitch("ExceptionHandling", value, true)) {
        const char* text = value.CStr();
        if (std::strcmp(text, "off") == 0 || std::strcmp(text, "disabled") == 0)
            install = false;
    }
    mCrashReporter.Install(install);
    mCrashReporter.SetFileNames("Kyns2Exception", "Kyns2Exception");
    mCrashReporter.SetReturnHandled(true);

    if (commandLine.HasSwitch("quietCrash"))
        mOptionBits |= kOptionQuietCrash;
    if (commandLine.HasSwitch("noExceptionUpload"))
        mOptionBits |= kOptionNoExceptionUpload;

    mGameMutex = new cXKMutex(cXKString(kQHGameMutexName));
    cXKMutex toolMutex{cXKString(kQHToolMutexName)};
    // A user-data installation may run beside the game and its tools.
    if (!commandLine.HasSwitch("installUserData")) {
        // A lock that could not even be made counts as held elsewhere.
        mGameMutexLocked = mGameMutex->IsValid() && mGameMutex->TryLock();
        mGameAlreadyRunning = !mGameMutexLocked;
        const bool toolLocked = toolMutex.IsValid() && toolMutex.TryLock();
        mToolRunning = !toolLocked;
        if (toolLocked)
            toolMutex.Unlock();
    }
}

cQHApplication::~cQHApplication() {
    if (mGameMutex) {
        if (mGameMutexLocked)
            mGameMutex->Unlock();
        delete mGameMutex;
    }
    if (mMessageFilter)
        mMessageFilter->Release();
    for (cIJBFile* file : mKeptOpenFiles) {
        file->Close();
        file->Release();
    }
    delete mPropertyManager;
    if (mDirectories)
        mDirectories->Release();
}

bool cQHApplication::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBMessageTarget) {
        *out = static_cast<cIJBMessageTarget*>(this);
        AddRef();
        return true;
    }
    if (iid == kQHIID_cIQHPreTranslate) {
        *out = static_cast<cIQHPreTranslate*>(this);
        AddRef();
        return true;
    }
    if (cJBApplication::QueryInterface(iid, out))
        return true;
    return iid == kJBIID_cIQHDirectories && mDirectories && mDirectories->QueryInterface(iid, out);
}

uint32_t cQHApplication::AddRef() { return cJBApplication::AddRef(); }

uint32_t cQHApplication::Release() { return cJBApplication::Release(); }

void cQHApplication::PostStartDirectors() { LoadDebugLibraries(); }

void cQHApplication::KeepFileOpen(cIJBFile* file) {
    if (!file)
        return;
    file->AddRef();
    mKeptOpenFiles.push_back(file);
}

cQHGameDirectories* cQHApplication::GetDirectories() { return mDirectories; }

// ---------------------------------------------------------------- service

bool cQHApplication::CheckBaseDataFolder() {
    cXKString folder;
    if (!mDirectories || !mDirectories->GetDirectory(kDirData, &folder, 0, 0, kDataSetBase) || folder.Length() == 0)
        return false;
    cXKDirectory directory(folder, true, false, false);
    return directory.GetEntryCount() > 0;
}

bool cQHApplication::Init() {
    cXKString newerName;
    const bool newerInstalled = FindNewerExpansion(newerName);
    const bool dataMissing = !mGameAlreadyRunning && !mToolRunning && !newerInstalled && !CheckBaseDataFolder();

    // Each reason that holds replaces the text of the ones before it.
    bool refuse = false;
    cXKString text;
    if (mGameAlreadyRunning) {
        text = RefusalText(176, 2, kFallbackAlreadyRunning);
        refuse = true;
    }
    if (mToolRunning) {
        cXKLocalizedString localized(205, 1, kGroupAppTexts);
        if (localized.IsLoaded() && localized.Length() != 0)
            text = cXKString(localized.CStr());
        else
            GetAlreadyRunningMessage(text);
        refuse = true;
    }
    if (dataMissing) {
        text = RefusalText(205, 3, kFallbackDataMissing);
        refuse = true;
    }
    if (newerInstalled) {
        const cXKString format = RefusalText(181, 9, kFallbackNewerExpansion);
        // The format is ours or the string table's, never outside text, and
        // it takes exactly one string.
        char buffer[2048];
        const char* f = format.CStr();
        if (std::strstr(f, "%s") && !std::strchr(std::strstr(f, "%s") + 2, '%') &&
            std::strchr(f, '%') == std::strstr(f, "%s")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(buffer, sizeof buffer, f, newerName.CStr());
#pragma GCC diagnostic pop
            text = cXKString(buffer);
        } else {
            text = format;
        }
        refuse = true;
    }
    if (refuse) {
        ShowFatalErrorBox(text.CStr(), GetFatalText(eQHFatalText::kAppTitle));
        return false;
    }

    mSkipNextTick = true;
    RegisterSkinFileType();

    // The log system runs from here on: the program's version heads every
    // log that takes it (the debugger output passes nothing above INFO).
    if (cIJBLogSystem* log = GetLogSystem())
        QHLogGameVersion(*log, kJBLogDebug);

    cIJBFrameWork* framework = GetFrameWork();
    if (framework)
        framework->AddTickService(this);

    if (mMessageFilter) {
        mMessageFilter->Release();
        mMessageFilter = nullptr;
    }
    if (framework) {
        void* filter = nullptr;
        if (framework->FindService(kJBSID_OptionalDll, kQHIID_cIQHMessageFilter, &filter))
            mMessageFilter = static_cast<cIQHMessageFilter*>(filter);
    }

    // The first thing the game does is what the command line asks for.
    cJBRefPtr<cIJBMessage> request;
    cXKString loadValue;
    if (HasSwitch("installUserData")) {
        request = NewMessage(kQHMsgStartGame);
        if (request)
            request->SetData1(kQHStartInstallUserData);
    } else if (FindSwitch("load", loadValue)) {
        const bool lot = std::strchr(loadValue.CStr(), ';') != nullptr;
        request = NewMessage(lot ? kQHMsgLoadLot : kQHMsgLoadNeighborhood);
        if (request) {
            request->SetData1(0);
            if (lot)
                request->SetData2(static_cast<JBWord>(static_cast<intptr_t>(-1)));
            auto* text = new cXKString(loadValue);
            text->AddRef();
            request->SetString(text);
            text->Release();
        }
    } else {
        request = NewMessage(kQHMsgStartGame);
        if (request)
            request->SetData1(0);
    }
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (server && request) {
        // One tick delivers only what was queued when it began, so the start
        // request's consequences unfold over the following ticks.
        server->SetDrainPosted(false);
        server->Post(request.Get(), false);
    }

    cXKString sysMem;
    if (FindSwitch("sysMem", sysMem)) {
        // A negative figure is no memory size: it changes nothing, like 0.
        const int megabytes = std::atoi(sysMem.CStr());
        if (megabytes > 0)
            SetPhysicalMemoryOverride(static_cast<uint32_t>(megabytes), static_cast<uint32_t>(megabytes));
    }
    // The graphics configuration manager that takes the global properties
    // as its auxiliary set arrives with the graphics configuration; until
    // then there is nobody to hand them to.
    return true;
}

bool cQHApplication::Shutdown() {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    if (server) {
        if (cJBRefPtr<cIJBMessage> message = NewMessage(kQHMsgAppShuttingDown))
            server->Send(message.Get());
    }

    if (mMessageFilter) {
        mMessageFilter->Release();
        mMessageFilter = nullptr;
    }
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->RemoveTickService(this);
    MessageIdsUnsubscribe(mMessageIds, static_cast<cIJBMessageTarget*>(this), server.Get());

    if (mPropertyManager) {
        mPropertyManager->SaveProperties();
        delete mPropertyManager;
        mPropertyManager = nullptr;
    }

    // A run under the in-house test tool tells the tool's service (when one
    // of its libraries registered it) and its uploader that the game ended.
    if (HasSwitch(kTestToolSwitch)) {
        void* found = nullptr;
        if (cIJBFrameWork* framework = GetFrameWork();
            framework && framework->FindService(kQHSID_TestTool, kQHIID_cIQHTestTool, &found) && found) {
            auto* tool = static_cast<cIQHTestTool*>(found);
            tool->OnApplicationShutdown();
            tool->Release();
        }
        RunCrashUploader(false, true, true);
    }
    return true;
}

bool cQHApplication::OnTick(uint32_t) {
    if (mSkipNextTick) {
        mSkipNextTick = false;
    } else {
        cJBRefPtr<cIJBUnknown> keep;
        if (cXKPropertyHolderBase* properties = FetchProperties(keep)) {
            if (Any* value = properties->GetProperty("onTickSleepTime")) {
                if (value->GetTypeId() == AnyUint32::kTypeId)
                    plat::SleepEx(static_cast<AnyUint32*>(value)->Get(), false);
            }
        }
        // The simulation, the toolbar's frame object and the render
        // service's frame step join here once those subsystems exist; the
        // game-state controller never reports a live lot before then.
        (void)kGameStateLotLive;
    }
    return true;
}

bool cQHApplication::OnIdle(int32_t) { return true; }

// ---------------------------------------------------------------- messages

bool cQHApplication::PreTranslateMessage(const plat::Message* message) {
    if (mMessageFilter && message)
        return mMessageFilter->FilterMessage(message);
    return false;
}

bool cQHApplication::DoMessage(cIJBMessage* message) { return OnMessage(message); }

bool cQHApplication::OnMessage(cIJBMessage* message) {
    cJBRefPtr<cIJBMessage> checked;
    if (!message || !message->QueryInterface(kJBIID_cIJBMessage, checked.ReceiveInto()))
        return false;
    switch (checked->GetType()) {
    case kQHMsgUnlockNeighborhoodFiles: {
        cJBRefPtr<cIJBString> text;
        if (checked->GetString(kJBIID_cIJBString, text.ReceiveInto()) && text)
            UnlockPackageFiles(text->CStr());
        return true;
    }
    case kQHMsgSuspendGameServices:
        mOptionBits |= kOptionShuttingDown;
        return true;
    case kMsgCrashBegin:
    case kMsgCrashStackWritten:
        return true;
    case kMsgCrashExtraData:
        WriteCrashExtraData();
        return true;
    case kMsgCrashWritten: {
        // Inside the fault handler: only what was prepared beforehand.
        const uint8_t bits = GetOptionBits();
        if (!(bits & kOptionQuietCrash))
            plat::CrashWriteStderr(mCrashBoxLine.Get());
        if (!(bits & kOptionNoExceptionUpload))
            mCrashUploader.RunAndWait();
        return true;
    }
    case kQHMsgPersistInitialised:
        // The texts live in the text and interface folders.
        if (cIQHPersistSystem* persist = GetPersistSystem())
            persist->MountContent(kQHMountTextsAndInterface);
        LoadLocalizedTexts();
        return true;
    default:
        return false;
    }
}

void cQHApplication::WriteCrashExtraData() {
    // Inside the fault handler: no allocation, no lock, no formatting by
    // the C library.
    mCrashReporter.WriteExtraData("Shutdown", (GetOptionBits() & kOptionShuttingDown) ? "1" : "0");
    mCrashReporter.WriteExtraData("HostName", mCrashHostName.Get());
    plat::ProcessMemoryCounters memory;
    if (plat::GetProcessMemoryCounters(memory) && memory.privateBytes != 0) {
        char text[32];
        char* end = text + sizeof text;
        *--end = '\0';
        *--end = 'K';
        uint64_t kilobytes = memory.privateBytes / 1024;
        do {
            *--end = static_cast<char>('0' + kilobytes % 10);
            kilobytes /= 10;
        } while (kilobytes != 0);
        mCrashReporter.WriteExtraData("MemoryUsage", end);
    }
    // The neighbourhood, lot and family lines follow once the game can hold
    // a current neighbourhood (their texts prepared as they change).
}

void cQHApplication::PrepareCrashReport() {
    cXKString logFolder;
    if (mDirectories && mDirectories->GetDirectory(kDirLogs, &logFolder, 0, 0, kDataSetsAll) &&
        logFolder.Length() > 0)
        mCrashReporter.SetReportDirectory(logFolder);
    if (mCrashReporter.RemoveListener(static_cast<cIJBMessageTarget*>(this)))
        mCrashReporter.RemoveListener(static_cast<cIJBMessageTarget*>(this));
    mCrashReporter.AddListener(static_cast<cIJBMessageTarget*>(this));

    cXKString host;
    GetComputerNameText(host, nullptr);
    mCrashHostName.Set(host.CStr());
    PrepareCrashBoxLine();

    // The uploader of the program folder, when there is one, told not to
    // write a log of its own.
    mCrashUploader.Clear();
    cXKString programFolder;
    if (mDirectories && mDirectories->GetDirectory(kDirProgram, &programFolder, 0, 0, kDataSetsAll) &&
        programFolder.Length() > 0) {
        const std::string path = std::string(programFolder.CStr()) + kQHCrashUploaderName;
        if (PathExists(cXKString(path.c_str()))) {
            const std::vector<std::string> args = QHCrashUploaderArgs(path, logFolder.CStr(), false, true, false);
            std::vector<const char*> argv;
            for (const std::string& arg : args)
                argv.push_back(arg.c_str());
            argv.push_back(nullptr);
            mCrashUploader.Set(path.c_str(), argv.data());
        }
    }
}

void cQHApplication::PrepareCrashBoxLine() {
    mCrashBoxLine.Set(FatalBoxLine(mCrashText.CStr(), GetFatalText(eQHFatalText::kAppTitle)).c_str());
}

void cQHApplication::LoadLocalizedTexts() {
    cXKLocalizedString crash(kTableFatalTexts, kIndexCrashText, kGroupFatalTexts);
    mCrashText = cXKString(crash.CStr());

    struct Localized {
        eQHFatalText which;
        uint32_t group;
        uint32_t table;
        uint32_t index;
    };
    static constexpr Localized kTexts[] = {
        {eQHFatalText::kAppTitle, kGroupAppTexts, 1, 5},
        {eQHFatalText::kDirect3DErrorFormat, kGroupFatalTexts, kTableFatalTexts, 9},
        {eQHFatalText::kDirect3DStartFailure, kGroupFatalTexts, kTableFatalTexts, 10},
        {eQHFatalText::kNoCompatibleAdapter, kGroupFatalTexts, kTableFatalTexts, 11},
        {eQHFatalText::kAdapterInternalError, kGroupFatalTexts, kTableFatalTexts, 13},
        {eQHFatalText::kRenderingError, kGroupFatalTexts, kTableFatalTexts, 14},
    };
    for (const Localized& entry : kTexts) {
        cXKLocalizedString text(entry.table, entry.index, entry.group);
        if (text.IsLoaded())
            SetFatalText(entry.which, text.CStr());
    }
    PrepareCrashBoxLine();
}

void cQHApplication::UnlockPackageFiles(const char* folder) {
    cJBRefPtr<cIJBUnknown> keep;
    if (cXKPropertyHolderBase* properties = FetchProperties(keep)) {
        if (Any* value = properties->GetProperty("noStupidIFFUnlocking")) {
            if (value->GetTypeId() == AnyBoolean::kTypeId && static_cast<AnyBoolean*>(value)->Get())
                return;
        }
    }
    // The persistence system holds the neighbourhood's package files open:
    // it lets go of every segment under each entry of the folder.
    cIQHResourceManager* manager = QHGetResourceManager();
    if (!manager || !folder)
        return;
    cXKString neighborhoods;
    GetUserDirectory(kDirNeighborhoods, &neighborhoods, 1, 0, static_cast<JBWord>(-1));
    MakeDirectoryPath(neighborhoods, '/');
    cXKString path(neighborhoods);
    path.AppendCStr(folder);
    path.AppendCStr("/");
    auto release = [manager](const cIJBString& entry) {
        cXKString lower(entry);
        lower.MakeLower();
        manager->RemoveSegmentsUnderPath(lower);
    };
    cXKDirectory listing(path, false, false, false);
    listing.Rescan();
    for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
        if (const sXKDirectoryEntry* entry = listing.GetEntry(i)) {
            cXKString full;
            cXKDirectory::GetEntryPath(*entry, full);
            release(full);
        }
    }
    cXKString managerPackage(neighborhoods);
    managerPackage.AppendCStr("NeighborhoodManager.package");
    release(managerPackage);
}
