#include "simulator/sim/h/QHKynCOMDirector.h"

// The simulation system service is not built yet: nothing to register.
cIJBSystemService* QHCreateSimulatorSystemService() { return nullptr; }
