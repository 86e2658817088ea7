#pragma once
// A small stand-in for the system registry. There is no registry here: the
// store is empty until tests inject values, and the few values the game
// writes are kept in a text file ("registry.txt") in a folder chosen at
// start-up (the user data folder), read back on the next run.
//
// Keys are named by a root and a path with "\" separators; key paths and
// value names compare without letter case. The empty value name is the
// key's default value.

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

enum class RegistryRoot { LocalMachine, CurrentUser, ClassesRoot };

// Value readers: false when the key or the value is missing, or when the
// value is of the other kind.
bool RegistryKeyExists(RegistryRoot root, std::string_view key);
bool RegistryReadString(RegistryRoot root, std::string_view key, std::string_view name, std::string& out);
bool RegistryReadDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t& out);

// Writers create the key. A write is saved to the store file when one is set
// (false when saving fails; the value is then still held in memory).
bool RegistryWriteString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value);
bool RegistryWriteDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t value);

// Test hooks: values injected here are never saved to the store file.
void RegistryInjectString(RegistryRoot root, std::string_view key, std::string_view name, std::string_view value);
void RegistryInjectDword(RegistryRoot root, std::string_view key, std::string_view name, uint32_t value);
// Forgets every value and the store folder.
void RegistryReset();

// Sets the folder of the store file and loads it (written values replace
// what is in memory under the same names). An empty folder stops saving.
// False when an existing store file cannot be read.
bool RegistrySetStoreFolder(std::string_view folder);
constexpr const char* kRegistryStoreFileName = "registry.txt";

}  // namespace plat
