#pragma once
// Failures the C++ run-time cannot unwind from (an exception that finds no
// handler, a call of a pure virtual function) end the process through the
// same crash report as a hardware fault, instead of the run-time's silent
// exit.

// Installs RaiseRunTimeFailure as the terminate handler. Pure virtual calls
// reach the terminate handler too. The program's entry calls it first.
void InstallRunTimeFailureHooks();

// Hands the failure to the crash reporter (when one is installed) and ends
// the process; never returns.
[[noreturn]] void RaiseRunTimeFailure();
