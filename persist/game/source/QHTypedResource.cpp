#include "persist/game/h/QHTypedResource.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHPersistDBSegment.h"

namespace {

constexpr uint32_t FourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(code[0]) << 24 | static_cast<uint32_t>(code[1]) << 16 |
           static_cast<uint32_t>(code[2]) << 8 | static_cast<uint32_t>(code[3]);
}

// ---------------------------------------------------------------- factory

// A typed resource reads and writes itself through the record's streams.
class cQHTypedResourceFactory final : public cJBResourceFactory {
public:
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out, uint32_t, uint32_t) override {
        if (!record || !out)
            return false;
        cIJBCOM* com = GetCOM();
        cJBRefPtr<cIJBPersistResource> resource;
        if (!com || !com->GetClassObject(record->GetKey()->type, kJBIID_cIJBPersistResource, resource.ReceiveInto()) ||
            !resource)
            return false;
        void* answer = nullptr;
        if (!resource->QueryInterface(iid, &answer) || !answer)
            return false;
        if (!ReadResource(resource.Get(), record)) {
            static_cast<cIJBUnknown*>(answer)->Release();
            return false;
        }
        *out = answer;
        return true;
    }
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t, uint32_t) override {
        cIJBCOM* com = GetCOM();
        return com && com->GetClassObject(type, iid, out);
    }
    bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<cIJBStreamable> typed;
        cJBRefPtr<cXKIStream> stream;
        return resource && record && resource->QueryInterface(kJBIID_cIJBStreamable, typed.ReceiveInto()) &&
               record->QueryInterface(kJBIID_cXKIStream, stream.ReceiveInto()) && typed->Read(*stream);
    }
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<cIJBStreamable> typed;
        cJBRefPtr<cXKOStream> stream;
        return resource && record && resource->QueryInterface(kJBIID_cIJBStreamable, typed.ReceiveInto()) &&
               record->QueryInterface(kJBIID_cXKOStream, stream.ReceiveInto()) && typed->Write(*stream);
    }
    bool CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out) override {
        return CreateFromRecord(record, iid, out, 0, 0);
    }

protected:
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        return CreateResource(type, iid, out, 0, 0);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        return record && ReadResource(resource, record->GetRecord());
    }
    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        return record && WriteResource(resource, record->GetRecord());
    }
};

// ---------------------------------------------------------------- key list

// The game segment owning the record a stream belongs to, if any.
cJBRefPtr<cIQHPersistDBSegment> OwningSegment(cIJBUnknown& stream, cJBRefPtr<cIJBPersistDBRecord>& record) {
    cJBRefPtr<cIQHPersistDBSegment> segment;
    if (stream.QueryInterface(kJBIID_cIJBPersistDBRecord, record.ReceiveInto()) && record)
        record->QuerySegment(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto());
    return segment;
}

class cQHResourceKeyList final : public cJBPersistResource, public cIQHResourceKeyList, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceKeyList*>(this), iid, out, {kJBIID_cIQHResourceKeyList}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    void Clear() override { mKeys.clear(); }

    bool SaveAndFlush(cIJBPersistDBSegment* segment) override {
        cIQHPersistSystem* persist = GetPersistSystem();
        if (!persist || !persist->SaveResourceToSegment(this, segment))
            return false;
        if (segment)
            return segment->Flush();
        cJBRefPtr<cIJBPersistDBSegment> best;
        return persist->FindBestSegmentInGroup(mKey, kJBIID_cIJBPersistDBSegment, best.ReceiveInto()) && best &&
               best->Flush();
    }

    cIJBPersistResource* GetResource() override { return this; }
    JBResourceKeyList& GetKeys() override { return mKeys; }
    const JBResourceKeyList& GetKeys() const override { return mKeys; }

    bool Write(cXKOStream& stream) override {
        cJBRefPtr<cIJBPersistDBRecord> record;
        cJBRefPtr<cIQHPersistDBSegment> owner = OwningSegment(stream, record);
        bool ok = stream.WriteUInt32(kQHKeyListMarker) && stream.WriteUInt32(kQHKeyListVersion) &&
                  stream.WriteUInt32(static_cast<uint32_t>(mKeys.size()));
        for (auto it = mKeys.begin(); ok && it != mKeys.end(); ++it) {
            cJBResourceKey key = *it;
            if (owner)
                owner->MapKeyB(*it, key);
            ok = stream.WriteUInt32(key.type) && stream.WriteUInt32(key.group) && stream.WriteUInt32(key.instance) &&
                 stream.WriteUInt32(key.instanceHigh);
        }
        return ok;
    }

    bool Read(cXKIStream& stream) override {
        cJBRefPtr<cIJBPersistDBRecord> record;
        cJBRefPtr<cIQHPersistDBSegment> owner = OwningSegment(stream, record);
        uint32_t word = 0, version = 0, count = 0;
        if (!stream.ReadUInt32(&word))
            return false;
        count = word;
        if (word == kQHKeyListMarker && !(stream.ReadUInt32(&version) && stream.ReadUInt32(&count)))
            return false;
        const uint64_t keyBytes = version > 1 ? 16 : 12;
        // A count the bytes cannot hold is refused before the list grows.
        if (record) {
            const uint64_t size = record->GetSize();
            const uint64_t position = record->GetPosition();
            if (position > size || count * keyBytes > size - position)
                return false;
        }
        mKeys.clear();
        mKeys.reserve(std::min<uint32_t>(count, 4096));
        for (uint32_t i = 0; i < count; ++i) {
            cJBResourceKey key;
            if (!stream.ReadUInt32(&key.type) || !stream.ReadUInt32(&key.group) || !stream.ReadUInt32(&key.instance) ||
                (version > 1 && !stream.ReadUInt32(&key.instanceHigh)))
                return false;
            mKeys.push_back(key);
        }
        if (owner)
            for (cJBResourceKey& key : mKeys) {
                cJBResourceKey mapped = key;
                if (owner->MapKeyA(key, mapped))
                    key = mapped;
            }
        return true;
    }

    uint32_t GetClassId() override { return kQHResourceKeyListType; }

private:
    ~cQHResourceKeyList() override = default;

    JBResourceKeyList mKeys;
};

// ---------------------------------------------------------------- file namer

std::atomic<QHSceneGraphNameFn> gNameLookup{nullptr};

// Splits name.extension at the last '.'.
void SplitFileName(const cIJBString& fileName, cXKString& name, cXKString& extension) {
    const char* text = fileName.Data();
    uint32_t dot = fileName.Length();
    while (dot > 0 && text[dot - 1] != '.')
        --dot;
    if (dot == 0) {
        name.SetChars(text, fileName.Length());
        extension.SetCStr("");
    } else {
        name.SetChars(text, dot - 1);
        extension.SetChars(text + dot, fileName.Length() - dot);
    }
}

// The files of a scene-graph folder are named by the resources' names.
class cQHSceneGraphFileNamer final : public cJBCountedSlotsOf<cQHSceneGraphFileNamer, cIJBPersistDBFileNamer> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBFileNamer*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBFileNamer});
    }
    bool IsResourceFileName(const cIJBString&, cIJBPersistDBSegmentDirectoryFiles* segment) override {
        return segment && segment->GetTypeMap();
    }
    bool KeyFromFileName(const cIJBString& fileName, cJBResourceKey& out,
                         cIJBPersistDBSegmentDirectoryFiles* segment) override {
        cIJBResourceTypeMap* types = segment ? segment->GetTypeMap() : nullptr;
        cXKString name, extension;
        SplitFileName(fileName, name, extension);
        uint32_t type = 0;
        if (!types || !types->FindType(extension, type))
            return false;
        return ParseResourceName(out, name.CStr(), type);
    }
    bool GetFileNameFromKey(const cJBResourceKey& key, cIJBString& name, cIJBString& extension,
                            cIJBPersistDBSegmentDirectoryFiles* segment) override {
        cIJBResourceTypeMap* types = segment ? segment->GetTypeMap() : nullptr;
        if (!types || !types->GetExtension(key.type, extension))
            return false;
        const QHSceneGraphNameFn lookup = gNameLookup.load(std::memory_order_relaxed);
        return lookup && lookup(key, name);
    }
};

// ---------------------------------------------------------------- filters

class cQHTypeSetFilter final : public cJBCountedSlotsOf<cQHTypeSetFilter, cIJBPersistDBKeyFilter> {
public:
    explicit cQHTypeSetFilter(std::initializer_list<uint32_t> types) : mTypes(types) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBKeyFilter*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBKeyFilter});
    }
    bool Accept(const cJBResourceKey& key) override {
        return std::find(mTypes.begin(), mTypes.end(), key.type) != mTypes.end();
    }

private:
    std::vector<uint32_t> mTypes;
};

}  // namespace

cIJBUnknown* QHCreateTypedResourceFactory() { return static_cast<cIJBResourceFactory*>(new cQHTypedResourceFactory); }

cIJBUnknown* QHCreateResourceKeyList() { return static_cast<cIJBPersistResource*>(new cQHResourceKeyList); }

cIJBUnknown* QHCreateSceneGraphFileNamer() { return new cQHSceneGraphFileNamer; }

void QHSetSceneGraphNameLookup(QHSceneGraphNameFn lookup) { gNameLookup.store(lookup, std::memory_order_relaxed); }

cIJBPersistDBKeyFilter* QHNewTypeKeyFilter(eQHTypeFilter kind) {
    switch (kind) {
    case eQHTypeFilter::kDefinitions:
        return new cQHTypeSetFilter({FourCC("OBJD"), 0xEBCF3E27, 0xFBA4DA51, 0x5B12BF90, 0x4C697E5A});
    case eQHTypeFilter::kStringTables:
        return new cQHTypeSetFilter({FourCC("STR#")});
    case eQHTypeFilter::kBehaviour:
        return new cQHTypeSetFilter({FourCC("BCON"), FourCC("BHAV"), FourCC("TTAB")});
    }
    return nullptr;
}
