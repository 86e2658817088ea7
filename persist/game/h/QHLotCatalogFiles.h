#pragma once
// The files of the lot catalog: one package per saved lot in the user's
// "LotCatalog/" folder, named "cx_" and the lot number in eight decimal
// digits, and beside it one character package per resident, named after the
// lot and the person id. These functions name, number and copy them; the
// catalog object mounts and reads them.

#include <cstdint>
#include <string>
#include <string_view>

// Directory ids of the application's directory table.
constexpr uint32_t kQHDirLotCatalog = 0x8C5AEDD5;        // "LotCatalog/" in the user data folder
constexpr uint32_t kQHDirNeighbourhoodLots = 0x6CED477C;  // the current neighbourhood's "Lots/"
constexpr uint32_t kQHDirLotCatalogImports = 0x0DF2A7CA;  // "LotCatalog/" of the content locations

// The prefix of catalog lots and character packages.
constexpr const char* kQHCatalogPrefix = "cx_";
// Numbers that do not fit eight digits are never handed out.
constexpr int32_t kQHMaxCatalogLotNumber = 99999999;

// A catalog lot's base name is 11 bytes whose last eight are ASCII digits;
// the first three are not compared with the prefix. False for anything else.
bool QHParseCatalogLotNumber(std::string_view baseName, int32_t& number);
// "cx_" and the number in eight digits with leading zeros.
std::string QHCatalogLotName(int32_t number);
// The base name of a resident's character package: "cx_Character_", the
// lot's base name, '_' and the person id in eight lower-case hex digits.
std::string QHCharacterPackageName(std::string_view lotName, uint32_t personId);
// Whether a file's base name is a character package of the lot: it contains
// "cx_Character_" + lotName + "_" and exactly eight hexadecimal digits
// follow, read as the person id.
bool QHParseCharacterPackageName(std::string_view baseName, std::string_view lotName, uint32_t& personId);

// The lowest number whose package is not in the folder (which ends in a
// separator), with its name; false when every eight-digit number is taken.
bool QHFindFreeCatalogNumber(const std::string& folder, std::string& name, int32_t& number);
// Copies every catalog lot of the folder into the catalog folder under the
// next free number, each with its character packages renamed after the new
// lot name. Plain copies: nothing is mounted, nothing listed. Copy failures
// are not reported.
void QHImportCatalogFolder(const std::string& folder, const std::string& catalogFolder);
