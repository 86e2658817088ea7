#pragma once
// Termination requests: SIGINT, SIGTERM and SIGHUP are what a console
// (Ctrl-C), a service manager or a closed terminal send to ask a program to
// end, as a console or window close request does on the original platform.
//
// The first one asks for a clean quit: the handler only notes it and wakes a
// small watcher thread through a pipe, and the watcher posts the given
// message to the given thread's queue (message queues wait on condition
// variables, which a signal handler must not touch). A second request while
// the first is being handled ends the process at once with status 128 plus
// the signal number.

#include <cstdint>

namespace plat {

// Installs the handlers (keeping those they replace) and starts the
// watcher, which posts message (wParam = the signal number) to threadId.
// A signal the process inherited as ignored (nohup, a background job) stays
// ignored.
// A second install only changes where the request goes. False when the
// handlers or the watcher cannot be set up.
bool TerminationRequestsInstall(uint32_t threadId, uint32_t message);
// Puts the kept handlers back, stops the watcher and forgets any request.
void TerminationRequestsUninstall();
// The signal of the first request since the install, or 0.
int TerminationRequestSignal();

}  // namespace plat
