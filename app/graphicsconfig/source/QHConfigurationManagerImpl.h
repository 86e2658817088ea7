#pragma once
// The graphics configuration manager: one device record per adapter, the
// adapter chosen last time, and the option levels of the current device.

#include <memory>
#include <string>
#include <vector>

#include "app/graphicsconfig/source/QHDeviceConfig.h"
#include "framework/glue/h/QHConfigurationManager.h"
#include "framework/system/h/JBRefCount.h"

class cIJBCommandLine;

class ConfigurationManager final : public cJBUnknownImplOf<cIQHConfigurationManager> {
public:
    ConfigurationManager() = default;
    ~ConfigurationManager() override;

    bool QueryInterface(uint32_t iid, void** out) override;
    bool AcquireProperties() override;
    bool Clear() override;
    void Configure() override;
    bool IsDeviceConfigured(int32_t device) override;
    bool GetLogUpload(cIJBString& host, cIJBString& folder, cIJBString& file) override;
    void ApplyDeviceSettings(int32_t device) override;
    void ApplyDefaultSettings(int32_t device) override;
    int32_t GetActiveDevice() override { return mActiveDevice; }
    void RecordActiveDevice(void* adapter) override;
    void SetCurrentDevice(int32_t device) override { mCurrentDevice = device; }
    void SetOptionValue(const char* option, uint32_t level) override;
    void GetOptionValue(const char* option, uint32_t& level) override;
    bool GetOptionProperty(const char* option, const char* property, Any& value) override;
    void GetOptionDefault(const char* option, uint32_t& level) override;
    void SetAuxiliaryProperties(cXKPropertyHolderBase* properties) override;
    void ReadAuxiliaryProperty(const char* name, Any& value) override;

    // Chooses the adapter run on last time from the stored device number and
    // descriptor list.
    void SelectActiveDevice(cXKPropertyHolderBase* properties);
    // Writes the configuration log (QHConfigLog.cpp).
    void WriteLog();

    const std::vector<std::unique_ptr<cQHDeviceConfig>>& Devices() const { return mDevices; }
    const std::string& GetLogPath() const { return mLogPath; }

private:
    cQHDeviceConfig* Device(int32_t index) const;
    // The first option of the current device of that name with at least one
    // level.
    const cQHConfigOption* FindLeveledOption(const char* name) const;
    static const cIJBCommandLine* CommandLine();

    std::string mLogPath;
    cJBRefPtr<cXKPropertyHolderBase> mAppProperties;
    cJBRefPtr<cXKPropertyHolderBase> mAuxProperties;
    std::vector<std::unique_ptr<cQHDeviceConfig>> mDevices;
    int32_t mActiveDevice = -1;
    int32_t mCurrentDevice = 0;
};
