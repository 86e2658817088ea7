#pragma once
// The program's entry code: carries the framework through its start, run and
// shut-down phases with the given application.

#include <cstdint>

class cIJBCommandLine;
class cIJBUnknown;
class cJBFrameWork;

// Makes framework the global framework and the application's interface
// (id 102) the global application, starts the framework with the command
// line, runs the main loop only when the start succeeded, and always shuts
// down. Returns the framework's exit code: 0 after a clean run, -1 after a
// failed start or when the object is no application.
int32_t RunApplicationPhases(cJBFrameWork* framework, cIJBUnknown* application,
                             const cIJBCommandLine& commandLine);

// The application object of the phases that are running, for the message
// hook of the main loop; null outside RunApplicationPhases. No reference.
cIJBUnknown* GetPhasesApplication();
