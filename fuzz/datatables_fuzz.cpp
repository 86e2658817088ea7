// Data tables come from package data: any bytes must read without a crash,
// without nesting past the bound and without allocating for counts the data
// does not hold; whatever reads must write and read back to equal tables.

#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    auto tables = cJBRefPtr<cIJBUnknown>::Adopt(JBNewDataTablesObject());
    tables->AddRef();  // the factory's object has a count of 0
    auto* resource = static_cast<cIQHDataTables*>(tables.Get());
    cXKMemoryStream in;
    in.Write(data, static_cast<uint32_t>(size));
    if (!resource->GetStreamable()->Read(in))
        return 0;

    cXKMemoryStream out;
    k2gfuzz::Check(resource->GetStreamable()->Write(out));
    auto again = cJBRefPtr<cIJBUnknown>::Adopt(JBNewDataTablesObject());
    again->AddRef();
    auto* copy = static_cast<cIQHDataTables*>(again.Get());
    k2gfuzz::Check(copy->GetStreamable()->Read(out));
    JBTableIdList a, b;
    resource->GetTableIds(a);
    copy->GetTableIds(b);
    k2gfuzz::Check(a == b);
    for (uint32_t id : a) {
        cJBTaggedValue x, y;
        x.SetTable(*resource->GetTableData(id));
        y.SetTable(*copy->GetTableData(id));
        k2gfuzz::Check(x.Equals(y));
    }
    return 0;
}
