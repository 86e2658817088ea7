// Saved lots carry an id remap table and an object table: both are read from
// outside bytes. The input is a remap table, then an object table, read by
// the object folder over a few types (a global one, a multi-tile master and
// part, a character of the current neighbourhood); whatever is left is read
// as object references under data versions 46 and 47. The reads must end,
// stay inside the input and allocate no more than it could hold.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHIdRemapTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace k2gfolder;
    cJBRefPtr<cQHObjectFolder> folder(new cQHObjectFolder);
    cJBRefPtr<cFakeType> chair = MakeType({"Chair", 0x100});
    cJBRefPtr<cFakeType> master = MakeType({"Big", 0x300, 4, 1, 5, -1});
    cJBRefPtr<cFakeType> part = MakeType({"BigPart", 0x301, 4, 1, 5, 0x0001});
    cJBRefPtr<cFakeType> bob = MakeType({"Bob", 0x900, 2});
    folder->MarkLoaded();
    folder->FileType(chair.Get(), nullptr);
    folder->FileType(master.Get(), nullptr);
    folder->FileType(part.Get(), nullptr);
    folder->FileType(bob.Get(), "N001");
    folder->SelectNeighbourhood("n001");

    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    stream->Write(data, static_cast<uint32_t>(size));
    cJBRefPtr<cQHIdRemapTable> remap(new cQHIdRemapTable);
    remap->Read(*stream);
    for (uint32_t guid : {0x100u, 0x300u, 0x12345678u})
        remap->Resolve(guid);
    folder->ReadObjectTableEntries(*stream, remap.Get());
    folder->RebuildTableFromIndexes();
    for (int32_t version : {46, 47}) {
        cQHVersionScope scope(*stream->GetIStream(), version);
        cIQHTreeFinder* out = nullptr;
        for (int i = 0; i < 4; ++i)
            folder->ReadObjectReference(*stream, &out);
    }
    return 0;
}
