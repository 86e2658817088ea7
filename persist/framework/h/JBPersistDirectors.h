#pragma once
// The persistence library's two class directors. Neither is a library
// director of its own: the game's persistence director adds both as
// children, the database director first, so that the component object finds
// every class of the library through it.

#include <cstdint>

class cJBCOMDirector;

constexpr uint32_t kJBDirectorID_Persist = 0xC3CAEC3B;
constexpr uint32_t kJBDirectorID_PersistImage = 0xA431A334;

// The database, stream and service classes. Its OnStart creates the
// persistence service and registers it with the framework (service table
// and idle list); the game runs its own director's OnStart instead.
cJBCOMDirector* GetPersistDirectorB();
// The image and cursor resource classes.
cJBCOMDirector* GetPersistDirectorA();
