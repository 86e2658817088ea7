#pragma once
// The spec loader reads records ahead on a worker thread and builds their
// resources on the main thread within a per-frame budget. A dependency
// request reads its record as a spec, a list of further keys that are
// queued in turn; the spec is built once every listed key was read.
//
// The request record and the spec expansion are public so that the spec
// reader can be exercised alone.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"

class cIJBPersistDBSerialRecord;

// A read-only record over a byte buffer the loader read raw from a package.
constexpr uint32_t kQHIID_cQHRawRecord = 0xCDB88C9A;

// The types read raw even for a dependency request: bulk data, never specs.
constexpr uint32_t kQHTypeImageData = 0x1C4A276C;
constexpr uint32_t kQHTypeGeometryData = 0xAC4F8687;
constexpr uint32_t kQHTypeLevelInfo = 0xED534136;
// Where a key that no segment holds is looked for next.
constexpr uint32_t kQHSceneGraphDefaultGroup = 0x1C0532FA;
// Specs nest at most this deep; deeper entries are not queued.
constexpr uint32_t kQHSpecMaxDepth = 32;

// One queued key.
struct sQHSpecRequest {
    cJBResourceKey key{};
    // The spec that listed this request, on the last entry of a spec only; a
    // group of 0 means no parent.
    cJBResourceKey parent{};
    uint32_t time = 0;  // clock milliseconds when asked or last merged
    uint32_t priority = 0;  // lower first
    uint32_t maxWait = 0;  // 0: no limit
    uint32_t keep = 0;  // non-zero: the result waits for Take
    bool isPrivate = false;  // kept by the loader only, never handed to the resource manager
    bool dependency = false;
    uint32_t depth = 0;  // specs above this one
    bool compressed = false;  // the object is raw bytes still to be expanded
    cJBRefPtr<cIJBUnknown> object;  // the record read, then the resource built
};

// Where the expansion of a spec puts its entries.
class cIQHSpecQueue {
public:
    // A spec with this key waits for its entries.
    virtual bool IsWaiting(const cJBResourceKey& key) = 0;
    virtual void Insert(sQHSpecRequest&& request) = 0;

protected:
    ~cIQHSpecQueue() = default;
};

// Reads the spec in record (whose position is restored) and queues one
// dependency request per entry in spec's group, the last queued one
// carrying spec's key as its parent. Entries that name spec itself, a
// waiting spec, or lie deeper than kQHSpecMaxDepth are passed over. The
// number queued, or -1 when the record is cut short or claims more entries
// than it holds (nothing is queued then).
int32_t QHExpandSpec(cIJBPersistDBSerialRecord& record, const sQHSpecRequest& spec, cIQHSpecQueue& queue);

// Creator of the loader (count 0) for the component object.
cIJBUnknown* QHCreatePersistSpecLoader();

class cIQHPersistSpecLoader;
// Runs the worker's passes on the calling thread until nothing is pending,
// with now as the clock: for a loader made by QHCreatePersistSpecLoader that
// was not started, where tests and tools want the passes in their own order.
void QHRunSpecLoaderPasses(cIQHPersistSpecLoader* loader, uint32_t now);
