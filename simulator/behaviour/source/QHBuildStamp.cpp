#include "simulator/behaviour/h/QHObjectErrorReport.h"

// The stamp comes from the build configuration (simulator/CMakeLists.txt),
// not from the compiler's date macros, which a compiler cache would freeze.
#ifndef K2G_BUILD_STAMP
#define K2G_BUILD_STAMP "unknown"
#endif

const char* QHBuildStamp() { return K2G_BUILD_STAMP; }
