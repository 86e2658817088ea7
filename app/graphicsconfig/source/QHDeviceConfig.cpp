// The device record: hardware and system information, the descriptor that
// recognises an adapter between runs, and the option levels.

#include "app/graphicsconfig/source/QHDeviceConfig.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/h/QHGraphicsQueries.h"
#include "app/shell/h/QHAppProperties.h"
#include "framework/maths/h/JBFloat.h"
#include "framework/text/h/JBTextUtils.h"

const char* const kQHInfoStringNames[kInfoStringCount] = {
    "userName",     "appName",       "version",         "osVersion",       "computerName",   "CPU",
    "appDriverName", "appDriverVersion", "monitorName", "monitorAspectString", "driverName", "driverVersion",
    "cardNameText", "cardChipset",   "soundDriverName", "soundCardName",   "buildType",
};

const char* const kQHInfoNumberNames[kInfoNumberCount] = {
    "cpuSpeed",      "driverBuild",   "memory",        "freeMemory",     "screenWidth",
    "screenHeight",  "screenBPP",     "screenRefresh", "deviceNumber",   "monitorAspect",
    "textureMemory", "textureStages", "maxVertexProgramVersionHWMajor", "maxVertexProgramVersionHWMinor",
    "maxPixelProgramVersionMajor", "maxPixelProgramVersionMinor",
};

const char* const kQHCapabilityFlagNames[4] = {"MMX", "FPU", "fixedFunctionHWTnL", "appControlledAA"};

namespace {

constexpr const char* kBuildType = "ReleaseSRT";
constexpr const char* kUnknown = "Unknown";
constexpr const char* kNetBurstSuffix = " (NetBurst)";
constexpr const char* kActiveDeviceNum = "activeDeviceNum";
constexpr const char* kOptionPrefix = "option";

// Processor feature bits of the identification's feature word.
constexpr uint32_t kFeatureFPU = 1u << 0;
constexpr uint32_t kFeatureMMX = 1u << 23;

// The Pentium 4 family reports brand indexes 10 to 15; its clock is quoted
// as it stands, every other processor's is scaled to compare with it.
constexpr uint32_t kNetBurstFirstBrand = 10;
constexpr uint32_t kNetBurstLastBrand = 15;
constexpr float kNonNetBurstClockScale = 1.4f;

// The two "%04x" fields of the chipset text "Vendor: %04x, Device: %04x, ...".
constexpr uint32_t kChipsetVendorAt = 8;
constexpr uint32_t kChipsetDeviceAt = 22;
constexpr uint32_t kChipsetMinimumLength = 26;

uint32_t HexField(const cXKString& text, uint32_t at) {
    char field[5] = {};
    std::memcpy(field, text.CStr() + at, 4);
    return ParseHexUInt32(field);
}

std::string OptionPropertyName(const std::string& option) { return kOptionPrefix + option; }

}  // namespace

void cQHOptionLevel::ApplyTo(cXKPropertyHolderBase& set) const {
    for (const auto& [name, value] : bools)
        set.SetProperty(name.c_str(), AnyBoolean(value));
    for (const auto& [name, value] : uints)
        set.SetProperty(name.c_str(), AnyUint32(value));
    for (const auto& [name, value] : sints)
        set.SetProperty(name.c_str(), AnySint32(value));
    for (const auto& [name, value] : floats)
        set.SetProperty(name.c_str(), AnyFloat32(value));
}

// ---------------------------------------------------------------- information

const char* MonitorAspectName(float aspect) {
    if (std::fabs(aspect - 1.3333334f) <= 0.05f)
        return "4:3";
    if (std::fabs(aspect - 1.25f) <= 0.05f)
        return "5:4";
    if (std::fabs(aspect - 1.7777778f) <= 0.05f)
        return "16:9";
    return "<<UNRECOGNIZED>>";
}

int ReadDottedNumbers(const char* text, int32_t out[4]) {
    const char* p = text ? text : "";
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != '.')
                return i;
            ++p;
        }
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            return i;
        int64_t value = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (value <= INT32_MAX)
                value = value * 10 + (*p - '0');
        if (negative)
            value = -value;
        out[i] = value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value);
    }
    return 4;
}

bool QueryAppControlledAA() { return true; }

void cQHAdapterInfo::ReadAdapterInfo(cIQHGraphicsQueries* queries, void* adapter) {
    if (!queries || !adapter)
        return;
    sQHDisplayMode mode;
    queries->GetCurrentMode(adapter, mode);
    width = mode.width;
    height = mode.height;
    bitsPerPixel = mode.bitsPerPixel;
    refresh = mode.refresh;

    textureStages = queries->GetIntCap(adapter, 2);
    vertexProgramMajor = queries->GetIntCap(adapter, 4);
    vertexProgramMinor = queries->GetIntCap(adapter, 5);
    pixelProgramMajor = queries->GetIntCap(adapter, 8);
    pixelProgramMinor = queries->GetIntCap(adapter, 9);
    textureMemoryMB = static_cast<float>(queries->GetIntCap(adapter, 0)) * (1.0f / 1048576.0f);
    fixedFunctionHWTnL = queries->GetBoolCap(adapter, 0);

    cIJBString* const texts[kQHDriverTextCount] = {&appDriverName, &appDriverVersion, &driverName,
                                                   &driverVersion, &cardName,         &chipset};
    queries->GetDriverDescription(adapter, texts);
    ReadDottedNumbers(driverVersion.CStr(), driverVersionNumbers);

    queries->GetMonitor(adapter, monitorName, monitorAspect);
    monitorAspectName.SetCStr(MonitorAspectName(monitorAspect));
}

cQHDeviceConfig::cQHDeviceConfig()
    : deviceProperties(new cJBPropertySetString), optionProperties(new cJBPropertySetString) {}

void cQHDeviceConfig::GatherSystemInfo(int32_t number, void* adapterDevice, const sQHMachineFacts& facts,
                                       cIQHGraphicsQueries* queries) {
    for (cXKString& text : infoStrings)
        text.SetCStr("");
    infoNumbers.fill(0.0f);
    capabilityFlags = 0;
    infoStrings[kInfoBuildType].SetCStr(kBuildType);

    infoStrings[kInfoUserName].SetCStr(facts.userName.c_str());
    infoStrings[kInfoAppName].SetCStr(facts.appName.c_str());
    infoStrings[kInfoVersion].SetCStr(facts.version.c_str());
    infoStrings[kInfoOSVersion].SetCStr(facts.osVersion.c_str());
    infoStrings[kInfoCPU].SetCStr(facts.cpuVendor.empty() ? kUnknown : facts.cpuVendor.c_str());
    infoStrings[kInfoComputerName].SetCStr(facts.computerName.c_str());

    if (facts.cpuFeatures & kFeatureMMX)
        capabilityFlags |= kQHCapMMX;
    if (facts.cpuFeatures & kFeatureFPU)
        capabilityFlags |= kQHCapFPU;

    float& speed = infoNumbers[kInfoCpuSpeed];
    speed = static_cast<float>(facts.measuredMHz);
    if (facts.registryMHz != 0 && static_cast<float>(facts.registryMHz) > speed)
        speed = static_cast<float>(facts.registryMHz);
    if (facts.cpuVendor == "GenuineIntel" && facts.cpuBrandIndex >= kNetBurstFirstBrand &&
        facts.cpuBrandIndex <= kNetBurstLastBrand)
        infoStrings[kInfoCPU].AppendCStr(kNetBurstSuffix);
    else
        speed *= kNonNetBurstClockScale;

    infoNumbers[kInfoMemory] = static_cast<float>(facts.memoryMB);
    infoNumbers[kInfoFreeMemory] = static_cast<float>(facts.freeMemoryMB);

    cQHAdapterInfo info;
    info.ReadAdapterInfo(queries, adapterDevice);
    if (info.fixedFunctionHWTnL)
        capabilityFlags |= kQHCapFixedFunctionHWTnL;
    if (QueryAppControlledAA())
        capabilityFlags |= kQHCapAppControlledAA;

    infoNumbers[kInfoScreenWidth] = static_cast<float>(info.width);
    infoNumbers[kInfoScreenHeight] = static_cast<float>(info.height);
    infoNumbers[kInfoScreenBPP] = static_cast<float>(info.bitsPerPixel);
    infoNumbers[kInfoScreenRefresh] = info.refresh;
    infoNumbers[kInfoDeviceNumber] = static_cast<float>(number);
    infoNumbers[kInfoMonitorAspect] = info.monitorAspect;
    infoNumbers[kInfoTextureMemory] = info.textureMemoryMB;
    infoNumbers[kInfoTextureStages] = static_cast<float>(info.textureStages);
    infoNumbers[kInfoMaxVertexProgramVersionHWMajor] = static_cast<float>(info.vertexProgramMajor);
    infoNumbers[kInfoMaxVertexProgramVersionHWMinor] = static_cast<float>(info.vertexProgramMinor);
    infoNumbers[kInfoMaxPixelProgramVersionMajor] = static_cast<float>(info.pixelProgramMajor);
    infoNumbers[kInfoMaxPixelProgramVersionMinor] = static_cast<float>(info.pixelProgramMinor);
    infoNumbers[kInfoDriverBuild] = static_cast<float>(info.driverVersionNumbers[3]);

    infoStrings[kInfoAppDriverName] = info.appDriverName;
    infoStrings[kInfoAppDriverVersion] = info.appDriverVersion;
    infoStrings[kInfoMonitorName] = info.monitorName;
    infoStrings[kInfoMonitorAspectString] = info.monitorAspectName;
    infoStrings[kInfoDriverName] = info.driverName;
    infoStrings[kInfoDriverVersion] = info.driverVersion;
    infoStrings[kInfoCardNameText] = info.cardName;
    infoStrings[kInfoCardChipset] = info.chipset;
    infoStrings[kInfoSoundDriverName].SetCStr(kUnknown);
    infoStrings[kInfoSoundCardName].SetCStr(kUnknown);
}

void cQHDeviceConfig::ResetDevice() {
    vendorId = 0;
    deviceId = 0;
    const cXKString& chipset = infoStrings[kInfoCardChipset];
    if (chipset.Length() > kChipsetMinimumLength) {
        vendorId = HexField(chipset, kChipsetVendorAt);
        deviceId = HexField(chipset, kChipsetDeviceAt);
    }
    currentOption = -1;
    currentLevel = -1;
    options.clear();
    cardFound = false;
    matchedVendor.clear();
    cardVendor.clear();
    cardName.clear();
    driverVersion = infoStrings[kInfoDriverVersion].CStr();
    configError = 1;
}

void cQHDeviceConfig::BuildDescriptor() {
    std::string card = infoStrings[kInfoCardNameText].CStr();
    for (char& c : card)
        if (c == ';')
            c = ' ';
    cXKString text;
    text.Format("%d;%s;%04x;%04x;%d;%s", deviceNumber, card.c_str(), vendorId, deviceId,
                FloatToInt32Saturated(infoNumbers[kInfoDriverBuild]), infoStrings[kInfoDriverVersion].CStr());
    descriptor = text.CStr();
}

// ---------------------------------------------------------------- options

cQHConfigOption* cQHDeviceConfig::FindOption(const char* name) {
    for (cQHConfigOption& option : options)
        if (option.name == name)
            return &option;
    return nullptr;
}

void cQHDeviceConfig::ApplyOptions(bool useDefaults) {
    for (const cQHConfigOption& option : options)
        if (const cQHOptionLevel* level = option.Level(useDefaults ? option.defaultLevel : option.currentLevel))
            level->ApplyTo(*optionProperties);
    for (const cQHConfigOption& option : options)
        optionProperties->SetProperty(OptionPropertyName(option.name).c_str(), AnyUint32(option.currentLevel));
    WriteActiveDeviceNum(*optionProperties);
}

void cQHDeviceConfig::RestoreOptions(cXKPropertyHolderBase& set) {
    const size_t prefixLength = std::strlen(kOptionPrefix);
    std::string name;
    Any* value = nullptr;
    for (bool more = set.First(&name, &value); more; more = set.Next(&name, &value)) {
        if (!value || value->GetTypeId() != AnyUint32::kTypeId || name.size() < prefixLength ||
            !TextEqualsNoCase(name.c_str(), kOptionPrefix, prefixLength))
            continue;
        if (cQHConfigOption* option = FindOption(name.c_str() + prefixLength))
            option->currentLevel = static_cast<const AnyUint32*>(value)->Get();
    }
}

void cQHDeviceConfig::WriteActiveDeviceNum(cXKPropertyHolderBase& set) {
    set.SetProperty(kActiveDeviceNum, AnySint32(deviceNumber));
}

void cQHDeviceConfig::CopyProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target) {
    cQHPropertyManager::CopyAllProperties(source, target);
}
