#pragma once
// The display name of a sound: the entry of the sound-names string table
// ("STR#" 0x4132 in the source's group) numbered one past the sound, or else
// the name of the source's sound resource ("FWAV") of that number. The
// behaviour describer prints sound names with it. The source is a resource
// file: its group, its records by type and id, a record's id and name.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHResourceFile;
class cJBCOMDirector;

constexpr uint32_t kQHCLSID_cQHSoundNameLookup = 0x1C03C383;
constexpr uint32_t kQHIID_cIQHSoundNameLookup = 0x1C03C382;
constexpr uint32_t kQHTypeSoundNames = 0x53545223;  // STR#
constexpr uint32_t kQHSoundNamesInstance = 0x4132;
constexpr uint32_t kQHTypeSoundResource = 0x46574156;  // FWAV

class cIQHSoundNameLookup : public cIJBUnknown {
public:
    // True when a name was found; otherwise the earlier name and number stay.
    virtual bool Load(cIQHResourceFile* source, uint16_t soundNumber) = 0;
    virtual bool Reserved4(JBWord argument) = 0;  // answers false
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual uint32_t GetSoundNumber() = 0;
    virtual void SetSoundNumber(uint32_t number) = 0;

protected:
    virtual ~cIQHSoundNameLookup() = default;
};

// A new lookup with one reference for the caller.
cIQHSoundNameLookup* QHCreateSoundNameLookup();
void QHRegisterSoundNameLookupClass(cJBCOMDirector& director);
