#include "persist/framework/h/JBDBSegment.h"

#include "framework/system/h/JBRefCount.h"

// ---------------------------------------------------------------- type filter

bool cJBDBKeyTypeFilter::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBKeyFilter*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBKeyFilter});
}

uint32_t cJBDBKeyTypeFilter::AddRef() { return ++mRefCount; }

uint32_t cJBDBKeyTypeFilter::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

// ---------------------------------------------------------------- segment

namespace {

template <class T>
void Hold(T*& slot, T* value) {
    if (value)
        value->AddRef();
    if (T* old = slot)
        old->Release();
    slot = value;
}

}  // namespace

cJBDBSegment::~cJBDBSegment() {
    Hold<cIJBPersistDBSegment>(mCacheSegment, nullptr);
    Hold<cIJBPersistDBKeyTranslator>(mKeyTranslator, nullptr);
}

bool cJBDBSegment::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBSegment*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBSegment});
}

uint32_t cJBDBSegment::AddRef() { return AtomicAdd(&mRefCount, 1); }

uint32_t cJBDBSegment::Release() {
    const uint32_t count = AtomicAdd(&mRefCount, -1);
    if (count != 0)
        return count;
    __atomic_store_n(&mRefCount, 1u, __ATOMIC_SEQ_CST);
    Delete();
    return 0;
}

void cJBDBSegment::Delete() { delete this; }

bool cJBDBSegment::Init() {
    mInitialised = true;
    return true;
}

bool cJBDBSegment::Shutdown() {
    cJBDBSegmentHold hold(*this);
    Hold<cIJBPersistDBSegment>(mCacheSegment, nullptr);
    Hold<cIJBPersistDBKeyTranslator>(mKeyTranslator, nullptr);
    return true;
}

int32_t cJBDBSegment::Lock() { return mLock.Lock(); }
int32_t cJBDBSegment::Unlock() { return mLock.Unlock(); }

uint32_t cJBDBSegment::GetSegmentID() { return mSegmentId; }

bool cJBDBSegment::SetSegmentID(const uint32_t& id) {
    mSegmentId = id;
    return true;
}

bool cJBDBSegment::SetCacheSegment(cIJBPersistDBSegment* segment) {
    cJBDBSegmentHold hold(*this);
    Hold(mCacheSegment, segment);
    return true;
}

uint32_t cJBDBSegment::GetRecordCount(cIJBPersistDBKeyFilter* filter) {
    cJBDBSegmentHold hold(*this);
    return DoGetRecordCount(filter);
}

uint32_t cJBDBSegment::GetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) {
    cJBDBSegmentHold hold(*this);
    return DoGetRecordKeys(out, filter);
}

bool cJBDBSegment::HasRecord(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    return DoHasRecord(key);
}

int32_t cJBDBSegment::GetRecordSize(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    return DoGetRecordSize(key);
}

bool cJBDBSegment::OpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) {
    cJBDBSegmentHold hold(*this);
    return DoOpenRecord(key, out, access);
}

bool cJBDBSegment::OpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) {
    cJBDBSegmentHold hold(*this);
    return DoOpenRecordCreate(key, out);
}

bool cJBDBSegment::CloseRecord(cIJBPersistDBRecord* record) {
    cJBDBSegmentHold hold(*this);
    return DoCloseRecord(record);
}

bool cJBDBSegment::AbortRecord(cIJBPersistDBRecord* record) {
    cJBDBSegmentHold hold(*this);
    return DoAbortRecord(record);
}

bool cJBDBSegment::DeleteRecord(const cJBResourceKey& key) {
    cJBDBSegmentHold hold(*this);
    return DoDeleteRecord(key);
}

int32_t cJBDBSegment::ReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) {
    cJBDBSegmentHold hold(*this);
    return DoReadRecord(key, buffer, size);
}

bool cJBDBSegment::WriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) {
    cJBDBSegmentHold hold(*this);
    return DoWriteRecord(key, data, size);
}

uint32_t cJBDBSegment::GetFileStamp() {
    cJBDBSegmentHold hold(*this);
    return DoGetFileStamp();
}

bool cJBDBSegment::GetRecordStamp(const cJBResourceKey& key, uint32_t& out) {
    cJBDBSegmentHold hold(*this);
    return DoGetRecordStamp(key, out);
}

bool cJBDBSegment::SetKeyTranslator(cIJBPersistDBKeyTranslator* translator) {
    cJBDBSegmentHold hold(*this);
    return DoSetKeyTranslator(translator);
}

bool cJBDBSegment::GetKeyTranslator(cIJBPersistDBKeyTranslator** out) {
    cJBDBSegmentHold hold(*this);
    return DoGetKeyTranslator(out);
}

uint32_t cJBDBSegment::DoGetFileStamp() { return 0; }

bool cJBDBSegment::DoGetRecordStamp(const cJBResourceKey& key, uint32_t& out) {
    if (!DoHasRecord(key))
        return false;
    out = 0;
    return true;
}

bool cJBDBSegment::DoSetKeyTranslator(cIJBPersistDBKeyTranslator* translator) {
    Hold(mKeyTranslator, translator);
    return true;
}

bool cJBDBSegment::DoGetKeyTranslator(cIJBPersistDBKeyTranslator** out) {
    if (!out || !mKeyTranslator)
        return false;
    mKeyTranslator->AddRef();
    *out = mKeyTranslator;
    return true;
}
