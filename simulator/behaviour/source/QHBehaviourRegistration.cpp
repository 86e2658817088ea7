#include "simulator/behaviour/h/QHBehaviourRegistration.h"

#include "framework/kernel/h/JBCOMDirector.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"

void QHRegisterBehaviourClasses(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHBehaviorTree, &QHCreateBehaviorTree);
    director.RegisterClassFactory(kQHCLSID_cQHTreeNode, &QHCreateTreeNode);
    director.RegisterClassFactory(kQHCLSID_cQHTreeFinder, &QHCreateTreeFinder);
    director.RegisterClassFactory(kQHCLSID_cQHBehaviorConstants, &QHCreateBehaviorConstants);
    director.RegisterClassFactory(kQHCLSID_cQHObjectFunctionTable, &QHCreateObjectFunctionTable);
    director.RegisterClassFactory(kQHCLSID_cQHAttributeArrayTable, &QHCreateAttributeArrayTable);
    director.RegisterClassFactory(kQHCLSID_cQHAttributeArray, &QHCreateAttributeArray);
    director.RegisterClassFactory(kQHCLSID_cQHTreeConstantNames, &QHCreateTreeConstantNames);
    director.RegisterClassFactory(kQHCLSID_cQHTreeLabels, &QHCreateTreeLabels);
    director.RegisterClassFactory(kQHCLSID_cQHTreeTable, &QHCreateTreeTable);
    director.RegisterClassFactory(kQHCLSID_cQHTreeTableEntry, &QHCreateTreeTableEntry);
    director.RegisterClassFactory(kQHCLSID_cQHTreeTableFactory, &QHCreateTreeTableFactory);
    director.RegisterClassFactory(kQHCLSID_cQHPrimitiveDescriber, &QHCreatePrimitiveDescriber);
    director.RegisterClassFactory(kQHCLSID_cQHMotiveVector, &QHCreateMotiveVector);
}
