#pragma once
// The cheats every run of the game has, and the start-up cheat scripts:
// `run` (a cheat script file), `help` (the visible cheats with their help,
// as log records), `gameVersion`, inert placeholders for reserved names, the
// application-property commands, the log configuration commands, `vsync` and
// the graphics capability functions. The
// neighbourhood manager's start-up sets them up once, through the hook the
// application installs (QHInstallCheatHooks).

#include <cstdint>

class cIJBCommandParser;
class cIJBLogSystem;

// Adds the common cheats to parser (the cheat manager's); a name that is
// already registered is replaced. Nothing happens for a null parser.
void RegisterCommonCheats(cIJBCommandParser* parser);

// Runs "globalStartup.cheat" of the game's configuration folder, then
// "userStartup.cheat" of the user's, through the cheat manager's parser. A
// missing script is skipped silently; a failing one is logged and the other
// still runs.
void RunStartupCheatScripts();

// Logs the program's description, version and build configuration as one
// record of the group "GameVersion" at the given level: the `gameVersion`
// cheat's line, which also opens every log file at start-up.
void QHLogGameVersion(cIJBLogSystem& log, int32_t level);

// Installs what the application plugs into the lower libraries at start-up:
// the cheat console's factory and the log settings scripts (for the log
// switches), and the setting-up of the common cheats and start-up scripts
// (for the neighbourhood manager's start-up).
void QHInstallCheatHooks();
