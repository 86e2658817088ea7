#include "simulator/behaviour/source/QHBehaviourShared.h"

#include <cstring>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "simulator/behaviour/h/QHTreeLabels.h"

namespace {
constexpr uint32_t kNameField = 64;
}

bool QHReadNameField(cXKIStream& stream, cIJBString& out) {
    char field[kNameField];
    if (!stream.Read(field, kNameField))
        return false;
    const void* nul = std::memchr(field, 0, kNameField);
    out.SetChars(field, nul ? static_cast<uint32_t>(static_cast<const char*>(nul) - field) : kNameField - 1);
    return true;
}

bool QHWriteNameField(cXKOStream& stream, const cIJBString& name) {
    char field[kNameField] = {};
    uint32_t n = name.Length();
    if (n > kNameField - 1) {
        n = kNameField - 1;
        // Never end inside a UTF-8 sequence: back off over continuation bytes.
        const char* text = name.Data();
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(field, name.Data(), n);
    return stream.Write(field, kNameField);
}

bool QHSkipNameField(cXKIStream& stream) {
    return stream.Skip(kNameField);
}

bool QHWriteEmptyNameField(cXKOStream& stream) {
    const char field[kNameField] = {};
    return stream.Write(field, kNameField);
}

bool QHReadLabelString(cXKIStream& stream, int32_t version, cIJBString& out) {
    if (version >= kQHLabelStreamStringsVersion)
        return stream.ReadString(out);
    cIQHMemoryRecord* record = nullptr;
    if (!stream.QueryInterface(kQHIID_cIQHMemoryRecord, reinterpret_cast<void**>(&record)) || !record)
        return false;
    const bool ok = record->ReadPaddedString(out);
    record->Release();
    return ok;
}

bool QHWriteRecord(const cJBResourceKey& key, cIJBStreamable& object) {
    cIQHPersistSystem* persist = GetPersistSystem();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!persist || !persist->FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
        !segment || !persist->IsSegmentWritable(segment.Get()))
        return false;
    cIJBPersistDBRecord* record = nullptr;
    if (segment->HasRecord(key)) {
        // A shorter object leaves no tail of the old record behind.
        if (segment->OpenRecord(key, &record, kJBRecordAccessReadWrite) && record && !record->SetLength(0)) {
            segment->AbortRecord(record);
            record->Release();
            return false;
        }
    } else {
        segment->OpenRecordCreate(key, &record);
    }
    if (!record)
        return false;
    bool written = false;
    cXKOStream* stream = nullptr;
    if (record->QueryInterface(kJBIID_cXKOStream, reinterpret_cast<void**>(&stream)) && stream) {
        written = object.Write(*stream);
        stream->Release();
    }
    written = written ? segment->CloseRecord(record) : (segment->AbortRecord(record), false);
    record->Release();
    return written;
}
