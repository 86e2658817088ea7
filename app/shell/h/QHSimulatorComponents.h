#pragma once
// Hands the simulation the application service's components: the table of
// component getters the behaviour machine and the simulator read, each
// getter looking the component up in the application service when called.

// Installs the table (the start-up does, once the application service is
// registered). Getters answer null, 0 or false while a component is missing.
void QHInstallSimulatorComponents();
