// The application's start-up hooks: the framework calls them, in this
// order, before any service starts: CreateFrameWorkServices,
// StartDirectors, PostStartDirectors (LoadDebugLibraries) and, in start
// state 1, LoadLocalePackages.

#include "app/shell/h/QHStartupHooks.h"

#include <cctype>

#include "app/cheats/h/QHCommonCheats.h"
#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHGameDirectories.h"
#include "app/shell/h/QHInstallRecords.h"
#include "app/shell/h/QHLibraryList.h"
#include "app/shell/h/QHProgramDirectors.h"
#include "app/shell/h/QHResourceConfig.h"
#include "app/shell/h/QHSimulatorComponents.h"
#include "persist/game/h/QHResourceConfigCalls.h"
#include "app/shell/h/QHServiceRegistry.h"
#include "app/shell/h/QHStandIns.h"
#include "app/shell/h/QHSwitches.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCallbackThread.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatFile.h"
#include "platform/h/PlatProcess.h"
#include "platform/h/PlatRegistry.h"

namespace {

// The installer's language codes 1 to 24 as framework language ids.
constexpr int32_t kInstallerLanguages[24] = {1,  3,  4,  5,  6,  9,  11, 7,  8,  35, 26, -1,
                                             -1, 15, 20, 13, 17, 18, 2,  16, 19, 10, 14, 28};

// The two optional debug libraries that must carry the program's own
// version, and the six optional libraries looked for without an ini file.
constexpr const char* kVersionedLibraries[] = {"K2GDebugConsole.so", "K2GTestHooks.so"};
constexpr const char* kDefaultLibraries[] = {
    "K2GDebugConsole.so", "K2GTestHooks.so",   "K2GProfiler.so",
    "K2GMemoryTracker.so", "K2GScriptDebugger.so", "K2GAutoTest.so",
};

// The input-method services.
constexpr uint32_t kInputMethodClassIDs[] = {0x2AC4516B, 0x2AC4516D};

// The list of text folders ("Text/" under every resource folder) and the
// locale packages each may hold.
constexpr uint32_t kTextFolders = 0xCC9F6E91;
constexpr const char* kLocalePackageNames[] = {"eBDK", "uitext"};

cIJBFrameWork* FrameWork() { return GetFrameWork(); }

cIJBCommandLine* CommandLine() {
    cIJBFrameWork* framework = FrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

cIJBCOM* COM() {
    cIJBFrameWork* framework = FrameWork();
    cIJBCOM* com = framework ? framework->GetCOMObject() : nullptr;
    return com ? com : GetCOM();
}

// Registers a service the caller holds one reference to, and drops that
// reference: the framework's table keeps its own. Results are not checked.
void RegisterAdopted(cJBApplication& app, cIJBSystemService* service) {
    cJBRefPtr<cIJBSystemService> held = cJBRefPtr<cIJBSystemService>::Adopt(service);
    if (held)
        app.RegisterService(held.Get());
}

// A class factory's object (count 0) as a service with one reference.
cIJBSystemService* AsService(cIJBUnknown* object) {
    if (!object)
        return nullptr;
    cIJBSystemService* service = nullptr;
    if (!object->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service))) {
        object->AddRef();
        object->Release();
        return nullptr;
    }
    return service;
}

// The log system with its debugger reporter: everything of "NoGroup" up to
// ALWAYS reaches the debugger output from the first record on.
cIJBSystemService* NewLogSystem() {
    cIJBSystemService* service = nullptr;
    if (!CreateLogSystem(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)) || !service)
        return nullptr;
    cJBRefPtr<cIJBLogSystem> log;
    if (service->QueryInterface(kJBIID_cIJBLogSystem, log.ReceiveInto()) && log) {
        cJBRefPtr<cXKOStream> stream(new cXKDebugOStream);
        cJBRefPtr<cXKLogReporter> reporter(new cXKLogStreamReporter("AppDebugger", stream.Get()));
        log->AddReporter("AppDebugger", reporter.Get());
        log->SetReporterLevel("AppDebugger", kJBLogNoGroup, kJBLogAlways);
    }
    return service;
}

void RegisterClassAsService(cIJBCOM* com, uint32_t classId) {
    if (!com)
        return;
    cJBRefPtr<cIJBSystemService> service;
    if (!com->GetClassObject(classId, kJBIID_cIJBSystemService, service.ReceiveInto()) || !service)
        return;
    if (cIJBFrameWork* framework = FrameWork())
        framework->RegisterService(service.Get());
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool GetFolder(cQHGameDirectories* directories, uint32_t id, cXKString& out) {
    return directories && directories->GetDirectory(id, &out, 0, 0, kDataSetsAll) && out.Length() > 0;
}

}  // namespace

// ---------------------------------------------------------------- helpers

int32_t QHLanguageFromInstallerCode(uint32_t code) {
    if (code < 1 || code > 24)
        return -1;
    return kInstallerLanguages[code - 1];
}

bool QHReadProductRegistryDword(const char* name, const char* suffix, uint32_t& out) {
    // What the registry settings service reads; it is asked directly while
    // that service is not part of the program.
    std::string executable;
    if (!FindNewestInstalledProgram(executable))
        return false;
    std::string productKey;
    if (!ReadAppPathsKey(executable.c_str(), &productKey, nullptr, nullptr, nullptr) || productKey.empty())
        return false;
    productKey += suffix ? suffix : "";
    return plat::RegistryReadDword(plat::RegistryRoot::LocalMachine, productKey, name ? name : "", out);
}

int32_t QHSelectLanguage(const cIJBCommandLine* commandLine, cIJBLocaleService* locale) {
    int32_t language = 1;
    bool named = false;
    cXKString name;
    if (commandLine && locale && commandLine->FindSwitch("l", name, true)) {
        uint32_t id = 0;
        if (locale->FindLanguageByName(name, id)) {
            language = static_cast<int32_t>(id);
            named = true;
        }
    }
    uint32_t code = 0;
    if (!named && QHReadProductRegistryDword("Language", "\\1.0", code))
        language = QHLanguageFromInstallerCode(code);
    if (locale)
        locale->SetLanguage(static_cast<uint32_t>(language));
    return language;
}

bool QHAppendBenchmarkSwitch(cIJBCommandLine& commandLine) {
    if (!commandLine.HasSwitch("benchLengthMS") && !commandLine.HasSwitch("benchLengthSimTicks"))
        return false;
    return commandLine.InsertArg("-perfTrackExecution", commandLine.GetArgCount());
}

bool QHInputMethodsWanted(const cIJBCommandLine* commandLine) {
    cXKString value;
    if (!commandLine || !commandLine->FindSwitch("IME", value, true))
        return true;
    const std::string lower = Lower(value.CStr());
    return lower != "off" && lower != "disabled";
}

std::vector<std::string> QHCrashUploaderArgs(const std::string& programPath, const std::string& logFolder,
                                             bool noUpload, bool noLog, bool testTool) {
    std::string program = programPath;
    for (char& c : program)
        if (c == '/')
            c = '\\';
    // Each argument is its own vector entry: the log folder needs no quotes
    // to survive blanks.
    std::vector<std::string> args{program, "-logDir:" + logFolder};
    if (noUpload)
        args.push_back("-noUpload");
    if (noLog)
        args.push_back("-noLog");
    if (testTool)
        args.push_back(kQHCrashUploaderTestToolFlag);
    return args;
}

int32_t RunCrashUploader(bool noUpload, bool noLog, bool testTool) {
    cXKString programFolder;
    cXKString logFolder;
    GetUserDirectory(kDirProgram, &programFolder, 0, 0, kDataSetsAll);
    GetUserDirectory(kDirLogs, &logFolder, 0, 0, kDataSetsAll);
    std::string path = programFolder.CStr();
    if (path.empty())
        return 0;
    path += kQHCrashUploaderName;
    if (!PathExists(cXKString(path.c_str())))
        return 0;
    const std::vector<std::string> args = QHCrashUploaderArgs(path, logFolder.CStr(), noUpload, noLog, testTool);
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return plat::RunAndWait(args.front().c_str(), argv.data());
}

// ---------------------------------------------------------------- hooks

bool cQHApplication::CreateFrameWorkServices() {
    RegisterAdopted(*this, JBCreateAllocatorService());
    RegisterAdopted(*this, NewLogSystem());
    RegisterAdopted(*this, QHCreatePropertiesService());
    RegisterAdopted(*this, QHCreateDialupService());
    RegisterAdopted(*this, QHCreateSSLManager());
    {
        cJBRefPtr<cJBPluginDirectories> paths(new cJBPluginDirectories);
        RegisterService(paths.Get());
    }

    if (!mDirectories || !mDirectories->InitDirectories())
        return false;

    // The cheat console and the log settings scripts join the log switches;
    // the common cheats wait for the neighbourhood manager's start-up.
    QHInstallCheatHooks();
    AppendIniCommandLine();
    ApplyLogSwitches();

    RegisterAdopted(*this, JBCreatePeriodicService());
    RegisterAdopted(*this, JBCreateStringMapService());
    RegisterAdopted(*this, JBCreateClipboardService());
    RegisterAdopted(*this, AsService(JBNewCallbackService()));
    RegisterAdopted(*this, QHCreateAppServiceRegistry());
    QHInstallSimulatorComponents();
    RegisterAdopted(*this, QHCreateWorldDatabase());
    return true;
}

void cQHApplication::StartDirectors() {
    cJBCOMDirector* director = GetAppFWCOMDirector();
    GetProgramDirector()->AddDirector(director);
    director->OnStart(COM());

    QHSelectLanguage(CommandLine(), GetLocale());

    // Without sound hardware the audio director refuses; the start goes on.
    AddAudioDirectorUnlessNoSound();
}

void cQHApplication::LoadDebugLibraries() {
    cQHLibraryList libraries;
    cXKString version;
    cXKVersionInfo().GetFileVersion(version);
    for (const char* name : kVersionedLibraries)
        libraries.SetRequiredVersion(name, version.CStr(), true);

    bool configured = false;
    cXKString iniPath;
    if (GetFolder(mDirectories, kDirGameIni, iniPath) && PathExists(iniPath))
        configured = libraries.ReadConfiguration(iniPath.CStr(), "monolithic");
    if (!configured) {
        cXKString programFolder;
        GetFolder(mDirectories, kDirProgram, programFolder);
        for (const char* name : kDefaultLibraries)
            libraries.AddLibrary((std::string(programFolder.CStr()) + name).c_str(), false);
    }

    if (cIJBCommandLine* commandLine = CommandLine())
        QHAppendBenchmarkSwitch(*commandLine);

    libraries.LoadLibraries();
}

bool cQHApplication::LoadLocalePackages() {
    JBDirectoryList textFolders;
    if (mDirectories)
        mDirectories->GetDirectoryList(kTextFolders, &textFolders, 0, 0, kDataSetsAll);
    for (const std::string& folder : textFolders) {
        for (const char* name : kLocalePackageNames) {
            const std::string path = folder + name + ".package";
            if (!PathExists(cXKString(path.c_str())))
                continue;
            cJBRefPtr<cIJBFile> file(new cXKFile(path.c_str()));
            if (file->Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
                KeepFileOpen(file.Get());
        }
    }

    PrepareCrashReport();

    cIJBCommandLine* commandLine = CommandLine();
    RunCrashUploader(commandLine && commandLine->HasSwitch("noExceptionUpload"), false, false);

    LoadResourceConfig();

    if (cIJBLocaleService* locale = GetLocale()) {
        // A language without a name of its own (an unknown installer code)
        // keeps the English folder rather than an empty "Locale//".
        cXKString name;
        if (!locale->GetLanguageName(name, locale->GetLanguage()) || name.Length() == 0)
            name.SetCStr(kDefaultLanguageFolder);
        const std::string folder = std::string("Locale/") + name.CStr() + "/";
        if (mDirectories)
            mDirectories->SetDirectory(kDirLocale, kDirRes, folder.c_str(), false, kDataSetsAll);
    }

    // The persistence library registers the factories and opens the segments.
    static const sQHResourceConfigCalls kPersistCalls = {&QHRegisterConfiguredFactory, &QHOpenConfiguredSegment};
    SetResourceConfigCalls(&kPersistCalls);
    RegisterResourceConfigHandlers();

    if (QHInputMethodsWanted(commandLine))
        for (uint32_t classId : kInputMethodClassIDs)
            RegisterClassAsService(COM(), classId);

    delete mPropertyManager;
    mPropertyManager = new cQHPropertyManager(true);
    mPropertyManager->FindPropertyFiles();
    mPropertyManager->LoadProperties();
    mPropertyManager->LoadLocaleGlobalProperties();

    MessageIdsSubscribe(mMessageIds, static_cast<cIJBMessageTarget*>(this));
    return true;
}
