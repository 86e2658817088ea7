#pragma once

// Helpers of the fuzz targets of the simulation's stored records: objects
// made through their creation functions, and records read through the
// game's in-memory record (the stream the resource database hands readers).

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHMemoryRecord.h"

namespace k2gfuzz {

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

// A record holding the bytes, positioned at its start.
inline cJBRefPtr<cIQHMemoryRecord> RecordOf(const void* data, size_t size) {
    cJBRefPtr<cIQHMemoryRecord> record = Make<cIQHMemoryRecord>(&QHCreateMemoryRecord, kQHIID_cIQHMemoryRecord);
    if (size)
        record->Write(data, static_cast<uint32_t>(size));
    return record;
}

inline std::string Written(cIJBStreamable& object) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(object.Write(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

}  // namespace k2gfuzz
