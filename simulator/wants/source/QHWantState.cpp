// A person's saved wants: the want-state record of the neighbourhood
// package (wants, fears, lifetime goal and counter, then the history), the
// framework messages that load, flush and drop the state, and the import of
// moved persons under new ids.

#include <algorithm>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/source/QHWantSimulatorImpl.h"

namespace {

constexpr uint32_t kStateVersion = 6;
// The least bytes of a stored want instance (version, owner, want id, kind).
constexpr uint64_t kMinWantRecordBytes = 15;
// The object whose lot the neighbourhood manager loads.
constexpr uint32_t kLotObjectGuid = 0x8D92DD2E;
// Saved records larger than this are not read.
constexpr uint32_t kMaxStateBytes = 64u << 20;

enum : uint32_t {
    kMsgObjectRemoved = 130,
    kMsgPersonDeleted = 157,
    kMsgPersonRemoved = 158,
    kMsgLotLoaded = 179,
    kMsgFlushWants = 180,
    kMsgDropWants = 181,
};

const JBMessageIdSet& MessageIds() {
    static const JBMessageIdSet ids{kMsgLotLoaded, kMsgFlushWants, kMsgDropWants, kMsgPersonDeleted,
                                    kMsgPersonRemoved, kMsgObjectRemoved};
    return ids;
}

bool WriteWant(cXKOStream& stream, cIQHWantInstance* want) {
    cJBRefPtr<cIJBStreamable> streamable = JBQueryRef<cIJBStreamable>(want, kJBIID_cIJBStreamable);
    return streamable && streamable->Write(stream);
}

// A want record read into a new instance; null when the read fails.
cJBRefPtr<cIQHWantInstance> ReadWant(cXKIStream& stream) {
    cJBRefPtr<cIQHWantInstance> want(QHNewWantInstance());
    cJBRefPtr<cIJBStreamable> streamable = JBQueryRef<cIJBStreamable>(want.Get(), kJBIID_cIJBStreamable);
    if (!streamable || !streamable->Read(stream))
        return cJBRefPtr<cIQHWantInstance>();
    return want;
}

bool WriteRow(cXKOStream& stream, const QHWantInstanceList& row) {
    uint32_t present = 0;
    for (cIQHWantInstance* want : row)
        present += want ? 1 : 0;
    bool ok = stream.WriteUInt32(static_cast<uint32_t>(row.size())) && stream.WriteUInt32(present);
    for (cIQHWantInstance* want : row)
        if (ok && want)
            ok = WriteWant(stream, want);
    return ok;
}

void ReleaseRow(QHWantInstanceList& row) {
    for (cIQHWantInstance* want : row)
        if (want)
            want->Release();
    row.clear();
}

}  // namespace

// ---------------------------------------------------------------- the stream

bool cQHWantSimulator::WriteWantState(int16_t personId, cXKOStream& stream) {
    cIQHWantInstance* goal = GetLifetimeGoal(personId);
    bool ok = stream.WriteUInt32(kStateVersion) && stream.WriteUInt32(goal ? 1 : 0);
    if (ok && goal)
        ok = WriteWant(stream, goal);
    ok = ok && WriteRow(stream, GetWants(personId)) && WriteRow(stream, GetFears(personId));
    auto counter = mWantCounters.find(personId);
    return ok && stream.WriteInt32(counter == mWantCounters.end() ? 0 : counter->second);
}

bool cQHWantSimulator::ReadWantState(int16_t personId, cXKMemoryStream& stream) {
    uint32_t version = 0;
    if (!stream.ReadUInt32(&version) || version > kStateVersion)
        return false;
    auto goal = mLifetimeGoal.find(personId);
    if (goal != mLifetimeGoal.end()) {
        if (goal->second)
            goal->second->Release();
        mLifetimeGoal.erase(goal);
    }
    if (version >= 3) {
        uint32_t flag = 0;
        if (!stream.ReadUInt32(&flag))
            return false;
        if (flag != 0) {
            cJBRefPtr<cIQHWantInstance> want = ReadWant(stream);
            if (!want)
                return false;
            // Goals saved before version 6 are chosen again.
            if (version >= 6 && IsWantAvailable(want.Get()))
                mLifetimeGoal[personId] = want.Detach();
        }
    }
    auto readRow = [&](QHWantInstanceList& row, uint32_t defaultSlots) {
        ReleaseRow(row);
        uint32_t slots = defaultSlots;
        uint32_t present = 0;
        if (version >= 2 && !stream.ReadUInt32(&slots))
            return false;
        if (slots > static_cast<uint32_t>(kQHMaxWantSlots) || !stream.ReadUInt32(&present) ||
            uint64_t{present} * kMinWantRecordBytes > stream.GetRemaining())
            return false;
        for (uint32_t i = 0; i < present; ++i) {
            cJBRefPtr<cIQHWantInstance> want = ReadWant(stream);
            if (!want)
                return false;
            if (i < slots && IsWantAvailable(want.Get()))
                row.push_back(want.Detach());
        }
        row.resize(slots, nullptr);
        return true;
    };
    if (!readRow(GetWants(personId), 4) || !readRow(GetFears(personId), 3))
        return false;
    int32_t counter = 0;
    if (version >= 4 && !stream.ReadInt32(&counter))
        return false;
    if (counter != 0)
        mWantCounters[personId] = static_cast<int16_t>(counter);
    else
        mWantCounters.erase(personId);
    return true;
}

// ---------------------------------------------------------------- records

bool cQHWantSimulator::StateKey(int16_t personId, cJBResourceKey& key) {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    uint32_t kind = 0, group = 0;
    if (!QHGetCurrentNeighborhoodKindAndGroup(manager, kind, group))
        return false;
    key = cJBResourceKey{kQHWantStateType, group, static_cast<uint16_t>(personId), 0};
    return true;
}

void cQHWantSimulator::UseStateSegment(cIJBPersistDBSegment* segment) {
    if (segment)
        segment->AddRef();
    if (mStateSegment)
        mStateSegment->Release();
    mStateSegment = segment;
}

cIJBPersistDBSegment* cQHWantSimulator::StateSegment(const cJBResourceKey& key) {
    if (mStateSegment) {
        mStateSegment->AddRef();
        return mStateSegment;
    }
    cIQHPersistSystem* persist = GetPersistSystem();
    cIJBPersistDBSegment* segment = nullptr;
    if (!persist || !persist->GetBestSegment(key, kJBIID_cIJBPersistDBSegment, reinterpret_cast<void**>(&segment)))
        return nullptr;
    return segment;
}

void cQHWantSimulator::EnsureMarker(int16_t personId) {
    cIQHWantStore* history = GetWantHistory(personId);
    if (!history)
        return;
    QHWantInstanceList markers;
    history->GetInstances(kQHWantHistoryMarker, markers);
    if (markers.empty())
        history->Add(QHNewWantInstance(personId, kQHWantHistoryMarker, sQHWantSubject{}, nullptr, nullptr));
    QHReleaseWantInstances(markers);
}

bool cQHWantSimulator::ReadWantResource(int16_t personId, const cJBResourceKey& key,
                                        cIJBPersistDBSegment* segment) {
    ReleaseRow(GetWants(personId));
    ReleaseRow(GetFears(personId));
    if (!segment)
        return false;
    uint32_t size = 0;
    const int32_t total = segment->ReadRecord(key, nullptr, size);
    if (total < 0 || static_cast<uint32_t>(total) > kMaxStateBytes)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    size = static_cast<uint32_t>(total);
    if (total > 0 && segment->ReadRecord(key, bytes.data(), size) != total)
        return false;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream(true));
    if (!bytes.empty() && !stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    if (!ReadWantState(personId, *stream))
        return false;
    cIQHWantStore* history = GetWantHistory(personId);
    return history && history->Read(*stream);
}

bool cQHWantSimulator::SavePersonWants(int16_t personId) {
    FinishRefresh(personId);
    cJBResourceKey key;
    if (personId == 0 || !StateKey(personId, key))
        return false;
    cJBRefPtr<cIJBPersistDBSegment> segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(StateSegment(key));
    cIQHWantStore* history = GetWantHistory(personId);
    if (!segment || !history)
        return false;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream(true));
    if (!WriteWantState(personId, *stream) || !history->Write(*stream))
        return false;
    return segment->WriteRecord(key, stream->GetBuffer(), stream->GetSize());
}

bool cQHWantSimulator::LoadPersonWants(int16_t personId) {
    if (personId == 0)
        return false;
    if (mState != 0 && mCurrent.GetId() == personId) {
        // Its lists are about to change under the refresh: start it again.
        const int32_t mode = mMode;
        ClearRefreshMachine();
        RequestWantRefresh(personId, mode);
    }
    cJBResourceKey key;
    bool ok = false;
    if (StateKey(personId, key)) {
        cJBRefPtr<cIJBPersistDBSegment> segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(StateSegment(key));
        ok = ReadWantResource(personId, key, segment.Get());
    } else {
        ReleaseRow(GetWants(personId));
        ReleaseRow(GetFears(personId));
    }
    QHWantInstanceList& wants = GetWants(personId);
    QHWantInstanceList& fears = GetFears(personId);
    const bool paddedWants = wants.size() < 4;
    if (paddedWants)
        wants.resize(4, nullptr);
    if (fears.size() < 3) {
        fears.resize(3, nullptr);
        RequestWantRefresh(personId, 3);
    } else if (paddedWants || !GetLifetimeGoal(personId)) {
        RequestWantRefresh(personId, 3);
    }
    EnsureMarker(personId);
    return ok;
}

void cQHWantSimulator::DeletePersonWants(int16_t personId) {
    if (personId == 0)
        return;
    FinishRefresh(personId);
    DropHistory(personId);
    cJBResourceKey key;
    if (!StateKey(personId, key))
        return;
    cJBRefPtr<cIJBPersistDBSegment> segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(StateSegment(key));
    if (segment)
        segment->DeleteRecord(key);
}

// ---------------------------------------------------------------- renumbering

bool cQHWantSimulator::Import(cIQHExchangeResource* exchange) {
    cJBRefPtr<cIQHExchangeManifest> manifest =
        exchange ? JBQueryRef<cIQHExchangeManifest>(exchange, kJBIID_cIQHExchangeManifest)
                 : cJBRefPtr<cIQHExchangeManifest>();
    return RemapImportedPersons(manifest.Get());
}

bool cQHWantSimulator::RemapImportedPersons(cIQHExchangeManifest* mapping) {
    if (!mapping)
        return false;
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!mapping->QueryDelegate(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
        return false;
    std::vector<uint32_t> ids;
    mapping->GetAll(ids);
    for (uint32_t old : ids) {
        uint32_t renamed = 0;
        if (!mapping->LookupSecond(old, renamed))
            continue;
        const auto id = static_cast<int16_t>(renamed);
        if (id == 0)
            continue;
        const cJBResourceKey key{kQHWantStateType, mapping->GetGroupValue(), old, 0};
        if (!ReadWantResource(id, key, segment.Get()))
            continue;
        QHWantInstanceList entries;
        GetWantHistory(id)->Collect(entries, true);
        for (cIQHWantInstance* want : entries)
            if (want->GetWantID() != kQHWantHistoryMarker)
                QHRemapWantInstance(want, mapping);
        QHReleaseWantInstances(entries);
        for (QHWantInstanceList* row : {&GetWants(id), &GetFears(id)})
            for (cIQHWantInstance* want : *row)
                QHRemapWantInstance(want, mapping);
        QHRemapWantInstance(GetLifetimeGoal(id), mapping);
        EnsureMarker(id);
    }
    return true;
}

// ---------------------------------------------------------------- messages

void cQHWantSimulator::ReleaseLotObject() {
    if (mLotObject)
        mLotObject->Release();
    mLotObject = nullptr;
}

bool cQHWantSimulator::OnMessage(cIJBMessage* message) {
    if (!message)
        return true;
    switch (message->GetType()) {
    case kMsgObjectRemoved:
        if (message->HasData1() && mController &&
            static_cast<int16_t>(message->GetData1()) == mController->GetObjectId())
            ReleaseController();
        break;
    case kMsgPersonDeleted:
    case kMsgPersonRemoved:
        if (message->HasData1())
            DeletePersonWants(static_cast<int16_t>(message->GetData1()));
        break;
    case kMsgLotLoaded: {
        mClock = 0;
        ReleaseLotObject();
        cIQHObjectManager* objects = QHGetObjectManager();
        cIQHObjectInstance* lot = objects ? objects->GetFirstObjectOfDefinitionGuid(kLotObjectGuid) : nullptr;
        if (lot && lot->GetContainer())
            lot = lot->GetContainer();
        if (lot) {
            lot->AddRef();
            mLotObject = lot;
        }
        GetWantController();
        break;
    }
    case kMsgFlushWants:
        FlushWantRefresh();
        break;
    case kMsgDropWants:
        ReleaseLotObject();
        ReleaseController();
        ClearPersons();
        break;
    default:
        break;
    }
    return true;
}

void cQHWantSimulator::SubscribeMessages(bool on) {
    if (on == mSubscribed)
        return;
    cIJBMessageTarget* target = this;
    if (on)
        mSubscribed = MessageIdsSubscribe(MessageIds(), target);
    else {
        MessageIdsUnsubscribe(MessageIds(), target);
        mSubscribed = false;
    }
}
