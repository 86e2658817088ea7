// String tables arrive in packages users download and edit with their own
// tools. Any payload, in any of the five stored forms, must read in every
// language without reading past the payload or allocating beyond what it
// holds; sorting and writing must work on whatever was read, and a table
// that could be written must read back with as many strings.
//
// Input: a selector byte (the form put in front: 0xFFFD, 0xFFFE, 0xFFFF,
// 0xFFF6, or the input's own bytes for the legacy list), then the payload.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHStringTable.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cIQHMemoryRecord> NewRecord() {
    cJBRefPtr<cIQHMemoryRecord> record;
    cIJBUnknown* made = QHCreateMemoryRecord();
    made->AddRef();
    made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
    made->Release();
    return record;
}

cJBRefPtr<cIQHStringTable> Over(cIQHMemoryRecord* record) {
    return cJBRefPtr<cIQHStringTable>::Adopt(QHCreateStringTableOver(record));
}

// Every string and comment of a language; the count of language 0.
int32_t ReadAll(cIQHStringTable& table, uint8_t lang) {
    const int32_t count = table.GetCount(lang);
    cXKString text;
    for (int32_t i = 0; i <= count + 1; ++i) {
        table.GetString(text, i, lang);
        table.GetStringRef(i, lang);
        table.GetComment(text, i);
    }
    return table.GetCount(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const uint16_t kForms[] = {kQHStringFormLanguages, kQHStringFormComments, kQHStringFormPlain,
                                      kQHStringFormStream};
    const uint8_t selector = data[0] % 5;
    std::string bytes(kQHRecordNameFieldSize, '\0');
    std::memcpy(bytes.data(), "fuzzed table", 12);
    if (selector < 4) {
        bytes.push_back(static_cast<char>(kForms[selector] & 0xFF));
        bytes.push_back(static_cast<char>(kForms[selector] >> 8));
    }
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    auto record = NewRecord();
    Check(record->Write(bytes.data(), static_cast<uint32_t>(bytes.size())));

    for (uint8_t lang : {0, 3, 18, 0xFF}) {
        auto table = Over(record.Get());
        ReadAll(*table, lang);
    }

    auto table = Over(record.Get());
    table->LoadAll();
    const int32_t count = ReadAll(*table, 0);
    // Each string takes at least one byte of the payload.
    Check(static_cast<size_t>(count) <= size);
    table->Sort();
    for (int32_t i = 0; i <= count + 1; ++i) {
        const int32_t at = table->GetOrderedIndex(i);
        Check(at == i || (at >= 1 && at <= count));
    }

    auto copy = NewRecord();
    if (QHWriteStringTable(*table, *copy->GetOutputStream(), true)) {
        auto back = Over(copy.Get());
        Check(back->GetCount(0) == count);
    }
    return 0;
}
