#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHSimulatorSystemService.h"

cIJBSystemService* QHCreateSimulatorSystemService() {
    cIJBSystemService* service = new cQHSimulatorSystem;
    service->AddRef();
    return service;
}
