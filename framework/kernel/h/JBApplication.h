#pragma once
// The application paths service and the framework base of the application
// object.
//
// cJBPluginDirectories tells every component where the program lives: the
// parts of the executable's path, the data and plug-in folders configured in
// the INI file beside the executable (section "Directories", keys "Data" and
// "PlugIn"), and the same folders on installation media when a media search
// is switched on. Every folder is worked out on first request and then kept;
// the setters can settle a folder before that happens.
//
// cJBApplication is the system service the game's application object derives
// from: it carries the application's name and answers the application
// interface that the framework drives through its start and stop states.

#include <cstdint>

#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/JBString.h"

constexpr uint32_t kJBIID_cIJBAppDirectories = 0xE0203660;

// The paths service starts in the high band, early.
constexpr int32_t kJBPluginDirectoriesPriority = 2000000;
// The application lies at the top of the middle band: its failing Init fails
// the start.
constexpr int32_t kJBApplicationPriority = -2000000;

// The folders of the program. Every getter returns the text of a string the
// service keeps, valid while the service lives. Folders worked out here end
// in a separator; one named in the INI file is taken as written, made
// absolute.
class cIJBAppDirectories : public cIJBUnknown {
public:
    // The drive of the executable with a separator: "C:\" with a drive
    // letter, the root "/" without one.
    virtual const char* GetProgramDrive() = 0;
    // The drive and folder of the executable.
    virtual const char* GetProgramFolder() = 0;
    // The executable's file name without extension.
    virtual const char* GetProgramName() = 0;
    // The executable's extension with its dot (empty without one).
    virtual const char* GetProgramExtension() = 0;
    // "Data" of the program's INI file made absolute against the program
    // folder, else the program folder.
    virtual const char* GetDataFolder() = 0;
    // "PlugIn" of the program's INI file made absolute against the program
    // folder, else the program folder followed by the plug-in folder name.
    virtual const char* GetPluginFolder() = 0;
    // The media getters run the media search on first use; without media
    // they give the installed folders.
    virtual const char* GetMediaRoot() = 0;
    virtual const char* GetMediaProgramFolder() = 0;
    virtual const char* GetMediaDataFolder() = 0;
    virtual const char* GetMediaPluginFolder() = 0;
    // True when a medium qualified.
    virtual bool FindMedia() = 0;
    // Media carrying "Pelno.ini" name their folders in it, in the section of
    // the application's name.
    virtual void SetMediaIniSearch(bool on) = 0;
    // Media are recognised by volume label and marker file, or else by a copy
    // of the executable somewhere on them.
    virtual void SetMediaLabelSearch(bool on) = 0;
    virtual void SetMediaVolumeLabel(const char* label) = 0;
    virtual void SetMediaMarkerFile(const char* fileName) = 0;
    // Each stores the text and returns whether that folder exists; only an
    // existing folder settles the value, otherwise the next getter works it
    // out again.
    virtual bool SetProgramFolder(const char* folder) = 0;
    virtual bool SetDataFolder(const char* folder) = 0;
    virtual bool SetPluginFolder(const char* folder) = 0;
    virtual bool GetPluginFolderName(cIJBString& out) = 0;
    virtual void SetPluginFolderName(const char* name) = 0;

protected:
    ~cIJBAppDirectories() = default;
};

class cJBPluginDirectories : public cJBSystemService, public cIJBAppDirectories {
public:
    cJBPluginDirectories();
    cJBPluginDirectories(const cJBPluginDirectories&) = delete;
    cJBPluginDirectories& operator=(const cJBPluginDirectories&) = delete;

    // Answers kJBIID_cIJBAppDirectories, then the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBAppDirectories
    const char* GetProgramDrive() override;
    const char* GetProgramFolder() override;
    const char* GetProgramName() override;
    const char* GetProgramExtension() override;
    const char* GetDataFolder() override;
    const char* GetPluginFolder() override;
    const char* GetMediaRoot() override;
    const char* GetMediaProgramFolder() override;
    const char* GetMediaDataFolder() override;
    const char* GetMediaPluginFolder() override;
    bool FindMedia() override;
    void SetMediaIniSearch(bool on) override;
    void SetMediaLabelSearch(bool on) override;
    void SetMediaVolumeLabel(const char* label) override;
    void SetMediaMarkerFile(const char* fileName) override;
    bool SetProgramFolder(const char* folder) override;
    bool SetDataFolder(const char* folder) override;
    bool SetPluginFolder(const char* folder) override;
    bool GetPluginFolderName(cIJBString& out) override;
    void SetPluginFolderName(const char* name) override;

    // Fills the four program strings from the executable's path.
    virtual void SplitProgramPath();
    // Tests the media root just stored; true when the medium qualifies.
    virtual bool CheckMediaAt();

    // The INI file's section, keys and the media INI's name.
    static constexpr const char* kIniSection = "Directories";
    static constexpr const char* kIniDataKey = "Data";
    static constexpr const char* kIniPluginKey = "PlugIn";
    static constexpr const char* kMediaIniName = "Pelno.ini";
    static constexpr const char* kDefaultPluginFolderName = "Plugins";

protected:
    ~cJBPluginDirectories() override;

    // Fills the four program strings from the given full path.
    void SplitProgramPathFrom(const char* fullPath);
    // The roots the media search tries, in order. The system offers no
    // removable drives or disc drives, so there is nothing to try and the
    // search settles on the installed folders; derived services may offer
    // roots of their own (each ending in a separator).
    virtual void CollectMediaRoots(XKStringList& roots);
    // The program's INI file: program folder + program name + ".ini".
    void GetIniPath(cXKString& out);
    void EnsureSplit();

    bool mDataFolderResolved = false;
    bool mPluginFolderResolved = false;
    bool mProgramPathSplit = false;
    cXKString mProgramDrive;
    cXKString mProgramFolder;
    cXKString mProgramName;
    cXKString mProgramExtension;
    cXKString mDataFolder;
    cXKString mPluginFolder;
    cXKString mPluginFolderName;
    bool mMediaSearched = false;
    cXKString mMediaRoot;
    cXKString mMediaProgramFolder;
    cXKString mMediaDataFolder;
    cXKString mMediaPluginFolder;
    cXKString mMediaVolumeLabel;
    cXKString mMediaMarkerFile;
    bool mMediaIniSearch = false;
    bool mMediaLabelSearch = false;
};

// Copies a folder of the registered paths service into out; false (out
// untouched) while there is no such service.
bool GetAppProgramFolder(cIJBString& out);
bool GetAppDataFolder(cIJBString& out);
bool GetAppPluginFolder(cIJBString& out);

// The framework's base of the application object: a system service with a
// caller-given id in the middle band, and the application interface with its
// default answers. The game's application overrides the start-up hooks.
class cJBApplication : public cJBSystemService, public cIJBApplication {
public:
    cJBApplication(uint32_t serviceId, const char* name);
    cJBApplication(const cJBApplication&) = delete;
    cJBApplication& operator=(const cJBApplication&) = delete;

    // Answers kJBIID_cIJBApplication, then the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBApplication
    // The object itself (its system-service face); no reference.
    cIJBUnknown* GetOwner() override;
    // RegisterService of the framework; false without one.
    bool RegisterService(cIJBSystemService* service) override;
    const char* GetName() override;
    bool LoadLocalePackages() override;    // true
    bool PostAppInit() override;           // true
    bool Run() override;                   // false: the framework pumps messages
    bool AppShutdown() override;           // true
    cIJBFrameWork* GetFrameWork() override;
    void PostStartDirectors() override;    // nothing
    void StartDirectors() override;        // nothing
    bool CreateFrameWorkServices() override;  // true
    bool LoadResourceConfig() override;    // true

protected:
    ~cJBApplication() override;

    cXKString mName;
};
