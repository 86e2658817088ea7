#pragma once
// Registers every class of the behaviour resources with a director.

class cJBCOMDirector;

void QHRegisterBehaviourClasses(cJBCOMDirector& director);
