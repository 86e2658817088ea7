#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "framework/io/h/QHTextFiles.h"
#include "framework/io/h/XKStream.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

// The smallest stored record of a version, so that a stored count is
// checked against the bytes left before anything grows.
uint64_t SmallestRecord(uint32_t v) {
    uint64_t bytes = 8 * 2 + 2 * 4 + 2 * 2 + 5 * 2 + 8 * 4 + 2;  // up to "#Friends"
    if (v <= 40)
        bytes -= 2 * 2;  // the two values are int16
    if (v == 0)
        bytes -= 6 * 2;  // six money fields are int16
    if (v > 77)
        bytes += 2 * 2 + 3 + 4;  // aspiration scores, settings, cheat count
    return bytes;
}

bool ReadInt16Into(cXKIStream& s, int32_t& out) {
    int16_t value = 0;
    if (!s.ReadInt16(&value))
        return false;
    out = value;
    return true;
}

bool ReadBool(cXKIStream& s, bool& out) {
    uint8_t byte = 0;
    if (!s.ReadUInt8(&byte))
        return false;
    out = byte != 0;
    return true;
}

bool ReadRecord(cXKIStream& s, uint32_t v, sQHFamilyHistoryRecord& r) {
    for (int16_t* field : {&r.lot, &r.members, &r.adultMales, &r.adultFemales, &r.kidMales, &r.kidFemales,
                           &r.workers, &r.objects})
        if (!s.ReadInt16(field))
            return false;
    if (v <= 40) {
        if (!ReadInt16Into(s, r.objectsValue) || !ReadInt16Into(s, r.architectureValue))
            return false;
    } else if (!s.ReadInt32(&r.objectsValue) || !s.ReadInt32(&r.architectureValue)) {
        return false;
    }
    int16_t reserved = 0;
    if (!s.ReadInt16(&r.houseSquareFeet) || !s.ReadInt16(&r.houseSize))
        return false;
    for (int i = 0; i < 5; ++i)
        if (!s.ReadInt16(&reserved))
            return false;
    for (int32_t* field : {&r.income, &r.bills, &r.food, &r.maintenance, &r.objectSpending, &r.misc})
        if (!(v == 0 ? ReadInt16Into(s, *field) : s.ReadInt32(field)))
            return false;
    if (!s.ReadInt32(&r.architecture) || !s.ReadInt32(&r.funds) || !s.ReadInt16(&r.friends))
        return false;
    if (v <= 77)
        return true;
    uint32_t count = 0;
    if (!s.ReadInt16(&r.maxAspiration) || !s.ReadInt16(&r.minAspiration) || !ReadBool(s, r.agingOn) ||
        !ReadBool(s, r.freeWillOn) || !ReadBool(s, r.onCommunityLot) || !s.ReadUInt32(&count))
        return false;
    r.cheatsUsed.clear();
    // A name takes at least its one length byte.
    if (count > INT32_MAX || !QHCountFits(s, count, 1))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        cXKString name;
        if (!QHReadStreamText(s, name))
            return false;
        r.cheatsUsed.emplace_back(name.CStr(), name.Length());
    }
    return true;
}

bool WriteRecord(cXKOStream& s, const sQHFamilyHistoryRecord& r) {
    bool ok = true;
    for (int16_t field : {r.lot, r.members, r.adultMales, r.adultFemales, r.kidMales, r.kidFemales, r.workers,
                          r.objects})
        ok = ok && s.WriteInt16(field);
    ok = ok && s.WriteInt32(r.objectsValue) && s.WriteInt32(r.architectureValue) && s.WriteInt16(r.houseSquareFeet) &&
         s.WriteInt16(r.houseSize);
    for (int i = 0; i < 5; ++i)
        ok = ok && s.WriteInt16(0);
    for (int32_t field :
         {r.income, r.bills, r.food, r.maintenance, r.objectSpending, r.misc, r.architecture, r.funds})
        ok = ok && s.WriteInt32(field);
    ok = ok && s.WriteInt16(r.friends) && s.WriteInt16(r.maxAspiration) && s.WriteInt16(r.minAspiration) &&
         s.WriteUInt8(r.agingOn ? 1 : 0) && s.WriteUInt8(r.freeWillOn ? 1 : 0) &&
         s.WriteUInt8(r.onCommunityLot ? 1 : 0) && s.WriteUInt32(static_cast<uint32_t>(r.cheatsUsed.size()));
    for (const std::string& name : r.cheatsUsed)
        ok = ok && QHWriteStreamText(s, cXKString(name));
    return ok;
}

const char* const kTitles[] = {
    "Lot#", "#Members", "#Adult Males", "#Adult Females", "#Kid Males", "#Kid Females", "#Workers", "#Objects",
    "Objects Value", "Architecture Value", "House Square Feet", "House Size", "$Income", "$Bills", "$Food",
    "$Maintenance", "$Objects", "$Misc", "$Arch", "$Funds", "#Friends", "Max Aspiration Score",
    "Min Aspiration Score", "Aging Turned On", "Free Will Turned On", "On Community Lot"};

void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...) {
    char buffer[64];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

std::string TableText(const std::vector<sQHFamilyHistoryRecord>& records) {
    std::string text;
    for (const char* title : kTitles)
        text.append(title).push_back('\t');
    text.append("Cheats Used\t\n");
    for (const sQHFamilyHistoryRecord& r : records) {
        const int32_t values[] = {r.lot, r.members, r.adultMales, r.adultFemales, r.kidMales, r.kidFemales,
                                  r.workers, r.objects, r.objectsValue, r.architectureValue, r.houseSquareFeet,
                                  r.houseSize, r.income, r.bills, r.food, r.maintenance, r.objectSpending, r.misc,
                                  r.architecture, r.funds, r.friends, r.maxAspiration, r.minAspiration,
                                  r.agingOn ? 1 : 0, r.freeWillOn ? 1 : 0, r.onCommunityLot ? 1 : 0};
        static_assert(std::size(values) == std::size(kTitles));
        for (int32_t value : values)
            Append(text, "%d\t", value);
        for (const std::string& name : r.cheatsUsed)
            text.append(name).append(". ");
        text.append("\t\n");
    }
    return text;
}

bool WriteText(cXKTextFile& file, void* context) {
    const std::string& text = *static_cast<const std::string*>(context);
    return text.empty() || file.WriteExact(text.data(), static_cast<uint32_t>(text.size()));
}

class cQHFamilyHistory final : public cJBPersistResource, public cIQHFamilyHistory {
public:
    cQHFamilyHistory() { mKey.type = kQHFamilyHistoryType; }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHFamilyHistory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHFamilyHistory, kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool Write(cXKOStream& s) override {
        cQHVersionScope version(s, static_cast<int32_t>(kQHFamilyHistoryVersion));
        bool ok = s.WriteUInt32(kQHFamilyHistoryType) && s.WriteUInt32(kQHFamilyHistoryVersion) && s.WriteUInt32(0) &&
                  s.WriteUInt8(0) && s.WriteUInt32(static_cast<uint32_t>(mRecords.size()));
        for (const sQHFamilyHistoryRecord& record : mRecords)
            ok = ok && WriteRecord(s, record);
        return ok;
    }

    // The history changes only when the whole record was read; a stored
    // history longer than the limit keeps its newest records, as AddRecord
    // would have.
    bool Read(cXKIStream& s) override {
        uint32_t type = 0, v = 0, reserved = 0, count = 0;
        uint8_t dropped = 0;
        if (!s.ReadUInt32(&type) || !s.ReadUInt32(&v) || !s.ReadUInt32(&reserved))
            return false;
        cQHVersionScope version(s, static_cast<int32_t>(v));
        if (!s.ReadUInt8(&dropped) || !s.ReadUInt32(&count) || count > INT32_MAX ||
            !QHCountFits(s, count, SmallestRecord(v)))
            return false;
        const uint32_t skipped = count > kQHFamilyHistoryMaxRecords ? count - kQHFamilyHistoryMaxRecords : 0;
        std::vector<sQHFamilyHistoryRecord> records;
        records.reserve(count - skipped);
        for (uint32_t i = 0; i < count; ++i) {
            sQHFamilyHistoryRecord record;
            if (!ReadRecord(s, v, record))
                return false;
            if (i >= skipped)
                records.push_back(std::move(record));
        }
        mRecords = std::move(records);
        return true;
    }

    uint32_t GetClassId() override { return kQHCLSID_cQHFamilyHistory; }

    void AddRecord(const sQHFamilyHistoryRecord& record) override {
        while (mRecords.size() >= static_cast<size_t>(kQHFamilyHistoryMaxRecords))
            mRecords.erase(mRecords.begin());
        mRecords.push_back(record);
    }
    void CopyRecords(std::vector<sQHFamilyHistoryRecord>& out) override {
        out.insert(out.end(), mRecords.begin(), mRecords.end());
    }

    // Replaces the file whole, so an interrupted write never leaves half a
    // table; a path that cannot take the file is left alone.
    void WriteTable(const cIJBString& path) override {
        std::string text = TableText(mRecords);
        const char* target = path.CStr();
        if (target && *target)
            QHReplaceTextFile(target, &WriteText, &text);
    }

    cIJBPersistResource* GetResource() override { return this; }

private:
    ~cQHFamilyHistory() override = default;

    std::vector<sQHFamilyHistoryRecord> mRecords;
};

}  // namespace

cIJBUnknown* QHCreateFamilyHistory() { return static_cast<cIQHFamilyHistory*>(new cQHFamilyHistory); }
