#pragma once
// The directors of the program's libraries above the framework, the table of
// their getters that the program hands down to the framework, and the
// application's own director at the top of the tree.

#include <cstdint>

class cJBCOMDirector;
struct sJBProgramDirectorTable;

// Each returns its library's director, one static object built on first
// use. Until a library brings its classes, its director answers none.
cJBCOMDirector* GetGraphicsDirector();      // the scene module
cJBCOMDirector* GetGfxLibraryDirector();    // the graphics device library
cJBCOMDirector* GetDraw2DDirector();
cJBCOMDirector* GetGameUIDirector();
cJBCOMDirector* GetPersistenceDirector();
cJBCOMDirector* GetKynCOMDirector();        // the simulator
cJBCOMDirector* GetRoutingDirector();
cJBCOMDirector* GetWebServicesDirector();
cJBCOMDirector* GetAudioCOMDirector();
cJBCOMDirector* GetScriptDirector();
cJBCOMDirector* GetScriptDirectorB();
cJBCOMDirector* GetVideoCaptureDirector();
// The application shell's own two library directors.
cJBCOMDirector* GetCommonCOMDirector();
cJBCOMDirector* GetCommonCOMDirectorB();

// The getters above as one table.
const sJBProgramDirectorTable& GetProgramDirectorGetters();
// Hands the table to the framework; the application's director does this
// before it builds its tree.
void InstallProgramDirectorTable();

constexpr uint32_t kQHDirectorID_AppFW = 0x64EF0AF8;

// The application's director: the framework's class director, the scene
// module, the shell's common director, the script director, the ten library
// directors, then the shell's second director, video capture and the second
// script director. Its OnStart starts the library directors. The
// application adds it to the program director and starts it.
cJBCOMDirector* GetAppFWCOMDirector();
