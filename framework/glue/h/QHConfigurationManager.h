#pragma once
// The graphics configuration manager's interface: which settings each
// graphics adapter runs with, decided from its hardware, its driver and the
// graphics rules script, and the user's option levels on the chosen one.
// The application shell implements it (class kJBCLSID_ConfigurationManager);
// the display settings and the options pages below the shell create it by
// class id and call it through this interface. Main thread only.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class Any;
class cIJBString;
class cXKPropertyHolderBase;

constexpr uint32_t kJBCLSID_ConfigurationManager = 0x0A1D8285;
constexpr uint32_t kJBIID_cIQHConfigurationManager = 0x0A1D8284;

// Option names compare exactly (case-sensitive). Device indexes are adapter
// indexes of the graphics system; adapters are the graphics layer's device
// objects, passed as opaque pointers.
class cIQHConfigurationManager : public cIJBUnknown {
public:
    // Finds and keeps the application property set; false when it is absent.
    virtual bool AcquireProperties() = 0;
    // Lets go of the application property set and every device record.
    virtual bool Clear() = 0;
    // Rebuilds a record per adapter, runs the graphics rules script on each,
    // chooses the adapter run on last time, restores the user's levels there
    // and writes the configuration log.
    virtual void Configure() = 0;
    // Whether the script recognised that adapter; false for an index that
    // names no device.
    virtual bool IsDeviceConfigured(int32_t device) = 0;
    // Where to upload the configuration log by FTP: true with the host, the
    // remote folder and the local file when an upload is wanted and possible.
    virtual bool GetLogUpload(cIJBString& host, cIJBString& folder, cIJBString& file) = 0;
    // The device's levels (when it is configured) and its settings go into
    // the application properties.
    virtual void ApplyDeviceSettings(int32_t device) = 0;
    // The same with the script's default levels.
    virtual void ApplyDefaultSettings(int32_t device) = 0;
    // The index of the adapter run on last time, -1 when none is known.
    virtual int32_t GetActiveDevice() = 0;
    // Stores the choice of that adapter, and the descriptors of all, in the
    // application properties for the next run.
    virtual void RecordActiveDevice(void* adapter) = 0;
    // The device the option calls below address.
    virtual void SetCurrentDevice(int32_t device) = 0;
    // Sets the level of every option of that name that has such a level, and
    // stores it in the application properties; anything else changes nothing.
    virtual void SetOptionValue(const char* option, uint32_t level) = 0;
    // The current level of the first option of that name that has levels; 0
    // when there is none.
    virtual void GetOptionValue(const char* option, uint32_t& level) = 0;
    // One setting of the option's current level, read into value (which takes
    // it only when the types agree); false when there is no such setting.
    virtual bool GetOptionProperty(const char* option, const char* property, Any& value) = 0;
    // As GetOptionValue, with the script's default level.
    virtual void GetOptionDefault(const char* option, uint32_t& level) = 0;
    // A second property set that callers read through the manager; null lets
    // go of it.
    virtual void SetAuxiliaryProperties(cXKPropertyHolderBase* properties) = 0;
    // Reads one property of that set into value; nothing without a set.
    virtual void ReadAuxiliaryProperty(const char* name, Any& value) = 0;

protected:
    ~cIQHConfigurationManager() = default;
};
