// The configuration log: what the configuration run found and decided, as
// lines that are property commands where they name a property, and where to
// upload it.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "app/graphicsconfig/source/QHConfigurationManagerImpl.h"
#include "framework/io/h/QHTextFiles.h"
#include "app/shell/h/QHUserDirectories.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/system/h/XKDate.h"
#include "framework/text/h/JBCommandLine.h"

namespace {

constexpr const char* kLogSuffix = "-config-log.txt";
constexpr const char* kDefaultUploadFolder = "pub/incoming/configs/";

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

// One line per property of the five plain types, then an empty line.
void DumpProperties(cXKPropertyHolderBase* set, std::vector<std::string>& lines) {
    std::string name;
    Any* value = nullptr;
    for (bool more = set && set->First(&name, &value); more; more = set->Next(&name, &value)) {
        if (!value)
            continue;
        switch (value->GetTypeId()) {
            case AnyBoolean::kTypeId:
                lines.push_back(Printf("boolProp   %s %s", name.c_str(),
                                       static_cast<AnyBoolean*>(value)->Get() ? "true" : "false"));
                break;
            case AnySint32::kTypeId:
                lines.push_back(Printf("sintProp   %s %" PRId32, name.c_str(), static_cast<AnySint32*>(value)->Get()));
                break;
            case AnyUint32::kTypeId:
                lines.push_back(Printf("uintProp   %s %" PRIu32, name.c_str(), static_cast<AnyUint32*>(value)->Get()));
                break;
            case AnyFloat32::kTypeId:
                lines.push_back(Printf("floatProp  %s %g", name.c_str(),
                                       static_cast<double>(static_cast<AnyFloat32*>(value)->Get())));
                break;
            case AnyString::kTypeId:
                lines.push_back(Printf("stringProp %s %s", name.c_str(), static_cast<AnyString*>(value)->CStr()));
                break;
            default:
                break;
        }
    }
    lines.emplace_back();
}

void DeviceReport(const cQHDeviceConfig& device, std::vector<std::string>& lines) {
    lines.emplace_back("Options");
    lines.emplace_back("-------");
    for (const cQHConfigOption& option : device.options)
        lines.push_back(Printf("uintProp %s %" PRIu32 " #default: %" PRIu32, option.name.c_str(), option.currentLevel,
                               option.defaultLevel));
    lines.emplace_back();
    lines.emplace_back("Option properties");
    lines.emplace_back("-----------------");
    DumpProperties(device.optionProperties.Get(), lines);
    lines.emplace_back("Device properties");
    lines.emplace_back("-----------------");
    DumpProperties(device.deviceProperties.Get(), lines);
}

bool WriteLines(cXKTextFile& file, void* context) {
    for (const std::string& line : *static_cast<const std::vector<std::string>*>(context))
        if (!file.WriteLine(line.data(), static_cast<uint32_t>(line.size())))
            return false;
    return true;
}

std::string Lower(const cXKString& text) {
    cXKString lower(text);
    lower.MakeLower();
    return lower.CStr();
}

}  // namespace

void ConfigurationManager::WriteLog() {
    const cIJBCommandLine* commandLine = CommandLine();
    cXKString value;
    if (commandLine && commandLine->FindSwitch("cardConfig", value, false))
        return;
    if (commandLine && commandLine->FindSwitch("writeLog", value, false) && Lower(value) == "off")
        return;
    if (mDevices.empty())
        return;

    // Without a log folder there is nowhere to write.
    cXKString folder;
    if (!GetUserDirectory(kDirLogs, &folder, 0, 0, kDataSetsAll) || folder.Length() == 0)
        return;
    // The computer name becomes part of a file name in the log folder.
    std::string computer = mDevices.front()->infoStrings[kInfoComputerName].CStr();
    for (char& c : computer)
        if (c == '/' || c == '\\')
            c = '_';
    mLogPath = std::string(folder.CStr()) + computer + kLogSuffix;

    std::vector<std::string> lines;
    cXKString date;
    cXKDate().Format(date, 0);
    cXKDateTime now;
    now.SetToNow();
    lines.push_back(Printf("Log generated on %s, %02d:%02d", date.CStr(), now.GetHour(), now.GetMinute()));
    lines.emplace_back();
    for (const std::unique_ptr<cQHDeviceConfig>& device : mDevices)
        lines.insert(lines.end(), device->logLines.begin(), device->logLines.end());
    lines.emplace_back();
    lines.emplace_back("Global properties");
    lines.emplace_back("-----------------");
    DumpProperties(mAppProperties.Get(), lines);
    lines.emplace_back();
    for (const std::unique_ptr<cQHDeviceConfig>& device : mDevices) {
        lines.push_back(Printf("Device %" PRId32, device->deviceNumber));
        lines.emplace_back("--------");
        lines.emplace_back();
        DeviceReport(*device, lines);
    }
    // A log that cannot be written is simply missing.
    QHReplaceTextFile(mLogPath.c_str(), &WriteLines, &lines);
}

bool ConfigurationManager::GetLogUpload(cIJBString& host, cIJBString& folder, cIJBString& file) {
    const cIJBCommandLine* commandLine = CommandLine();
    cXKString value;
    bool wanted = commandLine && commandLine->FindSwitch("uploadLog", value, false) && Lower(value) == "on";
    if (!wanted) {
        AnyBoolean testing(false);
        wanted = mAppProperties && mAppProperties->CopyPropertyTo("testingCheatsEnabled", testing) && testing.Get();
    }
    if (wanted && !mLogPath.empty()) {
        // No host is built in: only the command line names one.
        std::string uploadHost;
        std::string uploadFolder = kDefaultUploadFolder;
        if (commandLine && commandLine->FindSwitch("configLog", value, false)) {
            // The words compare without case; a host and folder keep theirs.
            const std::string word = Lower(value);
            const std::string text = value.CStr();
            if (word == "off")
                return false;
            if (word != "on") {
                const size_t slash = text.find('/');
                uploadHost = text.substr(0, slash);
                if (slash != std::string::npos && slash + 1 < text.size())
                    uploadFolder = text.substr(slash + 1);
            }
        }
        if (!uploadHost.empty()) {
            host.SetCStr(uploadHost.c_str());
            folder.SetCStr(uploadFolder.c_str());
            file.SetCStr(mLogPath.c_str());
            return true;
        }
    }
    host.SetCStr("");
    folder.SetCStr("");
    file.SetCStr("");
    return false;
}
