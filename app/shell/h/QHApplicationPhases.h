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

// The three phases inside the guard against graphics failures: a failing
// device shows its fatal box and ends the process with -1 (status 255) at
// once, without the shut-down. Returns only when no such failure happened.
int32_t RunApplicationGuarded(cJBFrameWork* framework, cIJBUnknown* application,
                              const cIJBCommandLine& commandLine);

// The program's run: guarded while the application's crash reporter is
// installed (it writes the report of any other fault and ends the process
// with status 255), unguarded otherwise. Returns the framework's exit code.
int32_t RunApplication(cJBFrameWork* framework, cIJBUnknown* application, const cIJBCommandLine& commandLine);
