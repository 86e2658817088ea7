#pragma once
// The shape classes of the geometry library. The component object creates
// them by class id; callers may also build them in place (a ray from two
// points, an octree cell box on the stack). An object starts with a count of
// 0: whoever creates one through new takes the first reference, and objects
// built in place are never released.

#include <cstdint>
#include <type_traits>

#include "framework/geometry/h/JBBox3.h"
#include "framework/geometry/h/JBShape.h"
#include "framework/geometry/h/JBTriangleMesh.h"
#include "framework/maths/h/JBMatrix.h"
#include "framework/maths/h/JBTransform.h"
#include "framework/system/h/JBRefCount.h"

// Six planes, ordered near, far, left, right, top, bottom. A point p is
// inside a plane when n.p + d <= 0. The planes are not normalised.
struct cJBFrustumRecord {
    cJBPlane planes[6];

    // From the projection times the view, mapping points as columns.
    cJBFrustumRecord& SetFromMatrix(const cJBMatrix4& m);
    // Culling with a plane mask: bit i set means the caller already knows the
    // object is inside plane i. Returns +1 when the box is outside some plane
    // (mask unchanged), -1 when it is inside all six (mask 63), else 0; planes
    // found to hold the box wholly inside are added to the mask.
    int CullPlacedBox(uint8_t& mask, const cJBVector3& halfExtents, const cJBMatrix4x3& placement) const;
    int CullCentredBox(uint8_t& mask, const cJBVector3& halfExtents, const cJBVector3& centre) const;
    int CullBox(uint8_t& mask, const cJBBox3& box, const cJBMatrix4x3& m) const;
};

namespace JBGeometryDetail {

enum class eVolumeKind : uint8_t { Mesh, Cone, Sphere, Box };
enum class eLinearKind : uint8_t { Line, Ray, Segment };

// The shape parameters of a volume, without where it is.
struct cVolumeParams {
    eVolumeKind kind = eVolumeKind::Box;
    float radius = 0.0f;
    float halfHeight = 0.0f;
    cJBVector3 halfExtents;
    const cJBTriangleMeshRecord* mesh = nullptr;
};

cVolumeParams Params(const cJBSphereRecord& r);
cVolumeParams Params(const cJBBoxRecord& r);
cVolumeParams Params(const cJBOrientedBoxRecord& r);
cVolumeParams Params(const cJBConeRecord& r);
cVolumeParams Params(const cJBOrientedConeRecord& r);
cVolumeParams Params(const cJBTriangleMeshRecord& r);

// The placement a shape's record gives it.
cJBMatrix4x3 OwnPlacement(const cJBSphereRecord& r);
cJBMatrix4x3 OwnPlacement(const cJBBoxRecord& r);
cJBMatrix4x3 OwnPlacement(const cJBOrientedBoxRecord& r);
cJBMatrix4x3 OwnPlacement(const cJBConeRecord& r);
cJBMatrix4x3 OwnPlacement(const cJBOrientedConeRecord& r);
cJBMatrix4x3 OwnPlacement(const cJBTriangleMeshRecord& r);
// The shape at its own placement followed by m.
cJBMatrix4x3 PlacedBy(const cJBSphereRecord& r, const cJBMatrix4x3& m);
cJBMatrix4x3 PlacedBy(const cJBBoxRecord& r, const cJBMatrix4x3& m);
cJBMatrix4x3 PlacedBy(const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m);
cJBMatrix4x3 PlacedBy(const cJBConeRecord& r, const cJBMatrix4x3& m);
cJBMatrix4x3 PlacedBy(const cJBOrientedConeRecord& r, const cJBMatrix4x3& m);
cJBMatrix4x3 PlacedBy(const cJBTriangleMeshRecord& r, const cJBMatrix4x3& m);

// The supported volume pairs; every other pair answers false.
bool OverlapVolumes(const cVolumeParams& a, const cJBMatrix4x3& placementA, const cVolumeParams& b,
                    const cJBMatrix4x3& placementB);

// The partner's "At" slot (record, placement) of the record's kind.
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBSphereRecord& r, const cJBMatrix4x3& p);
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBBoxRecord& r, const cJBMatrix4x3& p);
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& p);
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBConeRecord& r, const cJBMatrix4x3& p);
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBOrientedConeRecord& r, const cJBMatrix4x3& p);
bool PartnerOverlapsAt(cIJBVolumeShape& partner, const cJBTriangleMeshRecord& r, const cJBMatrix4x3& p);
// The partner's moved "At" slot (m2, record, placement) of the record's kind.
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBSphereRecord& r,
                            const cJBMatrix4x3& p);
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBBoxRecord& r,
                            const cJBMatrix4x3& p);
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBOrientedBoxRecord& r,
                            const cJBMatrix4x3& p);
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBConeRecord& r,
                            const cJBMatrix4x3& p);
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBOrientedConeRecord& r,
                            const cJBMatrix4x3& p);
bool PartnerMovedOverlapsAt(cIJBVolumeShape& partner, const cJBMatrix4x3& m2, const cJBTriangleMeshRecord& r,
                            const cJBMatrix4x3& p);

// A linear shape as a query: line and ray {origin, direction}, segment
// {start, end}.
struct cLinearInput {
    eLinearKind kind = eLinearKind::Line;
    cJBVector3 a;
    cJBVector3 b;
};
inline cLinearInput LinearInput(eLinearKind kind, const cJBLineRecord& r) { return {kind, r.origin, r.direction}; }
inline cLinearInput LinearInput(eLinearKind, const cJBSegmentRecord& r) {
    return {eLinearKind::Segment, r.start, r.end};
}

// The volume given by its record (its frame from the record).
bool LinearHits(const cLinearInput& in, const cJBSphereRecord& r);
bool LinearHits(const cLinearInput& in, const cJBBoxRecord& r);
bool LinearHits(const cLinearInput& in, const cJBOrientedBoxRecord& r);
bool LinearHits(const cLinearInput& in, const cJBConeRecord& r);
bool LinearHits(const cLinearInput& in, const cJBOrientedConeRecord& r);
bool LinearHits(const cLinearInput& in, const cJBTriangleMeshRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBSphereRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBBoxRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBOrientedBoxRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBConeRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBOrientedConeRecord& r);
bool LinearFirstHit(float& t, const cLinearInput& in, const cJBTriangleMeshRecord& r);
// The volume's parameters at a complete placement.
bool LinearHitsAt(const cLinearInput& in, const cVolumeParams& v, const cJBMatrix4x3& placement);
bool LinearFirstHitAt(float& t, const cLinearInput& in, const cVolumeParams& v, const cJBMatrix4x3& placement);

// Operations of the linear records.
void ChangeFrame(cJBLineRecord& r, const cJBMatrix4x3& from, const cJBMatrix4x3& to);
void ChangeFrame(cJBSegmentRecord& r, const cJBMatrix4x3& from, const cJBMatrix4x3& to);
void Transform(cJBLineRecord& r, const cJBMatrix4x3& m);
void Transform(cJBSegmentRecord& r, const cJBMatrix4x3& m);
void InverseTransform(cJBLineRecord& r, const cJBMatrix4x3& m);
void InverseTransform(cJBSegmentRecord& r, const cJBMatrix4x3& m);
bool RayContainsPoint(const cJBLineRecord& r, const cJBVector3& p);
bool SegmentContainsPoint(const cJBSegmentRecord& r, const cJBVector3& p);

// Bounding boxes and support points of the convex kinds.
cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBSphereRecord& r);
cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBBoxRecord& r);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedBoxRecord& r);
cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBConeRecord& r);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBOrientedConeRecord& r);
cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r, const cJBMatrix4x3& m);
cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r, const cJBRigidTransform& t);
cJBBox3& BoundingBox(cJBBox3& out, const cJBTriangleMeshRecord& r);
cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBMatrix4x3& m, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBRigidTransform& t, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBSphereRecord& r, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBMatrix4x3& m, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBRigidTransform& t, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBBoxRecord& r, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBMatrix4x3& m, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBRigidTransform& t,
                         const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedBoxRecord& r, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBMatrix4x3& m, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBRigidTransform& t, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBConeRecord& r, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBMatrix4x3& m, const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBRigidTransform& t,
                         const cJBVector3& d);
cJBVector3& SupportPoint(cJBVector3& out, const cJBOrientedConeRecord& r, const cJBVector3& d);

// Reference counting, identity and copying shared by every shape class.
template <class Derived, class Interface, class RecordT, uint32_t kClassId>
class cJBShapeObject : public cJBCountedSlotsOf<Derived, Interface> {
public:
    cJBShapeObject() = default;
    explicit cJBShapeObject(const RecordT& record) : mRecord(record) {}
    // A copy is a new object with a copy of the record and no references.
    cJBShapeObject(const cJBShapeObject& other)
        : cJBCountedSlotsOf<Derived, Interface>(other), mRecord(other.mRecord) {}
    cJBShapeObject& operator=(const cJBShapeObject& other) {
        mRecord = other.mRecord;
        return *this;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || !Answers(iid))
            return false;
        *out = static_cast<Interface*>(this);
        this->AddRef();
        return true;
    }
    bool Clone(uint32_t iid, void** out) override {
        Derived* copy = new Derived(static_cast<const Derived&>(*this));
        if (copy->QueryInterface(iid, out))
            return true;
        delete copy;
        return false;
    }
    uint32_t GetClassID() override { return kClassId; }

    RecordT& Record() { return mRecord; }
    const RecordT& Record() const { return mRecord; }
    uint32_t GetRefCount() const { return this->mRefCount; }

protected:
    ~cJBShapeObject() = default;

    static bool Answers(uint32_t iid) {
        if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIJBShape || iid == kClassId)
            return true;
        if constexpr (std::is_base_of_v<cIJBLinearShape, Interface>) {
            if (iid == kJBIID_cIJBLinearShape)
                return true;
        }
        if constexpr (std::is_base_of_v<cIJBVolumeShape, Interface>) {
            if (iid == kJBIID_cIJBVolumeShape)
                return true;
        }
        if constexpr (std::is_base_of_v<cIJBConvexShape, Interface>) {
            if (iid == kJBIID_cIJBConvexShape)
                return true;
        }
        return false;
    }

    RecordT mRecord{};
};

// Line, ray and segment: the pairwise slots hand the record to the kernels
// or to the partner volume's slot of this kind.
template <class Derived, class RecordT, uint32_t kClassId, eLinearKind kKind>
class cJBLinearShapeImpl : public cJBShapeObject<Derived, cIJBLinearShape, RecordT, kClassId> {
    using Base = cJBShapeObject<Derived, cIJBLinearShape, RecordT, kClassId>;

public:
    using Base::Base;

    void ChangeFrame(const cJBMatrix4x3& from, const cJBMatrix4x3& to) override {
        JBGeometryDetail::ChangeFrame(this->mRecord, from, to);
    }
    void Transform(const cJBMatrix4x3& m) override { JBGeometryDetail::Transform(this->mRecord, m); }
    void InverseTransform(const cJBMatrix4x3& m) override { JBGeometryDetail::InverseTransform(this->mRecord, m); }

    bool HitsOrientedCone(const cJBOrientedConeRecord& v) override { return LinearHits(In(), v); }
    bool HitsCone(const cJBConeRecord& v) override { return LinearHits(In(), v); }
    bool HitsSphere(const cJBSphereRecord& v) override { return LinearHits(In(), v); }
    bool HitsOrientedBox(const cJBOrientedBoxRecord& v) override { return LinearHits(In(), v); }
    bool HitsBox(const cJBBoxRecord& v) override { return LinearHits(In(), v); }
    bool HitsVolume(cIJBVolumeShape* volume) override {
        if (!volume)
            return false;
        if constexpr (kKind == eLinearKind::Line)
            return volume->HitsLine(this->mRecord);
        else if constexpr (kKind == eLinearKind::Ray)
            return volume->HitsRay(this->mRecord);
        else
            return volume->HitsSegment(this->mRecord);
    }
    bool HitsMeshAt(const cJBTriangleMeshRecord& v, const cJBMatrix4x3& p) override {
        return LinearHitsAt(In(), Params(v), p);
    }
    bool HitsConeAt(const cJBConeRecord& v, const cJBMatrix4x3& p) override {
        return LinearHitsAt(In(), Params(v), p);
    }
    bool HitsSphereAt(const cJBSphereRecord& v, const cJBMatrix4x3& p) override {
        return LinearHitsAt(In(), Params(v), p);
    }
    bool HitsBoxAt(const cJBBoxRecord& v, const cJBMatrix4x3& p) override { return LinearHitsAt(In(), Params(v), p); }
    bool HitsVolumeAt(cIJBVolumeShape* volume, const cJBMatrix4x3& m) override {
        if (!volume)
            return false;
        if constexpr (kKind == eLinearKind::Line)
            return volume->MovedHitsLine(m, this->mRecord);
        else if constexpr (kKind == eLinearKind::Ray)
            return volume->MovedHitsRay(m, this->mRecord);
        else
            return volume->MovedHitsSegment(m, this->mRecord);
    }

    bool FirstHitOrientedCone(float& t, const cJBOrientedConeRecord& v) override { return LinearFirstHit(t, In(), v); }
    bool FirstHitCone(float& t, const cJBConeRecord& v) override { return LinearFirstHit(t, In(), v); }
    bool FirstHitSphere(float& t, const cJBSphereRecord& v) override { return LinearFirstHit(t, In(), v); }
    bool FirstHitOrientedBox(float& t, const cJBOrientedBoxRecord& v) override { return LinearFirstHit(t, In(), v); }
    bool FirstHitBox(float& t, const cJBBoxRecord& v) override { return LinearFirstHit(t, In(), v); }
    bool FirstHitVolume(float& t, cIJBVolumeShape* volume) override {
        if (!volume)
            return false;
        if constexpr (kKind == eLinearKind::Line)
            return volume->FirstHitLine(t, this->mRecord);
        else if constexpr (kKind == eLinearKind::Ray)
            return volume->FirstHitRay(t, this->mRecord);
        else
            return volume->FirstHitSegment(t, this->mRecord);
    }
    bool FirstHitMeshAt(float& t, const cJBTriangleMeshRecord& v, const cJBMatrix4x3& p) override {
        return LinearFirstHitAt(t, In(), Params(v), p);
    }
    bool FirstHitConeAt(float& t, const cJBConeRecord& v, const cJBMatrix4x3& p) override {
        return LinearFirstHitAt(t, In(), Params(v), p);
    }
    bool FirstHitSphereAt(float& t, const cJBSphereRecord& v, const cJBMatrix4x3& p) override {
        return LinearFirstHitAt(t, In(), Params(v), p);
    }
    bool FirstHitBoxAt(float& t, const cJBBoxRecord& v, const cJBMatrix4x3& p) override {
        return LinearFirstHitAt(t, In(), Params(v), p);
    }
    bool FirstHitVolumeAt(float& t, cIJBVolumeShape* volume, const cJBMatrix4x3& m) override {
        if (!volume)
            return false;
        if constexpr (kKind == eLinearKind::Line)
            return volume->MovedFirstHitLine(t, m, this->mRecord);
        else if constexpr (kKind == eLinearKind::Ray)
            return volume->MovedFirstHitRay(t, m, this->mRecord);
        else
            return volume->MovedFirstHitSegment(t, m, this->mRecord);
    }

    cJBVector3& GetDirection(cJBVector3& out) override {
        if constexpr (kKind == eLinearKind::Segment)
            out = this->mRecord.end - this->mRecord.start;
        else
            out = this->mRecord.direction;
        return out;
    }
    cJBVector3& GetOrigin(cJBVector3& out) override {
        if constexpr (kKind == eLinearKind::Segment)
            out = this->mRecord.start;
        else
            out = this->mRecord.origin;
        return out;
    }
    bool ContainsPoint(const cJBVector3& p) override {
        if constexpr (kKind == eLinearKind::Line)
            return LineContainsPoint(this->mRecord, p);
        else if constexpr (kKind == eLinearKind::Ray)
            return RayContainsPoint(this->mRecord, p);
        else
            return SegmentContainsPoint(this->mRecord, p);
    }
    cJBVector3& PointAt(cJBVector3& out, float t) override {
        if constexpr (kKind == eLinearKind::Segment)
            out = this->mRecord.start + t * (this->mRecord.end - this->mRecord.start);
        else
            out = this->mRecord.origin + t * this->mRecord.direction;
        return out;
    }
    void* GetRecord() override { return &this->mRecord; }
    const void* GetRecord() const override { return &this->mRecord; }

    virtual ~cJBLinearShapeImpl() = default;

private:
    cLinearInput In() const { return LinearInput(kKind, this->mRecord); }
};

// The volume kinds: every pairwise slot builds the two placements from the
// records and runs the supported test, or re-dispatches to the partner.
template <class Derived, class Interface, class RecordT, uint32_t kClassId>
class cJBVolumeShapeImpl : public cJBShapeObject<Derived, Interface, RecordT, kClassId> {
    using Base = cJBShapeObject<Derived, Interface, RecordT, kClassId>;

public:
    using Base::Base;

    bool MovedOverlapsOrientedCone(const cJBMatrix4x3& m, const cJBOrientedConeRecord& v) override {
        return MovedAgainstOwn(m, v);
    }
    bool MovedOverlapsCone(const cJBMatrix4x3& m, const cJBConeRecord& v) override { return MovedAgainstOwn(m, v); }
    bool MovedOverlapsSphere(const cJBMatrix4x3& m, const cJBSphereRecord& v) override {
        return MovedAgainstOwn(m, v);
    }
    bool MovedOverlapsOrientedBox(const cJBMatrix4x3& m, const cJBOrientedBoxRecord& v) override {
        return MovedAgainstOwn(m, v);
    }
    bool MovedOverlapsBox(const cJBMatrix4x3& m, const cJBBoxRecord& v) override { return MovedAgainstOwn(m, v); }
    bool MovedOverlapsVolume(const cJBMatrix4x3& m, cIJBVolumeShape* volume) override {
        if (!volume)
            return false;
        // A mesh's own placement is the identity, so placed by m it is m; the
        // convex kinds answer at their own placement.
        if constexpr (std::is_same_v<RecordT, cJBTriangleMeshRecord>)
            return PartnerOverlapsAt(*volume, this->mRecord, m);
        else
            return PartnerOverlapsAt(*volume, this->mRecord, OwnPlacement(this->mRecord));
    }
    bool OverlapsMeshAt(const cJBTriangleMeshRecord& v, const cJBMatrix4x3& p) override { return OwnAgainst(v, p); }
    bool OverlapsConeAt(const cJBConeRecord& v, const cJBMatrix4x3& p) override { return OwnAgainst(v, p); }
    bool OverlapsSphereAt(const cJBSphereRecord& v, const cJBMatrix4x3& p) override { return OwnAgainst(v, p); }
    bool OverlapsBoxAt(const cJBBoxRecord& v, const cJBMatrix4x3& p) override { return OwnAgainst(v, p); }
    bool OverlapsVolumeAt(cIJBVolumeShape* volume, const cJBMatrix4x3& m2) override {
        return volume && PartnerMovedOverlapsAt(*volume, m2, this->mRecord, OwnPlacement(this->mRecord));
    }
    bool MovedOverlapsMeshAt(const cJBMatrix4x3& m, const cJBTriangleMeshRecord& v, const cJBMatrix4x3& p) override {
        return MovedAgainst(m, v, p);
    }
    bool MovedOverlapsConeAt(const cJBMatrix4x3& m, const cJBConeRecord& v, const cJBMatrix4x3& p) override {
        return MovedAgainst(m, v, p);
    }
    bool MovedOverlapsSphereAt(const cJBMatrix4x3& m, const cJBSphereRecord& v, const cJBMatrix4x3& p) override {
        return MovedAgainst(m, v, p);
    }
    bool MovedOverlapsBoxAt(const cJBMatrix4x3& m, const cJBBoxRecord& v, const cJBMatrix4x3& p) override {
        return MovedAgainst(m, v, p);
    }
    bool MovedOverlapsVolumeAt(const cJBMatrix4x3& m, cIJBVolumeShape* volume, const cJBMatrix4x3& m2) override {
        return volume && PartnerMovedOverlapsAt(*volume, m2, this->mRecord, PlacedBy(this->mRecord, m));
    }

    bool MovedHitsSegment(const cJBMatrix4x3& m, const cJBSegmentRecord& r) override {
        return LinearHitsAt(LinearInput(eLinearKind::Segment, r), Params(this->mRecord), PlacedBy(this->mRecord, m));
    }
    bool MovedHitsRay(const cJBMatrix4x3& m, const cJBLineRecord& r) override {
        return LinearHitsAt(LinearInput(eLinearKind::Ray, r), Params(this->mRecord), PlacedBy(this->mRecord, m));
    }
    bool MovedHitsLine(const cJBMatrix4x3& m, const cJBLineRecord& r) override {
        return LinearHitsAt(LinearInput(eLinearKind::Line, r), Params(this->mRecord), PlacedBy(this->mRecord, m));
    }
    bool MovedHitsLinear(const cJBMatrix4x3& m, cIJBLinearShape* linear) override {
        return linear && linear->HitsVolumeAt(this, m);
    }
    bool HitsSegment(const cJBSegmentRecord& r) override {
        return LinearHits(LinearInput(eLinearKind::Segment, r), this->mRecord);
    }
    bool HitsRay(const cJBLineRecord& r) override { return LinearHits(LinearInput(eLinearKind::Ray, r), this->mRecord); }
    bool HitsLine(const cJBLineRecord& r) override {
        return LinearHits(LinearInput(eLinearKind::Line, r), this->mRecord);
    }
    bool HitsLinear(cIJBLinearShape* linear) override { return linear && linear->HitsVolume(this); }
    bool MovedFirstHitSegment(float& t, const cJBMatrix4x3& m, const cJBSegmentRecord& r) override {
        return LinearFirstHitAt(t, LinearInput(eLinearKind::Segment, r), Params(this->mRecord),
                                PlacedBy(this->mRecord, m));
    }
    bool MovedFirstHitRay(float& t, const cJBMatrix4x3& m, const cJBLineRecord& r) override {
        return LinearFirstHitAt(t, LinearInput(eLinearKind::Ray, r), Params(this->mRecord), PlacedBy(this->mRecord, m));
    }
    bool MovedFirstHitLine(float& t, const cJBMatrix4x3& m, const cJBLineRecord& r) override {
        return LinearFirstHitAt(t, LinearInput(eLinearKind::Line, r), Params(this->mRecord),
                                PlacedBy(this->mRecord, m));
    }
    bool MovedFirstHitLinear(float& t, const cJBMatrix4x3& m, cIJBLinearShape* linear) override {
        return linear && linear->FirstHitVolumeAt(t, this, m);
    }
    bool FirstHitSegment(float& t, const cJBSegmentRecord& r) override {
        return LinearFirstHit(t, LinearInput(eLinearKind::Segment, r), this->mRecord);
    }
    bool FirstHitRay(float& t, const cJBLineRecord& r) override {
        return LinearFirstHit(t, LinearInput(eLinearKind::Ray, r), this->mRecord);
    }
    bool FirstHitLine(float& t, const cJBLineRecord& r) override {
        return LinearFirstHit(t, LinearInput(eLinearKind::Line, r), this->mRecord);
    }
    bool FirstHitLinear(float& t, cIJBLinearShape* linear) override {
        return linear && linear->FirstHitVolume(t, this);
    }

    cJBBox3& GetBoundingBox(cJBBox3& out, const cJBMatrix4x3& m) override {
        return BoundingBox(out, this->mRecord, m);
    }
    cJBBox3& GetBoundingBox(cJBBox3& out, const cJBRigidTransform& t) override {
        return BoundingBox(out, this->mRecord, t);
    }
    cJBBox3& GetBoundingBox(cJBBox3& out) override { return BoundingBox(out, this->mRecord); }

protected:
    // This shape placed by m against the partner at its record's placement.
    template <class P>
    bool MovedAgainstOwn(const cJBMatrix4x3& m, const P& partner) const {
        return OverlapVolumes(Params(this->mRecord), PlacedBy(this->mRecord, m), Params(partner),
                              OwnPlacement(partner));
    }
    template <class P>
    bool OwnAgainst(const P& partner, const cJBMatrix4x3& p) const {
        return OverlapVolumes(Params(this->mRecord), OwnPlacement(this->mRecord), Params(partner), p);
    }
    template <class P>
    bool MovedAgainst(const cJBMatrix4x3& m, const P& partner, const cJBMatrix4x3& p) const {
        return OverlapVolumes(Params(this->mRecord), PlacedBy(this->mRecord, m), Params(partner), p);
    }
};

// The convex kinds add support points and the record slots.
template <class Derived, class RecordT, uint32_t kClassId>
class cJBConvexShapeImpl : public cJBVolumeShapeImpl<Derived, cIJBConvexShape, RecordT, kClassId> {
    using Base = cJBVolumeShapeImpl<Derived, cIJBConvexShape, RecordT, kClassId>;

public:
    using Base::Base;

    cJBVector3& GetSupportPoint(cJBVector3& out, const cJBMatrix4x3& m, const cJBVector3& d) override {
        return SupportPoint(out, this->mRecord, m, d);
    }
    cJBVector3& GetSupportPoint(cJBVector3& out, const cJBRigidTransform& t, const cJBVector3& d) override {
        return SupportPoint(out, this->mRecord, t, d);
    }
    cJBVector3& GetSupportPoint(cJBVector3& out, const cJBVector3& d) override {
        return SupportPoint(out, this->mRecord, d);
    }
    virtual void* GetRecord() { return &this->mRecord; }
    virtual const void* GetRecord() const { return &this->mRecord; }

    virtual ~cJBConvexShapeImpl() = default;
};

}  // namespace JBGeometryDetail

class cJBLine3 final : public JBGeometryDetail::cJBLinearShapeImpl<cJBLine3, cJBLineRecord, kJBCLSID_cJBLine3,
                                                                    JBGeometryDetail::eLinearKind::Line> {
public:
    cJBLine3() = default;
    explicit cJBLine3(const cJBLineRecord& r) : cJBLinearShapeImpl(r) {}
    cJBLine3(const cJBVector3& origin, const cJBVector3& direction) : cJBLinearShapeImpl({origin, direction}) {}
};

class cJBRay3 final : public JBGeometryDetail::cJBLinearShapeImpl<cJBRay3, cJBLineRecord, kJBCLSID_cJBRay3,
                                                                   JBGeometryDetail::eLinearKind::Ray> {
public:
    cJBRay3() = default;
    // From a six-float record: origin, then direction.
    explicit cJBRay3(const cJBLineRecord& r) : cJBLinearShapeImpl(r) {}
    cJBRay3(const cJBVector3& origin, const cJBVector3& direction) : cJBLinearShapeImpl({origin, direction}) {}
    // Origin at from, direction to - from.
    static cJBRay3 FromPoints(const cJBVector3& from, const cJBVector3& to) { return cJBRay3(from, to - from); }
};

class cJBSegment3 final
    : public JBGeometryDetail::cJBLinearShapeImpl<cJBSegment3, cJBSegmentRecord, kJBCLSID_cJBSegment3,
                                                  JBGeometryDetail::eLinearKind::Segment> {
public:
    cJBSegment3() = default;
    explicit cJBSegment3(const cJBSegmentRecord& r) : cJBLinearShapeImpl(r) {}
    cJBSegment3(const cJBVector3& start, const cJBVector3& end) : cJBLinearShapeImpl({start, end}) {}
};

class cJBSphere final : public JBGeometryDetail::cJBConvexShapeImpl<cJBSphere, cJBSphereRecord, kJBCLSID_cJBSphere> {
public:
    cJBSphere() = default;
    explicit cJBSphere(const cJBSphereRecord& r) : cJBConvexShapeImpl(r) {}
};

class cJBBox final : public JBGeometryDetail::cJBConvexShapeImpl<cJBBox, cJBBoxRecord, kJBCLSID_cJBBox> {
public:
    cJBBox() = default;
    explicit cJBBox(const cJBBoxRecord& r) : cJBConvexShapeImpl(r) {}
    // From the full size (halved into the half extents) and the centre.
    cJBBox(const cJBVector3& size, const cJBVector3& centre) : cJBConvexShapeImpl({size * 0.5f, centre}) {}
};

class cJBOrientedBox final
    : public JBGeometryDetail::cJBConvexShapeImpl<cJBOrientedBox, cJBOrientedBoxRecord, kJBCLSID_cJBOrientedBox> {
public:
    cJBOrientedBox() = default;
    explicit cJBOrientedBox(const cJBOrientedBoxRecord& r) : cJBConvexShapeImpl(r) {}
};

class cJBCone final : public JBGeometryDetail::cJBConvexShapeImpl<cJBCone, cJBConeRecord, kJBCLSID_cJBCone> {
public:
    cJBCone() = default;
    explicit cJBCone(const cJBConeRecord& r) : cJBConvexShapeImpl(r) {}
};

class cJBOrientedCone final
    : public JBGeometryDetail::cJBConvexShapeImpl<cJBOrientedCone, cJBOrientedConeRecord, kJBCLSID_cJBOrientedCone> {
public:
    cJBOrientedCone() = default;
    explicit cJBOrientedCone(const cJBOrientedConeRecord& r) : cJBConvexShapeImpl(r) {}
};

class cJBTriangleMesh final
    : public JBGeometryDetail::cJBVolumeShapeImpl<cJBTriangleMesh, cIJBVolumeShape, cJBTriangleMeshRecord,
                                                  kJBCLSID_cJBTriangleMesh> {
public:
    cJBTriangleMesh() = default;

    void SetSize(uint32_t vertexCount, uint32_t triangleCount) { mRecord.SetSize(vertexCount, triangleCount); }
    bool SetVertex(uint16_t index, const cJBVector3& position) { return mRecord.SetVertex(index, position); }
    bool SetTriangle(uint16_t index, uint16_t a, uint16_t b, uint16_t c) { return mRecord.SetTriangle(index, a, b, c); }
    bool BuildTree() { return mRecord.BuildTree(); }
    void RefitTree() { mRecord.RefitTree(); }

    virtual void* GetRecord() { return &mRecord; }
    virtual const void* GetRecord() const { return &mRecord; }
    virtual ~cJBTriangleMesh() = default;
};

class cJBFrustum final
    : public JBGeometryDetail::cJBShapeObject<cJBFrustum, cIJBShape, cJBFrustumRecord, kJBCLSID_cJBFrustum> {
public:
    cJBFrustum() = default;
    explicit cJBFrustum(const cJBFrustumRecord& r) : cJBShapeObject(r) {}

    virtual void* GetRecord() { return &mRecord; }
    virtual const void* GetRecord() const { return &mRecord; }
    virtual ~cJBFrustum() = default;
};
