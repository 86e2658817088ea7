#pragma once
// Content packages (".Kyns2Pack"): the files of exchanged lots, families,
// characters and custom content bundled with a manifest that names each
// file, its type, content id and version, its texts, and what the package
// needs of the installed game.
//
// File layout (little-endian): the 18 bytes "Kyns2 Packager 1.0", the data
// offset (uint32, 22 + the manifest's length), the manifest (UTF-8 XML, root
// "Kyns2Package"), then the packaged files' bytes one after another.
//
// The packager writes a package; the reader lists one and copies its files
// out. Packages arrive from downloads: the reader checks every offset and
// length against the file, copies in bounded pieces, installs a file only
// under the bare file name of its manifest entry, and never fetches anything
// the manifest names. Neither class logs or throws: results say it all.

#include <cstdint>
#include <string>

#include "framework/kernel/h/JBUnknown.h"
#include "persist/game/h/QHContentId.h"

class cIJBString;
class cJBCOMDirector;

constexpr uint32_t kQHCLSID_cQHPackager = 0xAD50AC22;
constexpr uint32_t kQHIID_cIQHPackager = 0xAD50AC22;
constexpr uint32_t kQHCLSID_cQHPackReader = 0x2D524D58;
constexpr uint32_t kQHIID_cIQHPackReader = 0x2D524D58;

constexpr char kQHPackageHeader[] = "Kyns2 Packager 1.0";
constexpr uint32_t kQHPackageHeaderSize = 18;
constexpr uint32_t kQHPackageMinDataOffset = 22;
constexpr char kQHPackageExtension[] = ".Kyns2Pack";
constexpr int32_t kQHPackageArchiveVersion = 1;
constexpr int32_t kQHPackageCodeVersion = 4;

// One packaged file as a manifest describes it. In the packager the name is
// the source file's full path; read from a manifest it is the stored name.
struct cQHPackFileInfo {
    cQHContentId id;
    std::string version = "0";
    std::string type;
    std::string name;
    std::string displayName;
    std::string description;
    int32_t length = 0;
    int32_t offset = 0;
};

class cIQHPackager : public cIJBUnknown {
public:
    // A path without extension gets ".Kyns2Pack"; true when the stored path
    // is not empty.
    virtual bool SetPath(const char* path) = 0;
    virtual const char* GetPath() = 0;
    virtual bool SetType(const char* type) = 0;  // "assets" until set
    virtual const char* GetType() = 0;
    virtual bool AddFile(const char* type, const char* sourcePath, const cQHContentId& id, const char* version,
                         const char* description) = 0;
    // Refused for an empty type or a source file that does not exist.
    virtual bool AddFileRecord(const cQHPackFileInfo& record) = 0;
    // The first file with the id gets the text for the language.
    virtual bool SetLocaleText(const cQHContentId& id, const char* language, const char* text) = 0;
    virtual bool AddRequiredPack(const char* name) = 0;
    // False for an empty text, which keeps the stored one.
    virtual bool SetGameVersion(const char* text) = 0;
    // Writes the package through a file beside the target that replaces it
    // only when complete. Without overwrite an existing target fails and
    // stays as it is.
    virtual bool Save(bool overwrite) = 0;

protected:
    virtual ~cIQHPackager() = default;
};

class cIQHPackReader : public cIJBUnknown {
public:
    // A different path forgets what was loaded; true when not empty.
    virtual bool SetPath(const char* path) = 0;
    virtual const char* GetPath() = 0;
    // The language whose "LocaleText" replaces a file's description.
    virtual bool SetLanguage(const char* language) = 0;
    virtual const char* GetType() = 0;
    // Every query from here on loads the package first and fails when it
    // cannot; an index outside the list fails too.
    virtual bool GetFileCount(uint32_t& count) = 0;
    // The name is the stored name without folder and extension.
    virtual bool GetFileInfo(uint32_t index, cIJBString& name, int32_t& length, cIJBString& type,
                             cIJBString& description, bool& hasId, cQHContentId& id, cIJBString& version) = 0;
    // The whole record but its offset.
    virtual bool GetFileRecord(uint32_t index, cQHPackFileInfo& out) = 0;
    virtual bool GetRequiredPackCount(uint32_t& count) = 0;
    virtual bool GetRequiredPack(uint32_t index, cIJBString& out) = 0;
    virtual bool GetGameVersionCount(uint32_t& count) = 0;
    virtual bool GetGameVersion(uint32_t index, cIJBString& out) = 0;
    virtual int32_t GetCodeVersion() = 0;     // 0 when the package cannot be loaded
    virtual int32_t GetArchiveVersion() = 0;  // 0 when the package cannot be loaded
    // False for an empty type or a folder that does not exist; a type keeps
    // its first folder.
    virtual bool SetInstallFolder(const char* type, const char* folder) = 0;
    // Every file into its type's folder (all types need one, else nothing
    // is written); stops at the first failure and closes the package.
    virtual bool InstallAll() = 0;
    // To an absolute file path as it is, else under the file's own name in
    // the destination's folder. An existing destination counts as done.
    virtual bool InstallFile(uint32_t index, const char* destination) = 0;
    // Header, data offset and manifest, replacing the destination.
    virtual bool ExtractManifest(const char* destination) = 0;

protected:
    virtual ~cIQHPackReader() = default;
};

// New objects with one reference for the caller.
cIQHPackager* QHCreatePackager();
cIQHPackReader* QHCreatePackReader();
// Registers the packager and the reader in that order.
void QHRegisterContentPackageClasses(cJBCOMDirector& director);
