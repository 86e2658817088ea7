#pragma once
// The installation's records in the system registry: where each product of
// the game is installed, which expansions are installed, and the product's
// display name. Every reader opens HKEY_LOCAL_MACHINE for reading only; a
// missing key or value is a normal answer.

#include <cstdint>
#include <string>
#include <vector>

class cIJBString;

// Values read into the game's fixed buffers keep at most this many bytes.
constexpr uint32_t kInstallRecordValueMax = 259;
constexpr uint32_t kInstalledListMax = 1023;
constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The executable of the earlier stand-alone edition that FindNewestInstalledProgram
// falls back on.
constexpr const char* kStandaloneEditionExecutable = "Kyns2Formwright.exe";

// Reads the App Paths entry of the executable: each non-null output gets its
// value ("Game Registry", "Path", the default value, the 32-bit "Installed").
// True only when the key exists and every requested value was read.
bool ReadAppPathsKey(const char* executable, std::string* gameRegistry, std::string* path,
                     std::string* defaultValue, uint32_t* installed);
// "EPsInstalled" of the key split at ","; the list has at least minimum
// items (empty ones added). True when the value holds at least one item.
bool ReadInstalledExpansionList(const std::string& key, std::vector<std::string>& out, size_t minimum);
// The install folders of the listed products, in list order; a product not
// installed leaves an empty place. False when the list cannot be read.
bool ListInstalledExpansionPaths(const std::string& key, std::vector<std::string>& out);
// The executable of the most recently installed product.
bool FindNewestInstalledProgram(std::string& executable);

// The base game's display name, from "The Kyns 2"; out is untouched when
// the product key is missing.
void GetProductDisplayName(cIJBString& out);
// True when a product newer than this program is installed; out is cleared
// first and then names it.
bool FindNewerExpansion(cIJBString& out);
// There is no file-type registry to write to: nothing happens.
void RegisterSkinFileType();
