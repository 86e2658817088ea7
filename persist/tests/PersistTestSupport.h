#pragma once
// A small segment over a map of byte vectors, keeping the contract every
// segment class keeps (open records held until they come back, writes stored
// on CloseRecord, a key open for writing not opened again), and a few
// helpers shared by the persistence tests.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegment.h"

namespace k2gpersist {

using Bytes = std::vector<uint8_t>;

inline cJBResourceKey Key(uint32_t type, uint32_t group, uint32_t instance, uint32_t high = 0) {
    return cJBResourceKey{type, group, instance, high};
}

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline std::string Text(const cIJBString& s) { return std::string(s.Data(), s.Length()); }

// A memory-block record over a copy of bytes (count 1 for the caller).
inline cJBDBRecordMemoryBlock* NewBlockRecord(const Bytes& bytes, const cJBResourceKey& key = {}) {
    cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::copy(bytes.begin(), bytes.end(), block->Data());
    auto* record = new cJBDBRecordMemoryBlock(key, block);
    block->Release();
    record->AddRef();
    return record;
}

// An empty read-write buffer record (count 1 for the caller).
inline cJBDBRecordWriteBuffer* NewBufferRecord(const cJBResourceKey& key = {}) {
    auto* record = new cJBDBRecordWriteBuffer(key, kJBRecordAccessReadWrite);
    record->AddRef();
    return record;
}

// The bytes of a record from its start; the position is left at the end.
inline Bytes ContentOf(cIJBPersistDBRecord& record) {
    Bytes out(record.GetSize());
    if (!out.empty() && (!record.SetPosition(0) || !record.Read(out.data(), static_cast<uint32_t>(out.size()))))
        return Bytes{0xEE};
    return out;
}

class cTestSegment final : public cJBDBSegment {
public:
    explicit cTestSegment(uint32_t id = 0) {
        mSegmentId = id;
        Init();
        cXKString path("memory");
        SetPath(path);
    }

    std::map<cJBResourceKey, Bytes> stored;
    std::vector<std::string>* journal = nullptr;  // Close, Flush and Shutdown calls
    std::string name = "segment";
    int flushes = 0;
    bool failFlush = false;
    // Called at the start of DoHasRecord.
    std::function<void(cTestSegment&)> inDo;

    bool Open(bool read, bool write) override {
        if (mOpen || !mInitialised || mPath.Length() == 0 || (!read && !write))
            return false;
        mOpen = true;
        mWritable = write;
        return true;
    }
    bool SetOpenMode(bool, bool) override { return false; }
    bool IsOpen() override { return mOpen; }
    bool IsOpenForWrite() override { return mOpen && mWritable; }
    bool Close() override {
        Note("close");
        ScopedLock hold(mLock);
        while (!mOpenRecords.empty())
            CloseRecord(mOpenRecords.front().record);
        if (mOpen && mWritable)
            Flush();
        mOpen = false;
        return true;
    }
    bool Flush() override {
        Note("flush");
        ++flushes;
        return !failFlush;
    }
    bool GetPath(cIJBString& out) override {
        out.AssignString(mPath);
        return true;
    }
    bool SetPath(const cIJBString& path) override {
        if (mOpen)
            return false;
        mPath.AssignString(path);
        return true;
    }
    bool Shutdown() override {
        Note("shutdown");
        return cJBDBSegment::Shutdown();
    }

    uint32_t OpenCount() const { return static_cast<uint32_t>(mOpenRecords.size()); }

protected:
    bool DoHasRecord(const cJBResourceKey& key) override {
        if (inDo)
            inDo(*this);
        if (stored.count(key))
            return true;
        for (const OpenRecordEntry& entry : mOpenRecords)
            if (entry.key == key)
                return true;
        return false;
    }
    int32_t DoGetRecordSize(const cJBResourceKey& key) override {
        auto it = stored.find(key);
        return it == stored.end() ? kJBRecordSizeUnknown : static_cast<int32_t>(it->second.size());
    }
    bool DoOpenRecord(const cJBResourceKey& key, cIJBPersistDBRecord** out, uint32_t access) override {
        if (!out || OpenForWrite(key))
            return false;
        auto it = stored.find(key);
        cJBDBRecord* record;
        if (access & kJBRecordAccessWrite) {
            auto* buffer = new cJBDBRecordWriteBuffer(key, static_cast<uint8_t>(access));
            if (it != stored.end())
                buffer->LoadFrom(it->second.data(), static_cast<uint32_t>(it->second.size()));
            record = buffer;
        } else {
            if (it == stored.end())
                return false;
            cJBDBMemoryBlock* block = cJBDBMemoryBlock::Create(static_cast<uint32_t>(it->second.size()));
            std::copy(it->second.begin(), it->second.end(), block->Data());
            record = new cJBDBRecordMemoryBlock(key, block);
            block->Release();
        }
        return HandOut(record, key, access, out);
    }
    bool DoOpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override {
        if (!out || DoHasRecord(key))
            return false;
        return HandOut(new cJBDBRecordWriteBuffer(key, kJBRecordAccessWrite), key, kJBRecordAccessWrite, out);
    }
    bool DoCloseRecord(cIJBPersistDBRecord* record) override { return TakeBack(record, true); }
    bool DoAbortRecord(cIJBPersistDBRecord* record) override { return TakeBack(record, false); }
    bool DoDeleteRecord(const cJBResourceKey& key) override {
        for (const OpenRecordEntry& entry : mOpenRecords)
            if (entry.key == key)
                return false;
        return stored.erase(key) != 0;
    }
    int32_t DoReadRecord(const cJBResourceKey& key, void* buffer, uint32_t& size) override {
        auto it = stored.find(key);
        if (it == stored.end() || OpenForWrite(key)) {
            size = 0;
            return -1;
        }
        const uint32_t total = static_cast<uint32_t>(it->second.size());
        if (!buffer) {
            size = 0;
            return static_cast<int32_t>(total);
        }
        size = std::min(size, total);
        std::copy(it->second.begin(), it->second.begin() + size, static_cast<uint8_t*>(buffer));
        return static_cast<int32_t>(size);
    }
    bool DoWriteRecord(const cJBResourceKey& key, const void* data, uint32_t size) override {
        for (const OpenRecordEntry& entry : mOpenRecords)
            if (entry.key == key)
                return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        stored[key] = Bytes(bytes, bytes + size);
        return true;
    }
    uint32_t DoGetRecordCount(cIJBPersistDBKeyFilter* filter) override {
        uint32_t count = 0;
        for (auto& [key, bytes] : stored)
            count += !filter || filter->Accept(key);
        return count;
    }
    uint32_t DoGetRecordKeys(JBResourceKeyList& out, cIJBPersistDBKeyFilter* filter) override {
        uint32_t count = 0;
        for (auto& [key, bytes] : stored)
            if (!filter || filter->Accept(key)) {
                out.push_back(key);
                ++count;
            }
        return count;
    }

private:
    ~cTestSegment() override { Close(); }

    struct OpenRecordEntry {
        cJBResourceKey key;
        cJBDBRecord* record;  // one reference held by the segment
        uint32_t access;
    };

    void Note(const char* what) {
        if (journal)
            journal->push_back(name + " " + what);
    }
    bool OpenForWrite(const cJBResourceKey& key) const {
        for (const OpenRecordEntry& entry : mOpenRecords)
            if (entry.key == key && (entry.access & kJBRecordAccessWrite))
                return true;
        return false;
    }
    bool HandOut(cJBDBRecord* record, const cJBResourceKey& key, uint32_t access, cIJBPersistDBRecord** out) {
        record->SetSegment(this);
        record->AddRef();  // the segment's
        mOpenRecords.push_back({key, record, access});
        *out = record->GetRecord();
        record->AddRef();  // the caller's
        return true;
    }
    bool TakeBack(cIJBPersistDBRecord* record, bool keep) {
        for (auto it = mOpenRecords.begin(); it != mOpenRecords.end(); ++it) {
            if (it->record->GetRecord() != record)
                continue;
            cJBDBRecord* held = it->record;
            const OpenRecordEntry entry = *it;
            mOpenRecords.erase(it);
            if (keep && (entry.access & kJBRecordAccessWrite))
                stored[entry.key] = ContentOf(*held);
            held->Detach();
            held->Release();
            return true;
        }
        return false;
    }

    cXKString mPath;
    bool mOpen = false;
    bool mWritable = false;
    std::vector<OpenRecordEntry> mOpenRecords;
};

inline cJBRefPtr<cTestSegment> NewSegment(uint32_t id = 0) {
    cJBRefPtr<cTestSegment> segment(new cTestSegment(id));
    segment->Open(true, true);
    return segment;
}

}  // namespace k2gpersist
