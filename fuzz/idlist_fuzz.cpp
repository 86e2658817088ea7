// Object id lists: any bytes load without growing beyond what the input
// holds; a list that loaded saves what loads back to the same ids.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/people/h/QHIdList.h"

namespace {

cJBRefPtr<cXKMemoryStream> StreamOf(const void* data, size_t size) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    static_cast<cXKOStream&>(*stream).Write(data, static_cast<uint32_t>(size));
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cJBRefPtr<cIQHIdList> list(QHCreateIdList());
    const bool loaded = list->Load(*StreamOf(data, size));
    k2gfuzz::Check(static_cast<size_t>(list->GetCount()) <= size / 2);
    if (!loaded)
        return 0;
    cJBRefPtr<cXKMemoryStream> saved(new cXKMemoryStream);
    k2gfuzz::Check(list->Save(*saved));
    cJBRefPtr<cIQHIdList> again(QHCreateIdList());
    k2gfuzz::Check(again->Load(*StreamOf(saved->GetBuffer(), saved->GetSize())));
    k2gfuzz::Check(again->GetCount() == list->GetCount());
    for (int32_t i = 0; i < list->GetCount(); ++i)
        k2gfuzz::Check(again->GetAt(i) == list->GetAt(i));
    return 0;
}
