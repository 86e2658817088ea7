#pragma once
// The table of named directories. Every folder and well-known file of the
// game is found by a 32-bit id that stands for a path relative to a parent
// id, or for an absolute path. One id may carry several entries, each valid
// for a set of data sets (bit i = data-set slot i: 0 the base game, 1 to 3
// installed expansions, 4 the running program's own data), so that lists
// come out base game first. A second table of override entries lets
// language folders win over the general ones.
//
// cJBAppDirectories is a base of the application object; the application
// answers the directory interface with it and supplies AddGameDirectories.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"

class cIJBCommandLine;

// Data-set masks.
constexpr uint32_t kDataSetsAll = 0xFFFFFFFF;
constexpr uint32_t kDataSetsExpansions = 0xFFFFFFFE;
constexpr uint32_t kDataSetBase = 1;
constexpr uint32_t kDataSetProgram = 16;
constexpr int kDataSetSlots = 5;

// Directory ids used by the shell.
constexpr uint32_t kDirProgram = 0x6BCFCE93;
constexpr uint32_t kDirGameIni = 0x6C253729;
constexpr uint32_t kDirData = 0x4BCFCE5E;
constexpr uint32_t kDirDownloads = 0x4E36C5A3;
constexpr uint32_t kDirSys = 0xEC43275C;
constexpr uint32_t kDirControl = 0x2CE990AA;
constexpr uint32_t kDirRes = 0xEC432753;
constexpr uint32_t kDirUserData = 0x2BCFCE83;
constexpr uint32_t kDirAllUsersData = 0xEBCFCE8E;
constexpr uint32_t kDirLogs = 0x4D4896BA;
constexpr uint32_t kDirUserConfig = 0xADE2E3BA;
constexpr uint32_t kDirNeighborhoods = 0x4C4324C5;
constexpr uint32_t kDirCollections = 0x8D470E6B;
constexpr uint32_t kDirThumbnails = 0x0BE3CA74;
constexpr uint32_t kDirUserCameras = 0x4DD17C4C;
constexpr uint32_t kDirLocale = 0x6CD89F8D;
constexpr uint32_t kDirCurrentNeighborhood = 0x2CED4743;
constexpr uint32_t kDirSkins = 0xCBE2F142;
constexpr uint32_t kDirEffects = 0xEC9F78AA;
constexpr uint32_t kDirConfig = 0xCC9F7591;
constexpr uint32_t kDirCameras = 0x4EA750FE;
constexpr uint32_t kDirCatalog = 0x2BD051F9;
constexpr uint32_t kDirLights = 0xCDEFBD7D;
constexpr uint32_t kDirObjects = 0x2BD0234D;
constexpr uint32_t kDirTutorial = 0xCCD9E001;
constexpr uint32_t kDirUI = 0x6CBE1CA3;
constexpr uint32_t kDirWants = 0x4DD1E035;
constexpr uint32_t kDirMaterials = 0xCDD17ED5;
constexpr uint32_t kDirGraphicsRules = 0x4C9F74FE;
constexpr uint32_t kDirPatterns = 0xEC8F9A06;
constexpr uint32_t kDirCatalogScripts = 0x8CC63107;
// The shipped user data (templates copied into a new user's folder) and the
// installation's neighbourhood templates.
constexpr uint32_t kDirUserDataTemplates = 0xCCE45144;
constexpr uint32_t kDirNeighborhoodTemplates = 0xCE9B3252;
constexpr uint32_t kDirUserLotCatalog = 0x8C5AEDD5;
// Folders found in several data sets at once.
constexpr uint32_t kDir3D = 0xCC4368F3;
constexpr uint32_t kDirMovies = 0xECEB24ED;
constexpr uint32_t kDirFonts = 0xEC4F2A83;

class cJBAppDirectories : public cIQHDirectories {
public:
    cJBAppDirectories() = default;
    cJBAppDirectories(const cJBAppDirectories&) = delete;
    cJBAppDirectories& operator=(const cJBAppDirectories&) = delete;

    // Answers only kJBIID_cIQHDirectories; the deriving class answers the
    // rest and supplies AddRef and Release.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Adds an entry (parentId, path, mask) to the id in the override table
    // (override true) or the main table; a null path removes the id's
    // record there. The parent given first stays. Always true.
    bool SetDirectory(uint32_t id, JBWord parentId, const char* path, bool override, JBWord mask) override;
    // Empties out and resolves id for the data sets of mask. passThrough is
    // handed down unchanged; skipOverrides ignores the override table.
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord passThrough, JBWord skipOverrides, JBWord mask) override;
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord passThrough, JBWord skipOverrides,
                          JBWord mask) override;
    // True when the id has a record in the override table.
    bool HasDirectory(uint32_t id) override;

    // False when the path is a folder (or holds a folder) of an override id.
    virtual bool IsFreeOfOverrides(const cIJBString& path);
    // The id resolved without overrides; true when it does not resolve.
    virtual bool IsDirectoryFreeOfOverrides(uint32_t id);
    virtual void Reserved(JBWord ignored);
    virtual ~cJBAppDirectories();
    // The work of GetDirectory and GetDirectoryList: they append.
    virtual bool ResolveDirectory(uint32_t id, cIJBString* out, JBWord passThrough, bool skipOverrides,
                                  uint32_t mask);
    virtual bool ResolveDirectoryList(uint32_t id, JBDirectoryList* out, JBWord passThrough, bool skipOverrides,
                                      uint32_t mask);
    // The application adds its configuration file, then calls
    // AddExpansionDataDirectories.
    virtual bool AddGameDirectories() = 0;
    // The program folder and the data folders of every enabled data set.
    // Always true.
    virtual bool AddExpansionDataDirectories();
    // The whole directory table; false when AddGameDirectories fails.
    virtual bool InitDirectories();

    // "Directories" section of the program ini file.
    static constexpr const char* kIniDirectoriesSection = "Directories";
    static constexpr const char* kBaseGameExecutable = "Kyns2.exe";

protected:
    // The command line whose switches steer the folders; the framework's by
    // default.
    virtual const cIJBCommandLine* DirectoryCommandLine();
    // The running program's folder with "/" separators and a trailing "/".
    virtual std::string DirectoryProgramFolder();
    // Hands the running program's data folder to the application paths
    // service.
    virtual void PublishProgramDataFolder(const std::string& folder);

    // Convenience for the deriving class.
    void Add(uint32_t id, uint32_t parent, const char* path, bool override = false, uint32_t mask = kDataSetsAll) {
        SetDirectory(id, parent, path, override, mask);
    }
    bool Resolve(uint32_t id, std::string& out, bool skipOverrides = false, uint32_t mask = kDataSetsAll);
    bool FindSwitch(const char* name, std::string& out);

private:
    struct Entry {
        std::string path;
        uint32_t mask;
    };
    struct Record {
        uint32_t parent = 0;
        std::vector<Entry> entries;
    };
    using Table = std::map<uint32_t, Record>;
    const Record* FindRecord(uint32_t id, bool skipOverrides) const;
    bool ResolveInto(uint32_t id, std::string& out, bool skipOverrides, uint32_t mask);
    bool ResolveListInto(uint32_t id, std::vector<std::string>& out, bool skipOverrides, uint32_t mask);

    Table mMain;
    Table mOverrides;
};

// "\" becomes "/" and a trailing "/" is added; an empty text stays empty
// (it must never turn into the root folder).
std::string ToFolderPath(std::string text);
