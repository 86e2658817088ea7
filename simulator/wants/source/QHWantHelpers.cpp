// Small helpers of the want code: the order of instances and the live
// object of a neighbour.

#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"

bool QHCompareWantInstances(cIQHWantInstance* a, cIQHWantInstance* b) {
    if (!a || !b)
        return false;
    if (a->GetWantID() != b->GetWantID())
        return a->GetWantID() < b->GetWantID();
    const sQHWantSubject& x = a->GetSubject();
    const sQHWantSubject& y = b->GetSubject();
    if (x.kind != y.kind)
        return x.kind < y.kind;
    return static_cast<int16_t>(x.id) < static_cast<int16_t>(y.id);
}

cIJBUnknown* QHFindPersonObject(int16_t neighbourId) {
    return QHGetWantServices().FindPersonObject(neighbourId);
}
