#pragma once
// The materials an object can show on the subsets of its model, as the
// object-material service hands them out.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"

class cIJBString;

// The interface the service answers under its service id.
constexpr uint32_t kJBIID_cIQHObjectMaterialService = 0x6C69658C;

class cIQHObjectMaterial : public cIJBUnknown {
public:
    virtual void GetModelName(cIJBString& out) = 0;
    virtual void GetSubsetName(cIJBString& out) = 0;
    // The name of the material resource.
    virtual void GetMaterialName(cIJBString& out) = 0;
    // The material resource's key and the material's identity, 16 bytes each.
    virtual void GetResourceKey(uint8_t* out16) = 0;
    virtual void GetIdentity(uint8_t* out16) = 0;
    // The value under which the service lists related materials.
    virtual uint32_t GetListValue() = 0;

protected:
    virtual ~cIQHObjectMaterial() = default;
};

using QHObjectMaterialList = std::vector<cJBRefPtr<cIQHObjectMaterial>>;

class cIQHObjectMaterialService : public cIJBUnknown {
public:
    virtual void GetListedMaterials(uint32_t listValue, QHObjectMaterialList& out) = 0;
    virtual void FindMaterials(const cIJBString& modelName, const cIJBString& subsetName,
                               QHObjectMaterialList& out) = 0;

protected:
    virtual ~cIQHObjectMaterialService() = default;
};
