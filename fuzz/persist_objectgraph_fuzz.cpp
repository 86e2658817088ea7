// Object graphs come from scene-graph records in packages. A graph of any
// bytes must read without crashing, allocate no table beyond what the record
// holds, create objects only of classes that exist, resolve links only into
// its own tables, and leave the persistence service as it found it (the
// root's temporary entry removed). Dependencies are records too, read
// through readers of their own, so graphs nest.
//
// Input: records separated by the four bytes FF EE DD CC; the first is the
// root's graph (key 1), the others the dependencies of keys 2, 3 and so on
// in group 1, which links can reach.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBObjectGraph.h"
#include "persist/tests/PersistGraphTestSupport.h"

using namespace k2ggraph;
using k2gfuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cGraphWorld* world = new cGraphWorld;
    cGraphResources& resources = world->Resources();

    std::vector<std::vector<uint8_t>> records(1);
    static const uint8_t kSeparator[4] = {0xFF, 0xEE, 0xDD, 0xCC};
    for (size_t i = 0; i < size;) {
        if (i + 4 <= size && std::memcmp(data + i, kSeparator, 4) == 0 && records.size() < 8) {
            records.emplace_back();
            i += 4;
        } else {
            records.back().push_back(data[i++]);
        }
    }
    for (size_t i = 1; i < records.size(); ++i)
        resources.records[cJBResourceKey{kResourceType, 1, static_cast<uint32_t>(i + 1), 0}] = records[i];

    const cJBResourceKey rootKey{kResourceType, 1, 1, 0};
    {
        cJBRefPtr<cResource> root(new cResource);
        root->SetKey(rootKey);
        auto record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(records[0]));
        cJBRefPtr<cXKIStream> in;
        Check(record->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto()));
        cJBRefPtr<cIJBObjectReadStream> reader;
        Check(GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphReader, kJBIID_cIJBObjectReadStream,
                                       reader.ReceiveInto()));
        reader->ReadGraph(root.Get(), in.Get(), nullptr);
        Check(!resources.IsResourceLoaded(rootKey));

        // What was read writes out again.
        cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
        cJBRefPtr<cXKOStream> os;
        Check(out->QueryInterface(kJBIID_cXKOStream, os.ReceiveInto()));
        cJBRefPtr<cIJBObjectWriteStream> writer;
        Check(GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphWriter, kJBIID_cIJBObjectWriteStream,
                                       writer.ReceiveInto()));
        writer->WriteGraph(root.Get(), os.Get(), nullptr);
    }
    resources.loaded.clear();
    resources.records.clear();
    resources.lookups.clear();
    resources.entered.clear();
    BreakLinks();
    Check(Live().empty());
    return 0;
}
