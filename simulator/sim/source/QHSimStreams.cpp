#include "simulator/sim/source/QHSimStreams.h"

#include <algorithm>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

bool QHBytesLeft(cXKIStream& stream, uint64_t& left) {
    if (auto* memory = dynamic_cast<cXKMemoryStream*>(&stream)) {
        left = memory->GetRemaining();
        return true;
    }
    cJBRefPtr<cIJBPersistDBRecord> record;
    if (stream.QueryInterface(kJBIID_cIJBPersistDBRecord, record.ReceiveInto()) && record) {
        const uint64_t size = record->GetSize();
        left = size - std::min<uint64_t>(size, record->GetPosition());
        return true;
    }
    return false;
}

bool QHCountFits(cXKIStream& stream, uint64_t count, uint64_t itemBytes) {
    uint64_t left = 0;
    return !QHBytesLeft(stream, left) || count * itemBytes <= left;
}

bool QHReadCountedText(cXKIStream& stream, cIJBString& out) {
    uint32_t length = 0;
    if (!stream.ReadUInt32(&length) || !QHCountFits(stream, length, 1))
        return false;
    std::string text;
    char chunk[4096];
    for (uint32_t done = 0; done < length;) {
        const uint32_t n = std::min<uint32_t>(length - done, sizeof chunk);
        if (!stream.Read(chunk, n))
            return false;
        text.append(chunk, n);
        done += n;
    }
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
    return true;
}

bool QHWriteCountedText(cXKOStream& stream, const cIJBString& text) {
    return stream.WriteUInt32(text.Length()) && (text.Length() == 0 || stream.Write(text.Data(), text.Length()));
}
