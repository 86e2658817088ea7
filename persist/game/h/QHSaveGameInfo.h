#pragma once
// The record every saved game carries: which program wrote it (application
// name, version and language), kept as a property set whose names are the
// keys in decimal, and stored beside the saved data as a binary property-set
// resource {0xEBFEE342, the saved package's group, instance, 0}.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cJBCOMDirector;

constexpr uint32_t kQHCLSID_cQHSaveGameInfo = 0xCDCBE0E3;
constexpr uint32_t kQHIID_cIQHSaveGameInfo = 0xCDCBE0DD;

// Keys the program fills in.
constexpr uint32_t kQHSaveGameAppName = 0;
constexpr uint32_t kQHSaveGameAppVersion = 1;
constexpr uint32_t kQHSaveGameLanguage = 2;

class cIQHSaveGameInfo : public cIJBUnknown {
public:
    // Application name, the program's "FileVersion" and the current
    // language, when the framework and its application exist.
    virtual void Fill() = 0;
    virtual void SetUint(uint32_t key, uint32_t value) = 0;
    virtual void SetString(uint32_t key, const char* text) = 0;
    // False when absent or of the other type.
    virtual bool GetUint(uint32_t key, uint32_t& out) = 0;
    virtual bool GetString(uint32_t key, cIJBString& out) = 0;
    // Appends the stored keys in stored order.
    virtual void ListKeys(std::vector<uint32_t>& out) = 0;
    // "===== Save Game Info =====" and one "label = value" line per entry;
    // out stays as it was when nothing was ever stored.
    virtual void Report(cIJBString& out) = 0;
    // Through the persistence system; Load replaces the record's entries.
    virtual bool Save(uint32_t group, uint32_t instance) = 0;
    virtual bool Load(uint32_t group, uint32_t instance) = 0;

protected:
    virtual ~cIQHSaveGameInfo() = default;
};

// A new record with one reference for the caller.
cIQHSaveGameInfo* QHCreateSaveGameInfo();
void QHRegisterSaveGameInfoClass(cJBCOMDirector& director);
