#pragma once
// The resource configuration file: which resource factories to register and
// which database segments (package files and folders of loose resources) to
// open at start-up. Reading it turns the entries of three sections into
// entries of the framework's name map; the handlers then walk the map,
// registering the factories and opening the segments through the resource
// manager once the persistence system supplies how.

#include <cstdint>
#include <string>
#include <vector>

class cIJBStringMap;

// Directory ids of the candidates, one in the system folder of each
// installed content folder: the release file wins over the default one.
constexpr uint32_t kDirReleaseResourceConfig = 0x0BE7523C;
constexpr uint32_t kDirDefaultResourceConfig = 0x4BE75253;

// Sections of the file and the name-map schemes their entries go under.
constexpr const char* kResourceFactoriesSection = "ResourceFactories";
constexpr const char* kDBSegmentsSection = "DBSegments";
constexpr const char* kDBSegmentDirectoryFilesSection = "DBSegmentDirectoryFiles";
constexpr const char* kSchemeResourceFactories = "CN_PRF";
constexpr const char* kSchemeDBSegments = "CN_PDBS";
constexpr const char* kSchemeDBSegmentDirectoryFiles = "CN_DBSDF";

// Placeholders of segment paths.
constexpr const char* kLanguagePlaceholder = "%Language%";
constexpr const char* kDataDirectoryPlaceholder = "%DataDirectory%";
constexpr const char* kDefaultLanguageFolder = "English";

// The first existing "ReleaseResource.ini" of the content folders, else the
// first existing "Default.ini"; empty when neither exists.
std::string FindResourceConfigFile();
// The same choice among given candidates.
std::string FindResourceConfigFile(const std::vector<std::string>& releaseCandidates,
                                   const std::vector<std::string>& defaultCandidates);

// Adds the entries of the three sections of the file to the map, section by
// section, each in file order. Returns how many entries were added (0 for a
// missing file).
int32_t LoadResourceConfigFile(const char* path, cIJBStringMap& map);

// Walks the factory entries, then (when that walk ran) the segment entries
// of the framework's name map. False without a name map.
bool RegisterResourceConfigHandlers();
// The same over a given map, language folder name and content folders.
bool RegisterResourceConfigHandlers(cIJBStringMap& map, const std::string& languageFolder,
                                    const std::vector<std::string>& dataFolders);

// One "DBSegments" entry: the segment key (hexadecimal), then the value's
// hexadecimal class id before the first ";" and the path after it. False for
// the group markers "BEGIN_GROUP" and "END_GROUP", which open nothing.
bool ParseSegmentEntry(const char* key, const char* value, uint32_t& segmentKey, uint32_t& classId,
                       std::string& path);

// The paths to open for one segment path: "%Language%" (first occurrence)
// becomes the language folder name; with "%DataDirectory%" every content
// folder in turn takes its place and only the paths that exist are kept;
// without it the path as it is, existing or not.
std::vector<std::string> ResolveSegmentPaths(const std::string& path, const std::string& languageFolder,
                                             const std::vector<std::string>& dataFolders);

// Creates, configures, opens and registers one segment through the installed
// calls; true when it was registered or is a folder segment with nothing in
// it to pass over. False while no persistence system is installed.
bool OpenResourceSegment(uint32_t classId, uint32_t key, const char* path);

// What the persistence system supplies: the resource manager's factory
// registration and the opening of one segment (the work of
// OpenResourceSegment). The table must outlive its use; null removes it.
struct sQHResourceConfigCalls {
    bool (*registerFactory)(uint32_t factoryClassId, uint32_t resourceType);
    bool (*openSegment)(uint32_t classId, uint32_t key, const char* path);
};
void SetResourceConfigCalls(const sQHResourceConfigCalls* calls);
