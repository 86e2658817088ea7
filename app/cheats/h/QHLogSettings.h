#pragma once
// The log configuration commands: eleven commands of the command language
// that create log filters, formatters, file and window reporters, attach
// groups at levels, set presets, reporter properties and the global level,
// and dump the whole configuration. They run from the log settings scripts
// ("LogSettings.cheat", "UserLogSettings.cheat") at start-up, on a parser of
// their own that lives for the whole run, and from the cheat console once
// the common cheats are registered. File names that are not absolute are
// taken inside the log folder.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBCommandParser;
class cXKLogReporter;

// The optional log-window service: nothing in the program registers it; an
// optional library may, and `logWindow` then shows a reporter in a window.
constexpr uint32_t kQHSID_LogWindowService = 0x0B6B619A;
constexpr uint32_t kJBIID_cIJBLogWindowService = 0xEB6B6192;

class cIJBLogWindowService : public cIJBUnknown {
public:
    // A new reporter showing its records in a window, with one reference
    // for the caller; null when none can be made.
    virtual cXKLogReporter* CreateReporterWindow(const char* name) = 0;

protected:
    ~cIJBLogWindowService() = default;
};

// Finds the log system, the log-window service and the log folder again.
void RefreshLogSettingsContext();

// Adds the eleven commands to parser, bound to the shared log settings
// context (refreshed first). Nothing happens for a null parser.
void AddLogCommands(cIJBCommandParser* parser);

// Runs the first "LogSettings.cheat" found in the game's configuration
// folders (in the directory table's order), then the first
// "UserLogSettings.cheat" found, on the log settings parser. A failing
// script is logged; a missing one is no error.
void RunLogSettingsScripts();
