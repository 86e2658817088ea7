// The spec loader: a worker thread reads queued records ahead (raw package
// bytes, or open records for specs), the main thread's tick decompresses
// them and builds their resources within a share of the frame time.

#include "persist/game/h/QHPersistSpecLoader.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "framework/io/h/JBRefPack.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/XKDate.h"
#include "framework/system/h/XKLock.h"
#include "framework/system/h/XKThread.h"
#include "framework/system/h/XKTimer.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHSharedServicesHub.h"

namespace {


using List = std::list<sQHSpecRequest>;
// How many nodes of each key a list holds (keys with none are left out).
using KeyCounts = std::unordered_map<cJBResourceKey, uint32_t, cJBResourceKeyHash>;

void Uncount(KeyCounts* counts, const cJBResourceKey& key) {
    if (!counts)
        return;
    auto it = counts->find(key);
    if (it != counts->end() && --it->second == 0)
        counts->erase(it);
}

// A spec entry's format flags: 1 and above carry the high instance word.
constexpr uint32_t kSpecFlagsMarker = 0xFFFF0000;
constexpr uint32_t kItemLimit = 5000;
constexpr uint32_t kFirstBudget = 10;
constexpr uint32_t kMinBudget = 5;
constexpr uint32_t kMaxBudget = 100;

bool IsBulkType(uint32_t type) {
    return type == kQHTypeImageData || type == kQHTypeGeometryData || type == kQHTypeLevelInfo;
}

// Clock arithmetic that survives the 32-bit millisecond clock wrapping.
bool ReachedLimit(const sQHSpecRequest& r, uint32_t now) { return r.maxWait != 0 && now - r.time >= r.maxWait; }
bool PastLimit(const sQHSpecRequest& r, uint32_t now) { return r.maxWait != 0 && now - r.time > r.maxWait; }

// Lets the request go; an open record goes back to its segment first.
void Drop(sQHSpecRequest& r) {
    if (auto record = JBQueryRef<cIJBPersistDBRecord>(r.object.Get(), kJBIID_cIJBPersistDBRecord))
        record->Commit();
    r.object.Reset();
}

// A newer request for a key still waiting to be read or being read.
void MergeIntoQueued(sQHSpecRequest& old, const sQHSpecRequest& add) {
    old.time = add.time;
    old.maxWait = add.maxWait == 0 || old.maxWait == 0 ? 0 : std::max(old.maxWait, add.maxWait);
    old.keep = add.keep == 0 || old.keep == 0 ? 0 : std::max(old.keep, add.keep);
    old.isPrivate = old.isPrivate && add.isPrivate;
    old.dependency = old.dependency || add.dependency;
    if (old.dependency && add.parent.group != 0)
        old.parent = add.parent;
}

// A newer request for a key already read or built.
void MergeIntoDone(sQHSpecRequest& old, const sQHSpecRequest& add) {
    old.keep = add.keep != 0 ? std::max(old.keep, add.keep) : 0;
    old.priority = std::min(old.priority, add.priority);
    old.isPrivate = old.isPrivate && add.isPrivate;
    old.maxWait = add.maxWait != 0 ? std::max(old.maxWait, add.maxWait) : 0;
    old.time = add.time;
}

// In front of the first request of the same or a later priority (so the
// newest of a priority goes first). A request of the key met before that
// point takes this one in; one met after it gives way, handing on the spec
// that waits for it. With the list's key counts, a key it does not hold
// needs no comparison of keys at all.
void PriorityInsert(List& list, sQHSpecRequest&& r, KeyCounts* counts = nullptr) {
    const bool held = !counts || counts->count(r.key) != 0;
    auto at = list.begin();
    for (; at != list.end() && at->priority < r.priority; ++at) {
        if (held && at->key == r.key) {
            MergeIntoQueued(*at, r);
            Drop(r);
            return;
        }
    }
    auto inserted = list.insert(at, std::move(r));
    if (counts)
        ++(*counts)[inserted->key];
    if (!held)
        return;
    for (auto next = std::next(inserted); next != list.end();) {
        if (!(next->key == inserted->key)) {
            ++next;
            continue;
        }
        if (inserted->parent.group == 0 && next->parent.group != 0)
            inserted->parent = next->parent;
        inserted->dependency = inserted->dependency || next->dependency;
        Drop(*next);
        Uncount(counts, next->key);
        next = list.erase(next);
    }
}

List::iterator Find(List& list, const cJBResourceKey& key) {
    return std::find_if(list.begin(), list.end(), [&key](const sQHSpecRequest& r) { return r.key == key; });
}

// ---------------------------------------------------------------- raw records

// Bytes read from a package as they are stored, compressed or not. Reads
// past the end and every write fail and mark the record failed.
class cQHRawRecord final : public cJBDBRecord {
public:
    explicit cQHRawRecord(const cJBResourceKey& key) : cJBDBRecord(key, kJBRecordAccessRead) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kQHIID_cQHRawRecord) {
            *out = this;
            AddRef();
            return true;
        }
        return cJBDBRecord::QueryInterface(iid, out);
    }

    // False when the memory is not there.
    bool Allocate(uint32_t size) {
        mBytes.reset(new (std::nothrow) uint8_t[size ? size : 1]);
        mSize = mBytes ? size : 0;
        return mBytes != nullptr;
    }
    uint8_t* Bytes() { return mBytes.get(); }

    bool mCompressed = false;
    uint32_t mUncompressedSize = 0;

    bool Read(void* buffer, uint32_t n) override {
        if (mSize - mPosition < n) {
            mFailed = 1;
            return false;
        }
        if (n)
            std::memcpy(buffer, mBytes.get() + mPosition, n);
        mPosition += n;
        return true;
    }
    bool Write(const void*, uint32_t) override {
        mFailed = 1;
        return false;
    }
    uint32_t GetSize() override { return mSize; }
    bool SetLength(uint32_t) override {
        mFailed = 1;
        return false;
    }
    uint32_t GetPosition() override { return mPosition; }
    bool SetPosition(uint32_t position) override {
        mPosition = std::min(position, mSize);
        return true;
    }
    bool Skip(uint32_t n) override { return SeekBy(static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX))); }
    bool SeekBy(int32_t delta) override {
        const int64_t to = std::clamp<int64_t>(static_cast<int64_t>(mPosition) + delta, 0, mSize);
        mPosition = static_cast<uint32_t>(to);
        return true;
    }

private:
    ~cQHRawRecord() override = default;
    void ReleaseContents() override {
        mBytes.reset();
        mSize = mPosition = 0;
    }

    std::unique_ptr<uint8_t[]> mBytes;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
};

cQHRawRecord* AsRaw(cIJBUnknown* object) {
    void* raw = nullptr;
    if (!object || !object->QueryInterface(kQHIID_cQHRawRecord, &raw) || !raw)
        return nullptr;
    auto* record = static_cast<cQHRawRecord*>(raw);
    record->Release();  // the request holds it
    return record;
}

// The record's stored bytes, or null when they cannot all be read.
cJBRefPtr<cIJBUnknown> ReadRaw(cIJBPersistDBSegment& segment, cIJBPersistDBSegmentPackedFile& packed,
                               const cJBResourceKey& key) {
    const int32_t stored = packed.GetRecordStoredSize(key);
    if (stored < 0)
        return {};
    cJBRefPtr<cQHRawRecord> record(new cQHRawRecord(key));
    if (!record->Allocate(static_cast<uint32_t>(stored)))
        return {};
    uint32_t got = static_cast<uint32_t>(stored);
    if (packed.ReadRecordRaw(key, record->Bytes(), got) != stored || got != static_cast<uint32_t>(stored))
        return {};
    const int32_t size = segment.GetRecordSize(key);
    record->mCompressed = packed.IsRecordCompressed(key);
    record->mUncompressedSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    return cJBRefPtr<cIJBUnknown>(static_cast<cIJBPersistDBSerialRecord*>(record.Get()));
}

// The bytes of a compressed raw record expanded into a new one of the same
// key, or null when they do not expand to exactly the recorded size.
cJBRefPtr<cIJBUnknown> Expand(cQHRawRecord& raw) {
    const uint32_t size = raw.mUncompressedSize;
    const cJBResourceKey key = *raw.GetKey();
    // The block's own header bounds the allocation: a package index that
    // claims more than the block holds costs nothing.
    cXKRefPackCodec codec;
    if (!codec.CanDecompress(raw.Bytes(), raw.GetSize()) || codec.GetDecompressedSize(raw.Bytes(), raw.GetSize()) != size)
        return {};
    cJBRefPtr<cQHRawRecord> expanded(new cQHRawRecord(key));
    uint32_t produced = 0;
    if (!expanded->Allocate(size) || !codec.Decompress(raw.Bytes(), raw.GetSize(), expanded->Bytes(), size, &produced) ||
        produced != size)
        return {};
    return cJBRefPtr<cIJBUnknown>(static_cast<cIJBPersistDBSerialRecord*>(expanded.Get()));
}

// ---------------------------------------------------------------- the loader

class cQHPersistSpecLoader final : public cJBUnknownImplOf<cIQHPersistSpecLoader>, private cIQHSpecQueue {
public:
    cQHPersistSpecLoader() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistSpecLoader*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersistSpecLoader});
    }

    bool Start() override {
        std::fill(std::begin(mCounters), std::end(mCounters), 0u);
        {
            ScopedLock hold(mLock);
            mStop = false;
        }
        if (!mThread.Start(&ThreadProcedure, reinterpret_cast<JBWord>(this)))
            return false;
        mThread.SetName("QHPersistSpecLoaderThread");
        return true;
    }

    bool Stop() override {
        {
            ScopedLock hold(mLock);
            mStop = true;
            mEvent.Set();
        }
        return mThread.Wait(cXKEvent::kForever) == 1;
    }

    bool Request(const cJBResourceKey& key, bool isPrivate, bool dependency, uint32_t priority, uint32_t maxWait,
                 uint32_t keep) override {
        cIJBPersistResourceManager* manager = GetResourceManager();
        if (manager && manager->IsResourceLoaded(key))
            return true;
        sQHSpecRequest r;
        r.key = key;
        r.time = GetClockTicks();
        r.priority = priority;
        r.maxWait = maxWait;
        r.keep = keep;
        r.isPrivate = isPrivate;
        r.dependency = dependency;
        if (auto kept = Find(mKept, key); kept != mKept.end()) {
            MergeIntoDone(*kept, r);
            return true;
        }
        ScopedLock hold(mLock);
        if (mInFlight && mInFlight->key == key) {
            MergeIntoQueued(*mInFlight, r);
            return true;
        }
        if (auto finished = Find(mFinished, key); finished != mFinished.end()) {
            MergeIntoDone(*finished, r);
            return true;
        }
        PriorityInsert(mPending, std::move(r), &mPendingKeys);
        mEvent.Set();
        return true;
    }

    bool Cancel(const cJBResourceKey& key) override {
        bool found = false;
        {
            ScopedLock hold(mLock);
            if (mInFlight && mInFlight->key == key) {
                mInFlight = nullptr;
                return true;
            }
            for (List* list : {&mPending, &mWaiting, &mFinished})
                found = RemoveKey(*list, key) || found;
            mPendingKeys.erase(key);
        }
        return found || RemoveKey(mKept, key);
    }

    bool IsAvailable(const cJBResourceKey& key) override {
        cIJBPersistResourceManager* manager = GetResourceManager();
        return (manager && manager->IsResourceLoaded(key)) || Find(mKept, key) != mKept.end();
    }

    bool IsQueued(const cJBResourceKey& key) override {
        ScopedLock hold(mLock);
        return (mInFlight && mInFlight->key == key) || mPendingKeys.count(key) != 0 ||
               Find(mWaiting, key) != mWaiting.end() || Find(mFinished, key) != mFinished.end();
    }

    bool Take(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t optionA, uint32_t optionB,
              bool* found) override {
        if (found)
            *found = false;
        if (auto kept = Find(mKept, key); kept != mKept.end()) {
            cJBRefPtr<cIJBUnknown> object = std::move(kept->object);
            mKept.erase(kept);
            ++mCounters[0];
            if (found)
                *found = true;
            return object && object->QueryInterface(iid, out);
        }
        ++mCounters[Cancel(key) ? 2 : 3];
        cIJBPersistResourceManager* manager = GetResourceManager();
        return manager && manager->LoadResourceUncached(key, iid, out, optionA, optionB);
    }

    bool Tick() override {
        uint32_t budget = kFirstBudget;
        if (mFrameTimer.IsRunning()) {
            float elapsed = 0;
            mFrameTimer.GetElapsedFloat(&elapsed);
            mMeanFrame += (elapsed - mMeanFrame) * 0.001f;
            budget = std::clamp(static_cast<uint32_t>(std::max(0.0f, mMeanFrame * 0.2f)), kMinBudget, kMaxBudget);
        }
        const bool result = Complete(GetClockTicks(), budget);
        mFrameTimer.Restart();
        return result;
    }

    void Clear() override {
        List dropped;
        {
            ScopedLock hold(mLock);
            for (List* list : {&mPending, &mWaiting, &mFinished})
                dropped.splice(dropped.end(), *list);
            mPendingKeys.clear();
            mInFlight = nullptr;
        }
        dropped.splice(dropped.end(), mKept);
        for (sQHSpecRequest& r : dropped)
            Drop(r);
    }

    bool GetStatistics(uint32_t counters[4]) override {
        std::copy(std::begin(mCounters), std::end(mCounters), counters);
        return true;
    }

    // The worker's pass; public for the thread procedure.
    bool Pass(uint32_t now);

    void RunPasses(uint32_t now) {
        for (;;) {
            {
                ScopedLock hold(mLock);
                if (mPending.empty())
                    return;
            }
            Pass(now);
        }
    }

private:
    ~cQHPersistSpecLoader() override {
        if (mThread.IsRunning())
            Stop();
        Clear();
    }

    static uint32_t ThreadProcedure(JBWord argument) {
        auto* loader = reinterpret_cast<cQHPersistSpecLoader*>(argument);
        if (!loader)
            return static_cast<uint32_t>(-1);
        for (;;) {
            loader->mEvent.Wait(cXKEvent::kForever);
            {
                ScopedLock hold(loader->mLock);
                if (loader->mStop)
                    return 0;
            }
            if (!loader->Pass(GetClockTicks()))
                return 0;
        }
    }

    // ---- the queue as the spec expansion sees it (under the lock)
    bool IsWaiting(const cJBResourceKey& key) override { return Find(mWaiting, key) != mWaiting.end(); }
    void Insert(sQHSpecRequest&& request) override {
        PriorityInsert(mPending, std::move(request), &mPendingKeys);
    }

    static bool RemoveKey(List& list, const cJBResourceKey& key) {
        bool found = false;
        for (auto it = list.begin(); it != list.end();) {
            if (it->key == key) {
                Drop(*it);
                it = list.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    }

    // Moves the waiting specs above a finished request on to the finished
    // list, nearest first (under the lock).
    void FinishParents(cJBResourceKey parent) {
        while (parent.group != 0) {
            auto spec = Find(mWaiting, parent);
            if (spec == mWaiting.end())
                return;
            sQHSpecRequest moved = std::move(*spec);
            mWaiting.erase(spec);
            parent = moved.parent;
            PriorityInsert(mFinished, std::move(moved));
        }
    }

    // What the builds of one Tick share.
    struct sBuildContext {
        cIJBPersistResourceManager* manager;
        uint32_t type;
        cJBRefPtr<cIJBResourceFactory> factory;
    };

    cJBRefPtr<cIJBUnknown> ReadRecord(cJBResourceKey& key, bool dependency, bool& opened);
    bool Complete(uint32_t now, uint32_t budget);
    bool Build(sQHSpecRequest& r, sBuildContext& context);

    // Shared with the worker, under mLock.
    cXKEvent mEvent{true};
    cXKCriticalSection mLock;
    bool mStop = false;
    List mPending;
    KeyCounts mPendingKeys;
    List mWaiting;
    List mFinished;
    sQHSpecRequest* mInFlight = nullptr;
    // The main thread's own.
    List mKept;
    cXKThread mThread;
    cXKTimer mFrameTimer{cXKTimer::kModeMilliseconds};
    float mMeanFrame = 33.333332f;
    uint32_t mCounters[4] = {};
};

// The record of key from the segment that holds it (or from the scene
// graph's default group, in which case key changes): raw stored bytes, or an
// open record for a spec or a segment that is not a package.
cJBRefPtr<cIJBUnknown> cQHPersistSpecLoader::ReadRecord(cJBResourceKey& key, bool dependency, bool& opened) {
    opened = false;
    cIJBPersistResourceManager* manager = GetResourceManager();
    if (!manager)
        return {};
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!manager->FindSegmentWithRecord(key, reinterpret_cast<cIJBPersistDBSegment**>(segment.ReceiveInto())) ||
        !segment) {
        key.group = kQHSceneGraphDefaultGroup;
        if (!manager->FindSegmentWithRecord(key, reinterpret_cast<cIJBPersistDBSegment**>(segment.ReceiveInto())) ||
            !segment)
            return {};
    }
    if (!dependency || IsBulkType(key.type)) {
        if (auto packed = JBQueryRef<cIJBPersistDBSegmentPackedFile>(segment.Get(), kJBIID_cIJBPersistDBSegmentPackedFile))
            return ReadRaw(*segment, *packed, key);
    }
    cIJBPersistDBRecord* record = nullptr;
    if (!segment->OpenRecord(key, &record, kJBRecordAccessRead) || !record) {
        if (record)
            record->Release();
        return {};
    }
    opened = true;
    return cJBRefPtr<cIJBUnknown>::Adopt(record);
}

bool cQHPersistSpecLoader::Pass(uint32_t now) {
    for (;;) {
        sQHSpecRequest r;
        cJBResourceKey key;
        bool dependency = false;
        {
            ScopedLock hold(mLock);
            bool found = false;
            while (!mPending.empty()) {
                sQHSpecRequest& front = mPending.front();
                Uncount(&mPendingKeys, front.key);
                if (ReachedLimit(front, now)) {
                    Drop(front);
                    mPending.pop_front();
                    continue;
                }
                r = std::move(front);
                mPending.pop_front();
                found = true;
                break;
            }
            if (!found)
                break;
            mInFlight = &r;
            key = r.key;
            dependency = r.dependency;
        }
        bool opened = false;
        cJBRefPtr<cIJBUnknown> object = ReadRecord(key, dependency, opened);

        ScopedLock hold(mLock);
        const bool cancelled = mInFlight == nullptr;
        mInFlight = nullptr;
        r.key = key;
        r.object = std::move(object);
        const cQHRawRecord* raw = r.object ? AsRaw(r.object.Get()) : nullptr;
        r.compressed = raw && raw->mCompressed;
        if (!r.object || cancelled) {
            FinishParents(r.parent);
            Drop(r);
            continue;
        }
        const cJBResourceKey parent = r.parent;
        if (!r.dependency) {
            PriorityInsert(mFinished, std::move(r));
        } else if (opened && !IsBulkType(r.key.type)) {
            // The spec lists the keys it depends on; it waits for them.
            r.dependency = false;
            auto serial = JBQueryRef<cIJBPersistDBSerialRecord>(r.object.Get(), kJBIID_cIJBPersistDBSerialRecord);
            if (serial && QHExpandSpec(*serial, r, *this) > 0) {
                r.dependency = true;
                mWaiting.push_back(std::move(r));
            } else {
                PriorityInsert(mFinished, std::move(r));
                FinishParents(parent);
            }
        } else {
            r.dependency = false;
            PriorityInsert(mFinished, std::move(r));
            FinishParents(parent);
        }
        break;
    }

    ScopedLock hold(mLock);
    for (auto it = mWaiting.begin(); it != mWaiting.end();) {
        if (PastLimit(*it, now)) {
            Drop(*it);
            it = mWaiting.erase(it);
        } else {
            ++it;
        }
    }
    // Waiting specs move on only through pending work or a new request:
    // with nothing pending the worker sleeps.
    if (mPending.empty())
        mEvent.Reset();
    return !mStop;
}

bool cQHPersistSpecLoader::Complete(uint32_t now, uint32_t budget) {
    cXKTimer timer(cXKTimer::kModeMilliseconds);
    timer.Start();
    // The finished requests are taken in one go and what the budget leaves
    // goes back in front of those the worker finishes meanwhile; nodes move
    // between the lists without being made again.
    List work;
    {
        ScopedLock hold(mLock);
        work.splice(work.end(), mFinished);
    }
    sBuildContext context{GetResourceManager(), 0, {}};
    uint32_t limit = kItemLimit;
    for (uint32_t handled = 0; handled < limit && !work.empty();) {
        sQHSpecRequest& r = work.front();
        if (!r.object || ReachedLimit(r, now)) {
            Drop(r);
            work.pop_front();
            ++mCounters[1];
            continue;
        }
        if (cQHRawRecord* raw = r.compressed ? AsRaw(r.object.Get()) : nullptr) {
            cJBRefPtr<cIJBUnknown> expanded = Expand(*raw);
            r.compressed = false;
            if (expanded) {
                r.object = std::move(expanded);
                work.splice(work.end(), work, work.begin());
                ++limit;
            } else {
                // Never built from bytes that are still compressed.
                Drop(r);
                work.pop_front();
            }
        } else if (Build(r, context) && (r.isPrivate || r.keep)) {
            mKept.splice(mKept.end(), work, work.begin());
        } else {
            Drop(r);
            work.pop_front();
        }
        if (timer.GetElapsed() > budget)
            break;
        ++handled;
    }
    if (!work.empty()) {
        ScopedLock hold(mLock);
        mFinished.splice(mFinished.begin(), work);
    }
    for (auto it = mKept.begin(); it != mKept.end();) {
        if (PastLimit(*it, now)) {
            Drop(*it);
            it = mKept.erase(it);
        } else {
            ++it;
        }
    }
    return true;
}

// The resource of a finished request, made by the factory of its key; the
// request then holds it. False, with the request untouched, when the object
// is no record or no factory makes it.
bool cQHPersistSpecLoader::Build(sQHSpecRequest& r, sBuildContext& context) {
    cIJBPersistResourceManager* manager = context.manager;
    auto record = JBQueryRef<cIJBPersistDBRecord>(r.object.Get(), kJBIID_cIJBPersistDBRecord);
    if (!record || !manager)
        return false;
    // Finished requests come in runs of one type: the factory is looked up
    // once per run.
    if (!context.factory || context.type != r.key.type) {
        context.factory.Reset();
        context.type = r.key.type;
        manager->GetFactoryForKey(r.key, reinterpret_cast<cIJBResourceFactory**>(context.factory.ReceiveInto()));
    }
    cJBRefPtr<cIJBPersistResource> resource;
    if (!context.factory ||
        !context.factory->CreateFromRecord(record.Get(), kJBIID_cIJBPersistResource, resource.ReceiveInto(), 0, 0) ||
        !resource)
        return false;
    resource->SetKey(r.key);
    r.object = cJBRefPtr<cIJBUnknown>(resource.Get());
    if (!r.isPrivate)
        manager->AddResource(resource.Get());
    if (r.dependency) {
        // The textures the object names are read ahead too.
        cIQHSharedServicesHub* hub = GetSharedServicesHub();
        std::vector<cJBResourceKey> textures;
        if (hub && hub->GetTextureKeys(resource.Get(), textures)) {
            cIQHPersistSystem* persist = GetPersistSystem();
            for (const cJBResourceKey& texture : textures)
                if (persist)
                    persist->RequestBackground(texture, 0, r.maxWait, false, false);
        }
    }
    record->Commit();
    return true;
}

}  // namespace

int32_t QHExpandSpec(cIJBPersistDBSerialRecord& record, const sQHSpecRequest& spec, cIQHSpecQueue& queue) {
    const uint32_t start = record.GetPosition();
    uint32_t word = 0;
    uint32_t count = 0;
    uint32_t flags = 0;
    bool ok = record.ReadUint32(word);
    if (ok && (word & 0xFFFF0000u) == kSpecFlagsMarker) {
        flags = word & 0xFFFF;
        ok = record.ReadUint32(count);
    } else {
        count = word;
    }
    const uint32_t words = flags >= 1 ? 4 : 3;
    // Every entry is read before anything is queued; the count must fit in
    // the bytes that are left.
    const uint32_t size = record.GetSize();
    const uint32_t at = record.GetPosition();
    ok = ok && at <= size && static_cast<uint64_t>(count) * words * 4 <= size - at;
    std::vector<cJBResourceKey> keys;
    if (ok)
        keys.reserve(count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t unused = 0;
        cJBResourceKey key{0, spec.key.group, 0, 0};
        ok = record.ReadUint32(unused) && record.ReadUint32(key.instance) &&
             (flags < 1 || record.ReadUint32(key.instanceHigh)) && record.ReadUint32(key.type);
        if (ok)
            keys.push_back(key);
    }
    record.SetPosition(start);
    if (!ok)
        return -1;

    // A spec never waits for itself or for a spec that waits already, and
    // nesting ends at a fixed depth: cycles of specs end here.
    std::vector<sQHSpecRequest> entries;
    if (spec.depth + 1 <= kQHSpecMaxDepth) {
        for (const cJBResourceKey& key : keys) {
            if (key == spec.key || queue.IsWaiting(key))
                continue;
            sQHSpecRequest& entry = entries.emplace_back();
            entry.key = key;
            entry.time = spec.time;
            entry.priority = spec.priority;
            entry.maxWait = spec.maxWait;
            entry.keep = spec.keep;
            entry.dependency = true;
            entry.depth = spec.depth + 1;
        }
    }
    if (!entries.empty())
        entries.back().parent = spec.key;
    const int32_t queued = static_cast<int32_t>(entries.size());
    for (sQHSpecRequest& entry : entries)
        queue.Insert(std::move(entry));
    return queued;
}

void QHRunSpecLoaderPasses(cIQHPersistSpecLoader* loader, uint32_t now) {
    if (auto* own = dynamic_cast<cQHPersistSpecLoader*>(loader))
        own->RunPasses(now);
}

cIJBUnknown* QHCreatePersistSpecLoader() {
    return static_cast<cIQHPersistSpecLoader*>(new cQHPersistSpecLoader);
}
