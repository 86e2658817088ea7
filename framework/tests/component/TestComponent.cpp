// A component library for the tests. It calls the program's exported entry
// points, so it loads only where the program exports them: the loader
// resolves both from the executable.

#include "framework/diagnostics/h/JBMemoryReport.h"
#include "framework/kernel/h/JBCOM.h"

extern "C" __attribute__((visibility("default"))) void* K2GTestComponentProgramDirector() {
    return JBDllGetJBCOMDirector();
}

extern "C" __attribute__((visibility("default"))) void* K2GTestComponentMemoryReport() {
    return __export__GetMemoryReport();
}
