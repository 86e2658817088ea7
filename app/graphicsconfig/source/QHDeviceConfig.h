#pragma once
// The configuration record of one graphics adapter: what the machine and the
// adapter report, what the graphics rules script recognised and declared,
// and the two property sets the chosen option levels fill. The manager owns
// one per adapter; the script's commands work on it.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

class cIJBCommandLine;
class cIJBCommandParser;
class cIQHGraphicsQueries;
struct sQHMachineFacts;

// Indexes of the information texts, which are also the script's variable
// names and the configuration log's property names.
enum eQHInfoString : uint32_t {
    kInfoUserName,
    kInfoAppName,
    kInfoVersion,
    kInfoOSVersion,
    kInfoComputerName,
    kInfoCPU,
    kInfoAppDriverName,
    kInfoAppDriverVersion,
    kInfoMonitorName,
    kInfoMonitorAspectString,
    kInfoDriverName,
    kInfoDriverVersion,
    kInfoCardNameText,
    kInfoCardChipset,
    kInfoSoundDriverName,
    kInfoSoundCardName,
    kInfoBuildType,
    kInfoStringCount
};
extern const char* const kQHInfoStringNames[kInfoStringCount];

enum eQHInfoNumber : uint32_t {
    kInfoCpuSpeed,
    kInfoDriverBuild,
    kInfoMemory,
    kInfoFreeMemory,
    kInfoScreenWidth,
    kInfoScreenHeight,
    kInfoScreenBPP,
    kInfoScreenRefresh,
    kInfoDeviceNumber,
    kInfoMonitorAspect,
    kInfoTextureMemory,
    kInfoTextureStages,
    kInfoMaxVertexProgramVersionHWMajor,
    kInfoMaxVertexProgramVersionHWMinor,
    kInfoMaxPixelProgramVersionMajor,
    kInfoMaxPixelProgramVersionMinor,
    kInfoNumberCount
};
extern const char* const kQHInfoNumberNames[kInfoNumberCount];

// Bits of the capability flag word.
constexpr uint32_t kQHCapMMX = 1u << 0;
constexpr uint32_t kQHCapFPU = 1u << 1;
constexpr uint32_t kQHCapFixedFunctionHWTnL = 1u << 2;
constexpr uint32_t kQHCapAppControlledAA = 1u << 3;
extern const char* const kQHCapabilityFlagNames[4];

// The settings of one option level, applied in this order.
struct cQHOptionLevel {
    std::vector<std::pair<std::string, bool>> bools;
    std::vector<std::pair<std::string, uint32_t>> uints;
    std::vector<std::pair<std::string, int32_t>> sints;
    std::vector<std::pair<std::string, float>> floats;

    // Sets every entry in the set: a new name is added, an existing property
    // takes the value only when it has the same type.
    void ApplyTo(cXKPropertyHolderBase& set) const;
};

// An enumerated setting with numbered levels.
struct cQHConfigOption {
    std::string name;
    uint32_t defaultLevel = 0;
    uint32_t currentLevel = 0;
    std::vector<cQHOptionLevel> levels;

    // The level record, or null for a level the option does not have.
    const cQHOptionLevel* Level(uint32_t level) const {
        return level < levels.size() ? &levels[level] : nullptr;
    }
};

// What ReadAdapterInfo gathers from the graphics queries.
struct cQHAdapterInfo {
    uint32_t width = 0, height = 0, bitsPerPixel = 0;
    float refresh = 0.0f;
    float monitorAspect = 0.0f;
    float textureMemoryMB = 0.0f;
    bool fixedFunctionHWTnL = false;
    uint32_t textureStages = 0;
    uint32_t vertexProgramMajor = 0, vertexProgramMinor = 0;
    uint32_t pixelProgramMajor = 0, pixelProgramMinor = 0;
    // Driver texts 1 and 2, the monitor's name and aspect name, texts 3 to 6.
    cXKString appDriverName, appDriverVersion, monitorName, monitorAspectName;
    cXKString driverName, driverVersion, cardName, chipset;
    int32_t driverVersionNumbers[4] = {0, 0, 0, 0};

    void ReadAdapterInfo(cIQHGraphicsQueries* queries, void* adapter);
};

// The tag that opens a device record, so that commands handed the record as
// their context can tell it from the parser's own.
constexpr uint32_t kQHDeviceConfigTag = 0x47465843;

class cQHDeviceConfig {
public:
    cQHDeviceConfig();
    cQHDeviceConfig(const cQHDeviceConfig&) = delete;
    cQHDeviceConfig& operator=(const cQHDeviceConfig&) = delete;

    // Fills the information texts, numbers and capability flags.
    void GatherSystemInfo(int32_t number, void* adapterDevice, const sQHMachineFacts& facts,
                          cIQHGraphicsQueries* queries);
    // Prepares the record for a script run.
    void ResetDevice();
    void BuildDescriptor();

    // The first option of that exact name, or null.
    cQHConfigOption* FindOption(const char* name);
    // The option levels into the option properties, then every option's
    // current level and the device number.
    void ApplyOptions(bool useDefaults);
    // Takes the current levels from the unsigned properties "option<name>".
    void RestoreOptions(cXKPropertyHolderBase& set);
    void WriteActiveDeviceNum(cXKPropertyHolderBase& set);
    void CopyDevicePropertiesTo(cXKPropertyHolderBase& set) { CopyProperties(*deviceProperties, set); }
    void CopyOptionPropertiesTo(cXKPropertyHolderBase& set) { CopyProperties(*optionProperties, set); }
    // Walks the source from first to last and sets each property in target.
    static void CopyProperties(cXKPropertyHolderBase& source, cXKPropertyHolderBase& target);

    const uint32_t contextTag = kQHDeviceConfigTag;
    std::vector<std::string> logLines;
    uint32_t capabilityFlags = 0;
    std::array<cXKString, kInfoStringCount> infoStrings;
    std::array<float, kInfoNumberCount> infoNumbers{};
    int32_t currentOption = -1;
    int32_t currentLevel = -1;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    bool cardFound = false;
    std::string matchedVendor;
    std::string cardVendor;
    std::string cardName;
    std::string driverVersion;
    std::vector<cQHConfigOption> options;
    cJBRefPtr<cJBPropertySetString> deviceProperties;
    cJBRefPtr<cJBPropertySetString> optionProperties;
    int32_t deviceNumber = 0;
    std::string descriptor;
    void* adapter = nullptr;  // not counted
    uint32_t configError = 1;
};

// The device record a command context names, or null.
inline cQHDeviceConfig* DeviceFromContext(void* context) {
    return context && *static_cast<const uint32_t*>(context) == kQHDeviceConfigTag
               ? static_cast<cQHDeviceConfig*>(context)
               : nullptr;
}

// The name a monitor's aspect ratio goes by: "4:3", "5:4", "16:9" or
// "<<UNRECOGNIZED>>".
const char* MonitorAspectName(float aspect);
// Reads "%d.%d.%d.%d" by hand: the count of numbers read (stops at the first
// that fails); values beyond 32 bits saturate.
int ReadDottedNumbers(const char* text, int32_t out[4]);
// Answers whether the program may choose antialiasing itself; the driver's
// control-panel library does not exist here, so always true.
bool QueryAppControlledAA();

// ---- The graphics rules script

// The largest level a `setting` line may name, plus one.
constexpr uint32_t kQHMaxOptionLevels = 4096;

// The script's own commands and functions, working on device.
void AddConfigCommands(cIJBCommandParser& parser, cQHDeviceConfig& device);
// Everything an initialised parser needs to run the script on device: the
// context, the configuration commands, the property commands on the device
// properties, the capability functions on its adapter and the preset
// variables. activeDevice decides "isNewDevice"; commandLine may be null.
void SetUpConfigParser(cIJBCommandParser& parser, cQHDeviceConfig& device, int32_t activeDevice,
                       const cIJBCommandLine* commandLine);
// Finds "Graphics Rules.kygr", runs it on a new parser and shuts that down;
// every failure leaves as nJBCommandParser::cError.
void RunConfigScript(cQHDeviceConfig& device, int32_t activeDevice);
