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

namespace {

// length bytes of text, never asking for more memory than the stream holds.
bool ReadTextBytes(cXKIStream& stream, uint32_t length, cIJBString& out) {
    if (!QHCountFits(stream, length, 1))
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

}  // namespace

bool QHReadCountedText(cXKIStream& stream, cIJBString& out) {
    uint32_t length = 0;
    return stream.ReadUInt32(&length) && ReadTextBytes(stream, length, out);
}

bool QHWriteCountedText(cXKOStream& stream, const cIJBString& text) {
    return stream.WriteUInt32(text.Length()) && (text.Length() == 0 || stream.Write(text.Data(), text.Length()));
}

bool QHReadStreamText(cXKIStream& stream, cIJBString& out) {
    uint64_t length = 0;
    for (int i = 0;; ++i) {
        uint8_t byte = 0;
        // Five groups hold any 32-bit length.
        if (i == 5 || !stream.ReadUInt8(&byte))
            return false;
        length |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80))
            break;
    }
    return length <= 0xFFFFFFFFu && ReadTextBytes(stream, static_cast<uint32_t>(length), out);
}

bool QHWriteStreamText(cXKOStream& stream, const cIJBString& text) {
    uint32_t length = text.Length();
    do {
        const uint8_t group = static_cast<uint8_t>(length & 0x7F);
        length >>= 7;
        if (!stream.WriteUInt8(length ? group | 0x80 : group))
            return false;
    } while (length);
    return text.Length() == 0 || stream.Write(text.Data(), text.Length());
}
