#pragma once
// The directors of the program's libraries above the framework, the table of
// their getters that the program hands down to the framework, and the
// application's own director at the top of the tree.

#include <cstdint>

// GetScriptDirector and GetScriptDirectorB come with the scripting library,
// GetKynCOMDirector with the simulator.
#include "scripting/h/JBScriptDirector.h"
#include "simulator/sim/h/QHKynCOMDirector.h"

class cJBCOMDirector;
struct sJBProgramDirectorTable;

// Each returns its library's director, one static object built on first
// use. Until a library brings its classes, its director answers none.
cJBCOMDirector* GetGraphicsDirector();      // the scene module
cJBCOMDirector* GetGfxLibraryDirector();    // the graphics device library
cJBCOMDirector* GetDraw2DDirector();
cJBCOMDirector* GetGameUIDirector();
// GetPersistenceDirector comes with the game persistence library
// (persist/game/h/QHPersistSystem.h).
cJBCOMDirector* GetRoutingDirector();
cJBCOMDirector* GetWebServicesDirector();
cJBCOMDirector* GetAudioCOMDirector();       // defined with the stand-ins
cJBCOMDirector* GetVideoCaptureDirector();
// The application shell's own two library directors.
cJBCOMDirector* GetCommonCOMDirector();
cJBCOMDirector* GetCommonCOMDirectorB();
// The command parser's director; the scene module's start-up adds it to the
// tree, and the application's director does until that module exists.
cJBCOMDirector* GetParserCOMDirector();

// The getters above as one table.
const sJBProgramDirectorTable& GetProgramDirectorGetters();
// Hands the table to the framework; the application's director does this
// before it builds its tree.
void InstallProgramDirectorTable();

constexpr uint32_t kQHDirectorID_AppFW = 0x64EF0AF8;

// The application's director. Its children, in the order its GetClassObject
// asks them: the framework's class director, the scene module, the shell's
// common director, the script library's second director, the ten library
// directors, the shell's second director, video capture and the script
// director. Its own classes: the locale service, the window-message server,
// the path-less file and the game-state controller. Its OnStart registers
// the locale service and both message servers, starts the library directors,
// the shell's two directors and the script director, registers the object
// material override service, starts video capture and registers the UI
// services. The application adds it to the program director and starts it.
cJBCOMDirector* GetAppFWCOMDirector();
