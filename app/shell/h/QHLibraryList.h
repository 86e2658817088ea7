#pragma once
// The optional run-time libraries the application loads at start-up: a list
// of entries, filled by hand or from the "DLLs" section of an INI file, each
// loaded through the component object (which starts the library's
// director). A library may be bound to a version: it is loaded only when its
// file carries exactly that version.

#include <map>
#include <optional>
#include <string>
#include <vector>

class cQHLibraryList {
public:
    struct Entry {
        std::string path;
        bool required = false;
        bool loaded = false;
        // Entries read from an ini file load only from inside this folder.
        std::optional<std::string> confinedTo;
    };

    void AddLibrary(const char* path, bool required);
    // set: the library of that file name must carry version; not set: any
    // version will do again.
    void SetRequiredVersion(const char* path, const char* version, bool set);
    // Reads [Configurations] (name = folder) and [DLLs] (required = or any
    // other key = library[,configuration]) of the INI file with the given
    // context; entries are made absolute against the program folder. A name
    // that leads outside the program folder (absolute, through "..", or an
    // existing file that is a link to elsewhere) is skipped and logged. True
    // when the file has a "DLLs" section.
    bool ReadConfiguration(const char* iniPath, const char* context);
    // Loads every entry not yet loaded that is required or whose file
    // exists. False when a required entry stays unloaded.
    bool LoadLibraries();

    const std::vector<Entry>& GetEntries() const { return mEntries; }
    // The key of the version table: the lower-cased file name without its
    // folder and extension.
    static std::string VersionKey(const char* path);
    // True when path does not exist, or exists and really lies below folder
    // (the current folder for an empty one) with every link followed.
    static bool IsInsideFolder(const char* path, const char* folder);
    // Binds the last entry added to folder (see Entry::confinedTo).
    void ConfineLast(const char* folder);
    // The folder ini entries are resolved against and kept inside; the
    // program folder of the directory table unless set.
    void SetProgramFolder(const char* folder) { mProgramFolder = folder ? folder : ""; }

    // How a library is loaded and how its version is read; tests and the
    // platform without libraries replace them. Null restores the defaults
    // (the component object's AddLibrary; the file's version block).
    using LoadFn = bool (*)(const char* path);
    using VersionFn = bool (*)(const char* path, std::string& out);
    static void SetLoader(LoadFn load, VersionFn version);

private:
    std::vector<Entry> mEntries;
    std::map<std::string, std::string> mConfigurations;
    std::map<std::string, std::string> mRequiredVersions;
    std::optional<std::string> mProgramFolder;
};
