// The small behaviour records of content packages (constants, constant
// names, tree labels, function tables, attribute tables, interaction
// tables) and the breakpoint file: any bytes read without reaching past the
// record or growing storage from a stored count, and what a record writes
// reads back to the same record.
//
// The first byte picks the record; the rest is its bytes, read through the
// game's in-memory record so that old padded strings are reached too.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/behaviour/h/QHTreeTable.h"

namespace {

using k2gfuzz::Check;

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    cJBRefPtr<I> out;
    Check(holder->QueryInterface(iid, out.ReceiveInto()));
    return out;
}

bool ReadFrom(cIJBStreamable& object, const void* data, size_t size) {
    cJBRefPtr<cIQHMemoryRecord> record = Make<cIQHMemoryRecord>(&QHCreateMemoryRecord, kQHIID_cIQHMemoryRecord);
    if (size)
        record->Write(data, static_cast<uint32_t>(size));
    return object.Read(*record->GetInputStream());
}

std::string Written(cIJBStreamable& object) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    Check(object.Write(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

// Arrays of three sizes are registered with every attribute table.
void Register(cIQHAttributeArrayTable& table) {
    for (uint32_t id : {1u, 2u, 300u}) {
        auto array = Make<cIQHAttributeArray>(&QHCreateAttributeArray, kJBIID_cIQHAttributeArray);
        array->Init(id, id == 300 ? 128 : id * 4);
        table.AddArray(array.Get());
    }
}

template <class I>
void RoundTrip(cIJBUnknown* (*create)(), uint32_t iid, const uint8_t* data, size_t size,
               void (*prepare)(I&) = nullptr) {
    auto first = Make<I>(create, iid);
    if (prepare)
        prepare(*first);
    if (!ReadFrom(*first, data, size))
        return;
    const std::string written = Written(*first);
    auto second = Make<I>(create, iid);
    if (prepare)
        prepare(*second);
    Check(ReadFrom(*second, written.data(), written.size()));
    Check(Written(*second) == written);
}

void Breakpoints(const uint8_t* data, size_t size) {
    const std::string path = k2gfuzz::RunFolder("behaviourrecords") + "/breakpoints.txt";
    k2gfuzz::WriteInput(path, data, size);
    auto finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
    finder->LoadBreakpoints(cXKString(path.c_str()));
    // Each record takes three lines of at least one byte's end.
    Check(QHBreakpointCount() <= size / 3 + 1);
    QHClearBreakpoints();
    unlink(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20))
        return 0;
    const uint8_t* bytes = data + 1;
    const size_t length = size - 1;
    switch (data[0] % 7) {
    case 0:
        RoundTrip<cIQHBehaviorConstants>(&QHCreateBehaviorConstants, kJBIID_cIQHBehaviorConstants, bytes, length);
        break;
    case 1:
        RoundTrip<cIQHTreeConstantNames>(&QHCreateTreeConstantNames, kJBIID_cIQHTreeConstantNames, bytes, length);
        break;
    case 2: RoundTrip<cIQHTreeLabels>(&QHCreateTreeLabels, kJBIID_cIQHTreeLabels, bytes, length); break;
    case 3:
        RoundTrip<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable, bytes,
                                           length);
        break;
    case 4:
        RoundTrip<cIQHAttributeArrayTable>(&QHCreateAttributeArrayTable, kJBIID_cIQHAttributeArrayTable, bytes,
                                           length, &Register);
        break;
    case 5: RoundTrip<cIQHTreeTable>(&QHCreateTreeTable, kJBIID_cIQHTreeTable, bytes, length); break;
    default: Breakpoints(bytes, length); break;
    }
    return 0;
}
