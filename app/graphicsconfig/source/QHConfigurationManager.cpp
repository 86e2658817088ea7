// The graphics configuration manager: a record per adapter, the choice of
// the adapter run on last time, the script run per adapter, and the option
// levels that reach the application properties.

#include "app/graphicsconfig/source/QHConfigurationManagerImpl.h"

#include <atomic>
#include <cstring>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/h/QHGraphicsQueries.h"
#include "app/shell/h/QHAppProperties.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/XKSysInfo.h"
#include "platform/h/PlatRegistry.h"

namespace {

constexpr const char* kActiveDeviceNum = "activeDeviceNum";
constexpr const char* kActiveDeviceList = "activeDeviceList";
constexpr const char* kUseSoftwareRasterizer = "activeDeviceUseSoftwareRasterizer";
constexpr const char* kConfigParserErrorCode = "configParserErrorCode";

constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";

std::atomic<QHMachineFactsReader> gFactsReader{nullptr};

// A decimal number at the start of text (blanks and a sign allowed); false
// when no digit follows. Values beyond 32 bits saturate.
bool ReadLeadingInt(const std::string& text, int32_t& out) {
    int32_t numbers[4] = {};
    // The first field of a dotted reading is exactly this.
    if (ReadDottedNumbers(text.c_str(), numbers) < 1)
        return false;
    out = numbers[0];
    return true;
}

bool ReadBool(cXKPropertyHolderBase* set, const char* name, bool& value) {
    AnyBoolean read(value);
    if (!set || !set->CopyPropertyTo(name, read))
        return false;
    value = read.Get();
    return true;
}

cIJBUnknown* CreateConfigurationManager() { return static_cast<cIQHConfigurationManager*>(new ConfigurationManager); }

}  // namespace

// ---------------------------------------------------------------- machine facts

void QHReadMachineFacts(sQHMachineFacts& facts) {
    facts = sQHMachineFacts();
    cXKString text;
    GetUserNameText(text, nullptr);
    facts.userName = text.CStr();
    GetComputerNameText(text, nullptr);
    facts.computerName = text.CStr();
    GetOSVersionText(text);
    facts.osVersion = text.CStr();
    cXKVersionInfo version;
    version.GetFileDescription(text);
    facts.appName = text.CStr();
    version.GetFileVersion(text);
    facts.version = text.CStr();
    facts.cpuVendor = GetCpuVendor(text) ? text.CStr() : "Unknown";
    uint32_t words[4] = {0, 0, 0, 0};
    if (HasCpuid())
        GetCpuSignature(words);
    facts.cpuBrandIndex = words[1] & 0xFF;
    facts.cpuFeatures = GetCpuFeatures();
    facts.measuredMHz = MeasureCpuSpeed(0);
    uint32_t mhz = 0;
    if (plat::RegistryReadDword(plat::RegistryRoot::LocalMachine, kProcessorKey, "~MHz", mhz))
        facts.registryMHz = mhz;
    GetPhysicalMemoryMB(&facts.memoryMB, &facts.freeMemoryMB);
}

void QHSetMachineFactsReader(QHMachineFactsReader reader) { gFactsReader.store(reader, std::memory_order_relaxed); }

// ---------------------------------------------------------------- the manager

ConfigurationManager::~ConfigurationManager() = default;

bool ConfigurationManager::QueryInterface(uint32_t iid, void** out) {
    if (JBAnswerInterface(static_cast<cIQHConfigurationManager*>(this), iid, out, {kJBIID_cIQHConfigurationManager}))
        return true;
    return cJBUnknownImplOf<cIQHConfigurationManager>::QueryInterface(iid, out);
}

bool ConfigurationManager::AcquireProperties() {
    mAppProperties.Reset();
    cIJBFrameWork* framework = GetFrameWork();
    return framework &&
           framework->FindService(kQHServiceID_Properties, kJBIID_cXKPropertyHolderBase,
                                  mAppProperties.ReceiveInto()) &&
           mAppProperties;
}

bool ConfigurationManager::Clear() {
    mAppProperties.Reset();
    mDevices.clear();
    return true;
}

cQHDeviceConfig* ConfigurationManager::Device(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < mDevices.size() ? mDevices[static_cast<size_t>(index)].get()
                                                                       : nullptr;
}

const cIJBCommandLine* ConfigurationManager::CommandLine() {
    cIJBFrameWork* framework = GetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

void ConfigurationManager::Configure() {
    Clear();
    AcquireProperties();

    cIQHGraphicsQueries* queries = QHGetGraphicsQueries();
    const uint32_t adapters = queries ? queries->GetAdapterCount() : 0;
    if (adapters != 0) {
        sQHMachineFacts facts;
        QHMachineFactsReader reader = gFactsReader.load(std::memory_order_relaxed);
        (reader ? reader : &QHReadMachineFacts)(facts);
        for (uint32_t i = 0; i < adapters; ++i) {
            void* adapter = queries->GetAdapterDevice(i);
            auto device = std::make_unique<cQHDeviceConfig>();
            device->adapter = adapter;
            device->deviceNumber = static_cast<int32_t>(i);
            device->GatherSystemInfo(device->deviceNumber, adapter, facts, queries);
            device->ResetDevice();
            device->BuildDescriptor();
            mDevices.push_back(std::move(device));
            queries->CloseDevice(adapter);
        }
    }

    SelectActiveDevice(mAppProperties.Get());

    for (const std::unique_ptr<cQHDeviceConfig>& device : mDevices) {
        try {
            RunConfigScript(*device, mActiveDevice);
        } catch (const nJBCommandParser::cError&) {
            // This adapter stays unconfigured; the others go on.
        }
        AnyUint32 verdict;
        if (device->deviceProperties->CopyPropertyTo(kConfigParserErrorCode, verdict))
            device->configError = verdict.Get();
        if (device->configError == 0) {
            for (cQHConfigOption& option : device->options)
                option.defaultLevel = option.currentLevel;
            device->ApplyOptions(false);
            if (cXKPropertyHolderBase* own = queries->GetDeviceProperties(device->adapter))
                device->CopyDevicePropertiesTo(*own);
        }
        queries->CloseDevice(device->adapter);
    }

    if (cQHDeviceConfig* active = Device(mActiveDevice); active && active->configError == 0) {
        bool deviceValue = true, storedValue = true;
        ReadBool(active->deviceProperties.Get(), kUseSoftwareRasterizer, deviceValue);
        // A changed rasteriser choice discards the stored option levels.
        if (ReadBool(mAppProperties.Get(), kUseSoftwareRasterizer, storedValue) && deviceValue == storedValue) {
            active->RestoreOptions(*mAppProperties);
            active->ApplyOptions(false);
        }
    }

    WriteLog();
}

void ConfigurationManager::SelectActiveDevice(cXKPropertyHolderBase* properties) {
    mActiveDevice = -1;
    AnySint32 storedNumber;
    AnyString storedList;
    if (!properties || !properties->CopyPropertyTo(kActiveDeviceNum, storedNumber) ||
        !properties->CopyPropertyTo(kActiveDeviceList, storedList))
        return;
    const int64_t n = storedNumber.Get();
    const std::string list = storedList.CStr();
    int32_t count = 0;
    if (!ReadLeadingInt(list, count) || count == 0)
        return;

    // The list is the count and each device's descriptor of k fields, every
    // one followed by ";"; device n's lies between the (k*n+1)-th and the
    // (k*(n+1)+1)-th ";".
    std::vector<size_t> semicolons;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == ';')
            semicolons.push_back(i);
    const int64_t k = (static_cast<int64_t>(semicolons.size()) - 1) / count;
    const int64_t first = k * n + 1, last = k * (n + 1) + 1;
    std::string stored;
    // Too few ";" for the stored number (or a list that is no list) gives no
    // stored descriptor: only the device-number rule remains.
    const bool haveStored = first >= 1 && first < last && last <= static_cast<int64_t>(semicolons.size());
    if (haveStored) {
        const size_t from = semicolons[static_cast<size_t>(first - 1)] + 1;
        stored = list.substr(from, semicolons[static_cast<size_t>(last - 1)] - from);
        for (size_t i = 0; i < mDevices.size(); ++i) {
            if (mDevices[i]->descriptor == stored) {
                mActiveDevice = static_cast<int32_t>(i);
                return;
            }
        }
    }

    // No exact match (a driver update changes the build): the device number
    // and the card name.
    const size_t firstSemicolon = stored.find(';');
    const std::string numberField = stored.substr(0, firstSemicolon);
    std::string name;
    if (firstSemicolon != std::string::npos) {
        const size_t second = stored.find(';', firstSemicolon + 1);
        name = stored.substr(firstSemicolon + 1,
                             second == std::string::npos ? std::string::npos : second - firstSemicolon - 1);
    }
    int32_t m = static_cast<int32_t>(mDevices.size());
    if (!ReadLeadingInt(numberField, m) || m < 0)
        m = static_cast<int32_t>(mDevices.size());
    const bool mExists = static_cast<size_t>(m) < mDevices.size();
    if (haveStored) {
        if (mExists && name == mDevices[static_cast<size_t>(m)]->infoStrings[kInfoCardNameText].CStr()) {
            mActiveDevice = m;
            return;
        }
        // The card moved to another slot.
        for (size_t i = 0; i < mDevices.size(); ++i) {
            if (name == mDevices[i]->infoStrings[kInfoCardNameText].CStr()) {
                mActiveDevice = static_cast<int32_t>(i);
                return;
            }
        }
    }
    if (mExists)
        mActiveDevice = m;
}

bool ConfigurationManager::IsDeviceConfigured(int32_t index) {
    const cQHDeviceConfig* device = Device(index);
    return device && device->configError == 0;
}

void ConfigurationManager::ApplyDeviceSettings(int32_t index) {
    cQHDeviceConfig* device = Device(index);
    if (!device || !mAppProperties)
        return;
    if (device->configError == 0) {
        device->ApplyOptions(false);
        device->CopyDevicePropertiesTo(*mAppProperties);
    }
    device->CopyOptionPropertiesTo(*mAppProperties);
}

void ConfigurationManager::ApplyDefaultSettings(int32_t index) {
    cQHDeviceConfig* device = Device(index);
    if (!device || !mAppProperties)
        return;
    if (device->configError == 0)
        device->ApplyOptions(true);
    device->CopyOptionPropertiesTo(*mAppProperties);
}

void ConfigurationManager::RecordActiveDevice(void* adapter) {
    if (!mAppProperties)
        return;
    for (const std::unique_ptr<cQHDeviceConfig>& device : mDevices) {
        if (device->adapter != adapter)
            continue;
        device->WriteActiveDeviceNum(*mAppProperties);
        bool software = true;
        cIQHGraphicsQueries* queries = QHGetGraphicsQueries();
        ReadBool(queries && adapter ? queries->GetDeviceProperties(adapter) : nullptr, kUseSoftwareRasterizer,
                 software);
        mAppProperties->SetProperty(kUseSoftwareRasterizer, AnyBoolean(software));
        break;
    }
    std::string list = std::to_string(mDevices.size()) + ";";
    for (const std::unique_ptr<cQHDeviceConfig>& device : mDevices)
        list += device->descriptor + ";";
    mAppProperties->SetProperty(kActiveDeviceList, AnyString(list.c_str()));
}

void ConfigurationManager::SetOptionValue(const char* name, uint32_t level) {
    cQHDeviceConfig* device = Device(mCurrentDevice);
    if (!device || !name)
        return;
    const std::string property = std::string("option") + name;
    for (cQHConfigOption& option : device->options) {
        if (option.name != name || level >= option.levels.size())
            continue;
        option.currentLevel = level;
        if (mAppProperties)
            mAppProperties->SetProperty(property.c_str(), AnyUint32(level));
        device->deviceProperties->SetProperty(property.c_str(), AnyUint32(level));
        if (mAppProperties)
            option.levels[level].ApplyTo(*mAppProperties);
    }
}

const cQHConfigOption* ConfigurationManager::FindLeveledOption(const char* name) const {
    const cQHDeviceConfig* device = Device(mCurrentDevice);
    if (!device || !name)
        return nullptr;
    for (const cQHConfigOption& option : device->options)
        if (option.name == name && !option.levels.empty())
            return &option;
    return nullptr;
}

void ConfigurationManager::GetOptionValue(const char* name, uint32_t& level) {
    const cQHConfigOption* option = FindLeveledOption(name);
    level = option ? option->currentLevel : 0;
}

void ConfigurationManager::GetOptionDefault(const char* name, uint32_t& level) {
    const cQHConfigOption* option = FindLeveledOption(name);
    level = option ? option->defaultLevel : 0;
}

bool ConfigurationManager::GetOptionProperty(const char* name, const char* property, Any& value) {
    cQHDeviceConfig* device = Device(mCurrentDevice);
    const cQHConfigOption* option = device && name ? device->FindOption(name) : nullptr;
    const cQHOptionLevel* level = option ? option->Level(option->currentLevel) : nullptr;
    if (!level || !property)
        return false;
    cJBRefPtr<cJBPropertySetString> settings(new cJBPropertySetString);
    level->ApplyTo(*settings);
    return settings->CopyPropertyTo(property, value);
}

void ConfigurationManager::SetAuxiliaryProperties(cXKPropertyHolderBase* properties) {
    mAuxProperties = cJBRefPtr<cXKPropertyHolderBase>(properties);
}

void ConfigurationManager::ReadAuxiliaryProperty(const char* name, Any& value) {
    if (mAuxProperties && name)
        mAuxProperties->CopyPropertyTo(name, value);
}

void JBRegisterConfigurationManagerClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kJBCLSID_ConfigurationManager, &CreateConfigurationManager);
}
