// The geometry library's director: one static object that registers the
// shape classes, so callers create shapes by class id through the component
// object.

#include "framework/geometry/h/JBGeometryDirector.h"

#include <new>

#include "framework/geometry/h/JBShapes.h"
#include "framework/kernel/h/JBCOMDirector.h"

namespace {

// A new shape with a count of 0; the component object's QueryInterface takes
// the first reference. A failed allocation gives null.
template <class T>
cIJBUnknown* CreateShape() {
    try {
        return static_cast<cIJBShape*>(new T());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

class cJBGeometryDirector final : public cJBCOMDirector {
public:
    cJBGeometryDirector() {
        RegisterClassFactory(kJBCLSID_cJBLine3, &CreateShape<cJBLine3>);
        RegisterClassFactory(kJBCLSID_cJBRay3, &CreateShape<cJBRay3>);
        RegisterClassFactory(kJBCLSID_cJBSegment3, &CreateShape<cJBSegment3>);
        RegisterClassFactory(kJBCLSID_cJBBox, &CreateShape<cJBBox>);
        RegisterClassFactory(kJBCLSID_cJBOrientedBox, &CreateShape<cJBOrientedBox>);
        RegisterClassFactory(kJBCLSID_cJBSphere, &CreateShape<cJBSphere>);
        RegisterClassFactory(kJBCLSID_cJBCone, &CreateShape<cJBCone>);
        RegisterClassFactory(kJBCLSID_cJBOrientedCone, &CreateShape<cJBOrientedCone>);
        RegisterClassFactory(kJBCLSID_cJBTriangleMesh, &CreateShape<cJBTriangleMesh>);
        RegisterClassFactory(kJBCLSID_cJBFrustum, &CreateShape<cJBFrustum>);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_Geometry; }
};

}  // namespace

cJBCOMDirector* GetGeometryDirector() {
    static cJBGeometryDirector director;
    return &director;
}
