// The person's saved state after its object part: motives, person data,
// interactions, the pushed-tree history, the motive changes and the last
// autonomy choice. Loading accepts every older data version; every count is
// checked against the bytes left before anything is made, and the reader
// stops at the first failed read.
#include <algorithm>

#include "framework/io/h/XKStream.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/source/QHSimStreams.h"

namespace {

constexpr uint32_t kMarker = 0xDEADBEEF;
constexpr int32_t kFormat = 2;
constexpr int32_t kHistoryRecordBytes = 2 + 4 + 1;
constexpr int32_t kChangeRecordBytes = 4 + 4 + 4;
constexpr int16_t kDefaultRates[9] = {-400, -30, -200, -200, -100, -50, -100, -30, -100};

// The person data values a version holds.
int32_t PersonDataCount(int32_t v) {
    struct Row {
        int32_t from, count;
    };
    static constexpr Row kRows[] = {
        {195, 199}, {189, 195}, {188, 194}, {186, 193}, {185, 192}, {184, 189}, {183, 186}, {179, 180},
        {176, 179}, {174, 178}, {168, 170}, {162, 167}, {160, 166}, {159, 165}, {156, 163}, {154, 162},
        {153, 161}, {151, 158}, {139, 157}, {138, 144}, {136, 124}, {133, 123}, {131, 122}, {130, 121},
        {128, 119}, {127, 118}, {125, 112}, {124, 111}, {123, 107}, {120, 104}, {119, 102}, {117, 92},
        {115, 91},  {110, 89},  {109, 88},  {108, 83},  {106, 81},  {41, 80},   {11, 64},
    };
    for (const Row& row : kRows)
        if (v >= row.from)
            return row.count;
    return 0;
}

// The smallest interaction record of a version.
uint64_t InteractionBytes(int32_t v) {
    uint64_t n = 4 + 4 + 2 + 2 + 2 + 4 + 8 + 4 + 2 + 4;
    if (v >= 166)
        n += 2;
    if (v < 62) {
        n += 2;
    } else {
        n += 4;
        n += v >= 111 ? 2 : 0;
        n += v >= 114 ? 4 : 0;
        n += v >= 124 ? 4 : 0;
    }
    n += v >= 151 ? 9 : 0;
    n += v >= 187 ? 2 : 0;
    return n;
}

bool ReadCount(cXKIStream& s, uint64_t itemBytes, int32_t& count) {
    if (!s.ReadInt32(&count))
        return false;
    if (count < 0)
        count = 0;
    return QHCountFits(s, static_cast<uint64_t>(count), itemBytes);
}

}  // namespace

bool cQHPerson::Save(cXKOStream& stream) {
    return cQHObjectInstance::Save(stream) && SavePersonPart(stream);
}

bool cQHPerson::Load(cXKIStream& stream) {
    if (!cQHObjectInstance::Load(stream))
        return false;
    return LoadPersonPart(stream, QHGetStreamVersion(stream, kQHCurrentObjectVersion));
}

bool cQHPerson::SavePersonPart(cXKOStream& s) {
    bool ok = s.WriteUInt32(kMarker) && s.WriteInt32(kFormat);
    for (int32_t i = 0; i < kQHMotiveCount; ++i)
        ok = ok && s.WriteFloat(mMotives ? mMotives->GetCurrent(i) : 0.0f);
    for (int32_t i = 0; i < kQHMotiveCount; ++i)
        ok = ok && s.WriteFloat(mMotives ? mMotives->GetCopied(i) : 0.0f);
    for (int16_t value : mPersonData)
        ok = ok && s.WriteInt16(value);
    ok = ok && s.WriteInt32(0);
    for (cJBRefPtr<cIQHInteraction>* held : {&mCurrent, &mPrevious}) {
        if (!*held) {
            *held = NewInteraction();
            (*held)->SetIconObject(nullptr);
        }
        ok = ok && (*held)->Write(s);
    }
    auto writeQueue = [&](const auto& queue) {
        ok = ok && s.WriteInt32(static_cast<int32_t>(queue.size()));
        for (const auto& x : queue)
            ok = ok && x->Write(s);
    };
    writeQueue(mQueue);
    ok = ok && s.WriteInt32(static_cast<int32_t>(mHistory.size()));
    for (const sPushedTree& record : mHistory)
        ok = ok && s.WriteInt16(record.object ? record.object->GetObjectId() : record.objectId) &&
             s.WriteInt32(record.depth) && s.WriteUInt8(record.changeIcon ? 1 : 0);
    ok = ok && s.WriteInt32(static_cast<int32_t>(mChanges.size()));
    for (const sMotiveChange& change : mChanges)
        ok = ok && s.WriteInt32(change.motive) && s.WriteFloat(change.perTick) && s.WriteFloat(change.target);
    ok = ok && s.WriteUInt16(mRunningMark) && s.WriteUInt16(mCurrentMark) && s.WriteInt32(mRunning ? 1 : 0);
    if (mRunning)
        ok = ok && mRunning->Write(s);
    writeQueue(mPending);
    ok = ok && QHWriteStreamText(s, mLastChoiceName);
    for (int32_t value : mLastChoiceValues)
        ok = ok && s.WriteInt32(value);
    for (int16_t value : mParameters)
        ok = ok && s.WriteInt16(value);
    ok = ok && s.WriteInt32(mFinalValue);
    writeQueue(mSuspended);
    return ok;
}

bool cQHPerson::LoadPersonPart(cXKIStream& s, int32_t v) {
    cQHVersionScope scope(s, v);
    if (v <= 10) {
        float discarded = 0.0f;
        for (int32_t i = 0; i < 28; ++i)
            if (!s.ReadFloat(&discarded))
                return false;
    }
    if (v >= 3) {
        bool complete = false;
        if (v > 61) {
            uint32_t marker = 0;
            if (!s.ReadUInt32(&marker))
                return false;
            if (marker == kMarker) {
                int32_t format = 0;
                if (!s.ReadInt32(&format))
                    return false;
                complete = format > 1;
            }
        }
        if (!complete) {
            // The older header's values are not used.
            if (v < 47) {
                float f = 0.0f;
                int16_t first = 0, pairs = 0;
                if (!s.ReadFloat(&f) || !s.ReadFloat(&f) || !s.ReadFloat(&f) || !s.ReadInt16(&first) ||
                    !s.ReadInt16(&pairs))
                    return false;
                if (pairs < 0)
                    pairs = 0;
                if (!QHCountFits(s, static_cast<uint64_t>(pairs), 8))
                    return false;
                int32_t a = 0;
                for (int32_t i = 0; i < pairs * 2; ++i)
                    if (!s.ReadInt32(&a))
                        return false;
            }
            int32_t more = 0;
            if (v > 12 && !s.ReadInt32(&more))
                return false;
        }
    }
    if (v >= 4) {
        for (int32_t i = 0; i < kQHMotiveCount; ++i) {
            float value = 0.0f;
            if (!s.ReadFloat(&value))
                return false;
            if (mMotives)
                mMotives->SetCurrent(i, value);
        }
        for (int32_t i = 0; i < kQHMotiveCount; ++i) {
            float value = 0.0f;
            if (v >= 8 && !s.ReadFloat(&value))
                return false;
            if (mMotives)
                mMotives->SetCopied(i, value);
        }
    }
    if (v >= 11) {
        const int32_t n = PersonDataCount(v);
        for (int32_t i = 0; i < n; ++i)
            if (!s.ReadInt16(&mPersonData[i]))
                return false;
        std::fill(mPersonData + n, mPersonData + kQHPersonDataCount, static_cast<int16_t>(0));
        mSeen176 = mPersonData[176];
        mSeen178 = mPersonData[178];
        if (std::all_of(mPersonData + 93, mPersonData + 102, [](int16_t x) { return x == 0; }))
            std::copy(std::begin(kDefaultRates), std::end(kDefaultRates), mPersonData + 93);
    }
    if (v >= 13) {
        int32_t reserved = 0;
        if (!s.ReadInt32(&reserved))
            return false;
    }
    const uint64_t recordBytes = InteractionBytes(v);
    auto readQueue = [&](auto& queue) {
        int32_t count = 0;
        if (!ReadCount(s, recordBytes, count))
            return false;
        queue.clear();
        for (int32_t i = 0; i < count; ++i) {
            cJBRefPtr<cIQHInteraction> x = NewInteraction();
            if (!x->Read(s))
                return false;
            queue.push_back(x);
        }
        return true;
    };
    if (v >= 43) {
        for (cJBRefPtr<cIQHInteraction>* held : {&mCurrent, &mPrevious}) {
            if (!*held)
                *held = NewInteraction();
            if (!(*held)->Read(s))
                return false;
        }
        if (!readQueue(mQueue))
            return false;
        mHistory.clear();
        int32_t count = 0;
        if (!ReadCount(s, kHistoryRecordBytes, count))
            return false;
        cIQHObjectManager* module = GetObjectModule();
        for (int32_t i = 0; i < count; ++i) {
            sPushedTree record;
            int32_t depth = 0;
            uint8_t flag = 0;
            if (!s.ReadInt16(&record.objectId) || !s.ReadInt32(&depth) || !s.ReadUInt8(&flag))
                return false;
            record.depth = static_cast<int16_t>(depth);
            record.changeIcon = flag != 0;
            if (module && record.objectId > 0)
                record.object = module->GetObjectById(record.objectId);
            mHistory.push_back(std::move(record));
        }
    }
    if (v >= 44) {
        mChanges.clear();
        int32_t count = 0;
        if (!ReadCount(s, kChangeRecordBytes, count))
            return false;
        for (int32_t i = 0; i < count; ++i) {
            int32_t motive = 0;
            sMotiveChange change{};
            if (!s.ReadInt32(&motive) || !s.ReadFloat(&change.perTick) || !s.ReadFloat(&change.target))
                return false;
            change.motive = static_cast<int16_t>(motive);
            // A change of a motive out of range would write outside the set.
            if (motive >= 0 && motive < kQHMotiveCount)
                mChanges.push_back(change);
        }
    }
    if (v < 45)
        for (int32_t index : {1, 8, 21, 22, 23, 24, 25, 26})
            mPersonData[index] = 0;
    if (v >= 155 && !s.ReadUInt16(&mRunningMark))
        return false;
    if (v >= 158 && !s.ReadUInt16(&mCurrentMark))
        return false;
    if (v >= 114) {
        int32_t running = 0;
        if (!s.ReadInt32(&running))
            return false;
        if (running != 0) {
            if (!mRunning)
                mRunning = NewInteraction();
            if (!mRunning->Read(s))
                return false;
        }
        if (!readQueue(mPending))
            return false;
    }
    if (v >= 157) {
        if (!QHReadStreamText(s, mLastChoiceName))
            return false;
    } else {
        mLastChoiceName.SetCStr("");
    }
    if (v >= 169) {
        for (int32_t& value : mLastChoiceValues)
            if (!s.ReadInt32(&value))
                return false;
        for (int16_t& value : mParameters)
            if (!s.ReadInt16(&value))
                return false;
    } else {
        std::fill(std::begin(mLastChoiceValues), std::end(mLastChoiceValues), 0);
    }
    if (v >= 180 && !s.ReadInt32(&mFinalValue))
        return false;
    if (v >= 181) {
        InteractionQueue suspended;
        if (!readQueue(suspended))
            return false;
        mSuspended.assign(suspended.begin(), suspended.end());
    }
    return true;
}
