#include "app/shell/h/QHFailureHooks.h"

#include <cstdlib>
#include <exception>

void InstallRunTimeFailureHooks() { std::set_terminate(&RaiseRunTimeFailure); }

void RaiseRunTimeFailure() {
    // The crash reporter catches the abort signal like any fault, writes its
    // report and ends the process; without a reporter the system ends it.
    std::abort();
}
