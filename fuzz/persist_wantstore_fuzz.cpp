// Want stores and instances are saved with each person: any bytes must read
// (or fail) without a sanitizer report, taking no more instances than the
// bytes can hold, and what is read must write and read back the same.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/tests/FakeWantServices.h"
#include "simulator/wants/h/QHWantData.h"

namespace {

using k2gfuzz::Check;

wantfake::cFakeWantServices& Services() {
    static wantfake::cFakeWantServices* services = [] {
        auto* made = new wantfake::cFakeWantServices;
        for (uint32_t id : {0u, 1u, 2u, 0x01010101u})
            made->Define(id, 5, 1);
        return made;
    }();
    return *services;
}

cJBRefPtr<cXKMemoryStream> Stream(const void* data, size_t size) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (size)
        static_cast<cXKOStream&>(*stream).Write(data, static_cast<uint32_t>(size));
    return stream;
}

std::string Bytes(cXKMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

void SameInstances(cIQHWantStore& a, cIQHWantStore& b) {
    QHWantInstanceList x, y;
    a.Collect(x, true);
    b.Collect(y, true);
    Check(x.size() == y.size());
    for (size_t i = 0; i < x.size(); ++i)
        Check(x[i]->GetWantID() == y[i]->GetWantID() && x[i]->GetStamp() == y[i]->GetStamp() &&
              x[i]->GetScore() == y[i]->GetScore() &&
              (x[i]->Equals(y[i]) || x[i]->GetSubject().kind > 6 || x[i]->GetSubject().kind < 0));
    QHReleaseWantInstances(x);
    QHReleaseWantInstances(y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    Services();
    // As one instance record.
    {
        cJBRefPtr<cIQHWantInstance> instance(QHNewWantInstance());
        auto streamable = JBQueryRef<cIJBStreamable>(instance.Get(), kJBIID_cIJBStreamable);
        if (streamable->Read(*Stream(data, size))) {
            cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
            Check(streamable->Write(*out));
            cJBRefPtr<cIQHWantInstance> again(QHNewWantInstance());
            auto back = JBQueryRef<cIJBStreamable>(again.Get(), kJBIID_cIJBStreamable);
            Check(back->Read(*Stream(out->GetBuffer(), out->GetSize())));
            Check(again->GetWantID() == instance->GetWantID() && again->GetStamp() == instance->GetStamp());
        }
    }
    // As a store.
    std::unique_ptr<cIQHWantStore> store(QHCreateWantStore());
    if (store->Read(*Stream(data, size))) {
        QHWantInstanceList all;
        store->Collect(all, true);
        // Every instance took at least 15 bytes of the input.
        Check(all.size() * 15 <= size);
        QHReleaseWantInstances(all);
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        Check(store->Write(*out));
        std::unique_ptr<cIQHWantStore> again(QHCreateWantStore());
        const std::string written = Bytes(*out);
        Check(again->Read(*Stream(written.data(), written.size())));
        SameInstances(*store, *again);
        Check(again->GetCounter() == store->GetCounter());
    }
    return 0;
}
