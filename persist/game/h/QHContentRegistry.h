#pragma once
// The content registry: which packages ship with an installed product and
// which ones the user added. Every package is known by a 128-bit content id
// (a CRC-128 over its resources, or the "crc" property the package carries).
// One registry per "ContentRegistry" file: index 0 the user's (in the user
// data folder), 1 to 5 the products' (in the "Res/" folder of data sets 0
// to 4). Paths are kept portable: lower case, '/' separators, and the user
// data folder or a data set's folder replaced by a placeholder.
//
// A registry file is a package holding two records of type 0xCDB467B8,
// instance 1: group 1 the version (format 1, major, minor, build), group 2
// the ids (format 1, count, then per id its four words and its path). A
// package's own property list (name and value texts such as "crc" and
// "version") is the record of that type in group 3.
//
// The service runs on the main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "persist/game/h/QHContentId.h"

class cIJBPersistDBSegment;
class cIJBString;
class cJBCOMDirector;
struct cJBResourceKey;

constexpr uint32_t kQHCLSID_cQHContentRegistry = 0xCDB467B8;
constexpr uint32_t kQHSID_ContentRegistry = 0x0DC7057A;
constexpr uint32_t kQHIID_cIQHContentRegistry = 0xCDB467AE;
constexpr int32_t kQHContentRegistryPriority = -1000000;

// Record type of registry files and property lists, and its groups.
constexpr uint32_t kQHContentRecordType = 0xCDB467B8;
constexpr uint32_t kQHContentHeaderGroup = 1;
constexpr uint32_t kQHContentIdsGroup = 2;
constexpr uint32_t kQHContentPropertiesGroup = 3;

// Directory ids of the registry files: the user's, and a data set's.
constexpr uint32_t kQHDirUserContentRegistry = 0xEDB70568;
constexpr uint32_t kQHDirProductContentRegistry = 0xEDB70C55;
constexpr int kQHContentRegistryCount = 6;

struct cQHContentVersion {
    uint32_t major = 0;  // 0: no version
    uint16_t minor = 0;
    uint16_t build = 0;
};

using QHContentProperties = std::vector<std::pair<std::string, std::string>>;

class cIQHContentRegistry : public cIJBUnknown {
public:
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool SaveUserRegistry() = 0;
    // Replaces the registry's file when it changed; false for an unknown
    // index or when the new file could not be written (the old one stays).
    virtual bool SaveRegistry(uint16_t index) = 0;
    // False for a null package and for one with neither resources nor a
    // "crc" property.
    virtual bool ComputeContentId(cIJBPersistDBSegment* package, cQHContentId& out) = 0;
    // The "version" property, "0" without one.
    virtual bool GetPackageVersion(cIJBPersistDBSegment* package, cIJBString& out) = 0;
    // Names match without regard to case.
    virtual bool GetPackageProperty(cIJBPersistDBSegment* package, const char* name, cIJBString& out) = 0;
    virtual uint16_t GetRegistryCount() = 0;
    // False for an unknown index or a registry without version.
    virtual bool GetRegistryVersion(uint16_t index, cQHContentVersion& out) = 0;
    virtual bool IsIdRegistered(const cQHContentId& id) = 0;
    virtual bool FindRegistryOfResource(const cJBResourceKey& key, uint16_t& index) = 0;
    virtual bool FindRegistryOfPath(const char* path, uint16_t& index) = 0;
    // The lowest registry holding the id.
    virtual bool FindRegistryOfId(const cQHContentId& id, uint16_t& index) = 0;
    virtual bool IsUserContentPath(const char* path) = 0;
    virtual bool BuildProductRegistry(const cQHContentVersion& version) = 0;
    virtual bool RebuildRegistry(uint16_t index, const cQHContentVersion& version) = 0;
    virtual bool RegisterUserPath(const char* path, const cQHContentId& id) = 0;
    virtual bool RegisterUserPackage(cIJBPersistDBSegment* package) = 0;
    virtual bool UnregisterPackage(cIJBPersistDBSegment* package) = 0;
    // Unregisters, closes and drops the package, then deletes its file.
    virtual bool DeletePackage(cIJBPersistDBSegment* package) = 0;
    // Only ids of the user's registry are removed.
    virtual bool UnregisterUserId(const cQHContentId& id) = 0;
    // plain: the stored text held no placeholder and is returned as stored.
    virtual bool GetPathOfId(const cQHContentId& id, cIJBString& path, bool& plain) = 0;
    // Pairs with an empty name or value are left out.
    virtual bool WritePackageProperties(cIJBPersistDBSegment* package, const QHContentProperties& pairs) = 0;
    virtual bool ReadPackageProperties(cIJBPersistDBSegment* package, QHContentProperties& out) = 0;

protected:
    ~cIQHContentRegistry() = default;
};

// The CRC-128 of content ids: most significant bit first, polynomial
// 0xA0000028000000000000000000000001, initial value all ones, no final
// inversion. The state is the 16-byte register, byte 0 most significant.
void QHUpdateContentCrc(uint8_t state[16], const void* bytes, std::size_t length, bool continuing);
// The definition the table-driven update follows, one bit at a time.
void QHUpdateContentCrcBitwise(uint8_t state[16], const void* bytes, std::size_t length, bool continuing);
cQHContentId QHContentIdOfCrc(const uint8_t state[16]);

// Lower case (ASCII), '/' separators, one trailing '/' removed.
std::string QHNormaliseContentPath(const char* path);
// The portable form of a path and back (placeholders "%UserDataDir%" and
// "%GameDataDir000%" to "%GameDataDir004%"), through the application's
// directories.
std::string QHToPortablePath(const char* path);
std::string QHFromPortablePath(const char* path);

// The version and ids of a registry file; what cannot be read stays out.
// False when the file does not open as a package.
bool QHReadContentRegistryFile(const char* path, cQHContentVersion& version,
                               std::vector<std::pair<cQHContentId, std::string>>& ids);

// Registers the service's class.
void QHRegisterContentRegistryClass(cJBCOMDirector& director);
// A new registry object (not started) with one reference for the caller.
cIQHContentRegistry* QHCreateContentRegistry();
