// The object operations whose behaviour arrives with later parts of the
// object: saving and loading, placement and movement, slots and
// containment, scene hooks, lifecycle, materials, text tokens, the error
// report and the operand and primitive machinery. Until then each gives its
// missing answer (0, null, false, nothing; a location out parameter stays as
// it was given), which callers treat as "not available".
#include "framework/maths/h/JBVector.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

int32_t cQHObjectInstance::GetCatalogDefinitionField61() {
    return 0;
}

int32_t cQHObjectInstance::GetPartCount() {
    return 0;
}

bool cQHObjectInstance::IsPostTransformed() {
    return false;
}

bool cQHObjectInstance::SameGroup(cIQHObjectInstance*) {
    return false;
}

bool cQHObjectInstance::AcceptsDrop(int32_t) {
    return false;
}

int32_t cQHObjectInstance::HandleBreak(cQHTreeStackFrame*, cIQHTreeNode*) {
    return 0;
}

JBWord cQHObjectInstance::ForwardToSceneObject(JBWord) {
    return 0;
}

