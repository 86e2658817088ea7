#pragma once
// The steps of the application's start-up hooks that stand on their own:
// the language choice, the benchmark switches, the input-method switch and
// the crash-report uploader's command line. The hooks themselves are members
// of cQHApplication.

#include <cstdint>
#include <string>
#include <vector>

class cIJBCommandLine;
class cIJBLocaleService;

// The uploader program of the program folder that sends the reports of
// earlier crashes; the start passes over it when it is not installed.
constexpr const char* kQHCrashUploaderName = "Kyns2CrashUploader";
// Its flag for runs of the in-house test tool.
constexpr const char* kQHCrashUploaderTestToolFlag = "-autoTest";

// The installer's language code (1 to 24) as a framework language id; -1
// for the codes without a language of their own and for any other code.
int32_t QHLanguageFromInstallerCode(uint32_t code);

// A 32-bit value of the newest installed product's registry key (under the
// local machine) with suffix appended to the key; false when there is no
// such product, key or value.
bool QHReadProductRegistryDword(const char* name, const char* suffix, uint32_t& out);

// The language of the run: the one the switch "l" names when the locale
// service knows the name, else the installer's language code of the
// registry ("Language" of "\1.0"), else 1. Sets it on the locale service
// (when there is one) and returns it.
int32_t QHSelectLanguage(const cIJBCommandLine* commandLine, cIJBLocaleService* locale);

// With "benchLengthMS" or "benchLengthSimTicks" on the command line, appends
// "-perfTrackExecution" so that later readers see that switch. True when it
// appended.
bool QHAppendBenchmarkSwitch(cIJBCommandLine& commandLine);

// False when the switch "IME" says "off" or "disabled" (in any letter case).
bool QHInputMethodsWanted(const cIJBCommandLine* commandLine);

// The uploader's argument vector, program path first; the path's "/" become
// "\" as the uploader expects.
std::vector<std::string> QHCrashUploaderArgs(const std::string& programPath, const std::string& logFolder,
                                             bool noUpload, bool noLog, bool testTool);
