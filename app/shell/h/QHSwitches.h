#pragma once
// Two start-up steps driven by the command line, run once the user data tree
// exists: the program ini file may append arguments to the command line, and
// the debug-level and log switches set up the framework's debug level, its
// standard streams and the log system's reporters.
//
// Both are plain functions over the framework so that the start-up calls
// them directly; the overloads that take their collaborators are what the
// no-argument versions run on the framework's own objects.

#include <cstdint>

class cIJBCommandLine;
class cIJBFrameWork;
class cIJBLogSystem;
class cIJBUnknown;

// Switches the shell acts on here.
constexpr const char* kSwitchJBDebugLevel = "jbdebuglevel";
constexpr const char* kSwitchLogServiceLevel = "logServiceLevel";
constexpr const char* kSwitchLoadLog = "loadLog";
constexpr const char* kSwitchSessionLog = "sessionLog";

// The program ini file's section and key of extra arguments.
constexpr const char* kIniCommandLineSection = "CommandLine";
constexpr const char* kIniCommandLineAppendKey = "Append";

// Adds the extra arguments of the program ini file to the framework's
// command line; nothing when the framework, the file or the key is missing.
void AppendIniCommandLine();
// The same for a given ini file and command line (the "iniContext" switch
// of that command line chooses context sections). Returns how many
// arguments were appended.
int32_t AppendIniCommandLine(cIJBCommandLine& commandLine, const char* iniPath);

// Sets the debug level, the standard streams and the log reporters from the
// framework's command line; nothing without a framework.
void ApplyLogSwitches();
// The same on given objects; a null log system leaves out every reporter
// step.
void ApplyLogSwitches(cIJBFrameWork& framework, const cIJBCommandLine& commandLine, cIJBLogSystem* log);

// The reading of "jbdebuglevel": a leading decimal number (blanks and a sign
// allowed before it, anything after it ignored) from 0 to 2; -1 for any
// other value.
int32_t ParseDebugLevelSwitch(const char* text);

// ---- Later subsystems plug in here

// Makes the cheat console service, already asked to stay hidden, with one
// reference for the caller; null when the program has no console. Its output
// stream (when it answers the output-stream id) becomes the "AppConsole" log
// reporter, and its system-service face is registered with the framework.
using QHCheatConsoleFactory = cIJBUnknown* (*)();
void SetCheatConsoleFactory(QHCheatConsoleFactory factory);

// Runs the log settings scripts; called after the console's reporter exists
// so that the scripts can configure it.
using QHLogSettingsRunner = void (*)();
void SetLogSettingsRunner(QHLogSettingsRunner runner);
