#include "persist/framework/h/JBObjectGraph.h"

#include <deque>
#include <unordered_map>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBSerializable.h"
#include "persist/game/h/QHPersistDBSegment.h"

namespace {

// The package interface of a segment context, which maps keys and keeps the
// group assignment; null for any other context.
cJBRefPtr<cIQHPersistDBSegmentPackedFile> KeyMapperOf(cIJBUnknown* context) {
    cJBRefPtr<cIQHPersistDBSegmentPackedFile> mapper;
    if (context)
        context->QueryInterface(kJBIID_cIQHPersistDBSegmentPackedFile, mapper.ReceiveInto());
    return mapper;
}

bool KeyOf(cISGResource* resource, cJBResourceKey& out) {
    cIJBPersistResource* part = resource ? resource->GetPersistResource() : nullptr;
    if (!part)
        return false;
    part->GetKey(out);
    return true;
}

// The serialisable interface of a link's target, or null.
cJBRefPtr<cISGSerializable> SerializableOf(cIJBUnknown* object) {
    cJBRefPtr<cISGSerializable> target;
    if (object)
        object->QueryInterface(kJBIID_cISGSerializable, target.ReceiveInto());
    return target;
}

// Where writes go when a graph is written without a stream: nowhere.
cXKOStream* DefaultOutputStream() {
    static cXKOStream* stream = [] {
        cXKOStream* s = new cXKNullOStream;
        s->AddRef();
        return s;
    }();
    return stream;
}

// ---------------------------------------------------------------- collector

class cJBObjectGraphCollector final : public cJBCountedSlotsOf<cJBObjectGraphCollector, cIJBObjectLinkCollector> {
public:
    ~cJBObjectGraphCollector() override {
        Clear();
        if (mStream)
            mStream->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBObjectLinkCollector*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBObjectWriteStream, kJBIID_cIJBObjectLinkCollector});
    }

    // Collect: the root is object 0; every listed object writes itself to
    // the collector, and each link it writes adds its target (or the
    // target's resource) to the tables, so the walk ends once no object adds
    // another.
    void WriteGraph(cISGSerializable* root, cXKOStream* stream, cIJBUnknown*) override {
        Clear();
        if (root) {
            mRoot = root;
            root->AddRef();
            mRootResource = root->GetResource();
            AddObject(root);
            for (size_t i = 0; i < mObjects.size(); ++i)
                mObjects[i]->Write(this);
        }
        if (stream)
            stream->AddRef();
        if (mStream)
            mStream->Release();
        mStream = stream;
    }
    bool WriteBool(bool) override { return true; }
    bool WriteUint8(uint8_t) override { return true; }
    bool WriteSint8(int8_t) override { return true; }
    bool WriteSint16(int16_t) override { return true; }
    bool WriteUint16(uint16_t) override { return true; }
    bool WriteSint32(int32_t) override { return true; }
    bool WriteUint32(uint32_t) override { return true; }
    bool WriteFloat(float) override { return true; }
    bool WriteDouble(double) override { return true; }
    bool WriteBoolArray(const bool*, uint32_t) override { return true; }
    bool WriteUint8Array(const uint8_t*, uint32_t) override { return true; }
    bool WriteSint8Array(const int8_t*, uint32_t) override { return true; }
    bool WriteSint16Array(const int16_t*, uint32_t) override { return true; }
    bool WriteUint16Array(const uint16_t*, uint32_t) override { return true; }
    bool WriteSint32Array(const int32_t*, uint32_t) override { return true; }
    bool WriteUint32Array(const uint32_t*, uint32_t) override { return true; }
    bool WriteFloatArray(const float*, uint32_t) override { return true; }
    bool WriteDoubleArray(const double*, uint32_t) override { return true; }
    bool WriteBytes(const void*, uint32_t) override { return true; }
    bool WriteCString(const char*) override { return true; }
    bool WriteString(const cIJBString&) override { return true; }
    // An embedded object enters no table, but its links are collected.
    bool WriteObject(cISGSerializable* object) override { return !object || object->Write(this); }
    bool WriteLink(cIJBUnknown* object) override { return WriteLinkTo(SerializableOf(object).Get()); }
    bool WriteLinkTo(cISGSerializable* target) override {
        if (!target)
            return true;
        cISGResource* owner = target->GetResource();
        if (owner == mRootResource)
            AddObject(target);
        else if (owner && mDependencyIndex.find(owner) == mDependencyIndex.end()) {
            mDependencyIndex.emplace(owner, static_cast<int32_t>(mDependencies.size()));
            mDependencies.emplace_back(owner);
        }
        return true;
    }
    bool WriteTypeDescriptor(const cSGTypeDescriptor&) override { return true; }
    cXKOStream* GetStream() override { return mStream ? mStream : DefaultOutputStream(); }
    uint32_t GetGroup() override { return 0; }

    void Clear() override {
        if (mRoot)
            mRoot->Release();
        mRoot = nullptr;
        mRootResource = nullptr;
        mObjects.clear();
        mObjectIndex.clear();
        mDependencies.clear();
        mDependencyIndex.clear();
    }
    cISGSerializable* GetRoot() override { return mRoot; }
    uint32_t GetObjectCount() override { return static_cast<uint32_t>(mObjects.size()); }
    cISGSerializable* GetObject(uint32_t index) override {
        return index < mObjects.size() ? mObjects[index].Get() : nullptr;
    }
    int32_t IndexOfObject(cISGSerializable* object) override {
        auto it = mObjectIndex.find(object);
        return it == mObjectIndex.end() ? -1 : it->second;
    }
    uint32_t GetDependencyCount() override { return static_cast<uint32_t>(mDependencies.size()); }
    cISGResource* GetDependency(uint32_t index) override {
        return index < mDependencies.size() ? mDependencies[index].Get() : nullptr;
    }
    int32_t IndexOfDependency(cISGResource* resource) override {
        auto it = mDependencyIndex.find(resource);
        return it == mDependencyIndex.end() ? -1 : it->second;
    }

private:
    void AddObject(cISGSerializable* object) {
        if (mObjectIndex.emplace(object, static_cast<int32_t>(mObjects.size())).second)
            mObjects.emplace_back(object);
    }

    cISGSerializable* mRoot = nullptr;      // held
    cISGResource* mRootResource = nullptr;  // the root's own resource part
    cXKOStream* mStream = nullptr;          // held
    std::vector<cJBRefPtr<cISGSerializable>> mObjects;
    std::unordered_map<cISGSerializable*, int32_t> mObjectIndex;
    std::vector<cJBRefPtr<cISGResource>> mDependencies;
    std::unordered_map<cISGResource*, int32_t> mDependencyIndex;
};

// ---------------------------------------------------------------- writer

class cJBObjectGraphWriter final : public cJBCountedSlotsOf<cJBObjectGraphWriter, cIJBObjectWriteStream> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBObjectWriteStream*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBObjectWriteStream, kJBCLSID_cJBObjectGraphWriter});
    }
    virtual ~cJBObjectGraphWriter() = default;

    void WriteGraph(cISGSerializable* root, cXKOStream* stream, cIJBUnknown* segmentContext) override {
        if (!root)
            return;
        const uint32_t outerGroup = mGroup;
        mGroup = 0;
        cJBRefPtr<cIQHPersistDBSegmentPackedFile> mapper = KeyMapperOf(segmentContext);
        if (mapper)
            mGroup = static_cast<uint32_t>(mapper->GetGroupAssignment());

        cJBRefPtr<cIJBObjectLinkCollector> collector;
        cIJBCOM* com = GetCOM();
        if (!com || !com->GetClassObject(kJBCLSID_cJBObjectGraphCollector, kJBIID_cIJBObjectLinkCollector,
                                         collector.ReceiveInto()) ||
            !collector)
            collector = cJBRefPtr<cIJBObjectLinkCollector>(
                static_cast<cIJBObjectLinkCollector*>(JBCreateObjectGraphCollector()));
        mCollectors.push_back(collector);
        collector->WriteGraph(root, stream, segmentContext);

        WriteUint32(kJBObjectGraphMarker);
        const uint32_t dependencies = collector->GetDependencyCount();
        WriteUint32(dependencies);
        for (uint32_t i = 0; i < dependencies; ++i) {
            cJBResourceKey key;
            KeyOf(collector->GetDependency(i), key);
            if (mapper) {
                cJBResourceKey mapped = key;
                if (mapper->MapKeyB(key, mapped))
                    key = mapped;
            }
            WriteUint32(key.group);
            WriteUint32(key.instance);
            WriteUint32(key.instanceHigh);
            WriteUint32(key.type);
        }
        const uint32_t objects = collector->GetObjectCount();
        WriteUint32(objects);
        for (uint32_t i = 0; i < objects; ++i) {
            cSGTypeDescriptor descriptor;
            collector->GetObject(i)->GetTypeDescriptor(descriptor);
            WriteUint32(descriptor.typeId);
        }
        for (uint32_t i = 0; i < objects; ++i)
            collector->GetObject(i)->Write(this);

        if (cXKOStream* out = GetStream())
            out->Flush();
        for (uint32_t i = 0; i < dependencies; ++i)
            if (cISGResource* dependency = collector->GetDependency(i))
                dependency->UpdateRegistration();
        mCollectors.pop_back();
        mGroup = outerGroup;
    }

    bool WriteBool(bool v) override { return WriteUint8(v ? 1 : 0); }
    bool WriteUint8(uint8_t v) override { return Out() && Out()->WriteUInt8(v); }
    bool WriteSint8(int8_t v) override { return Out() && Out()->WriteInt8(v); }
    bool WriteSint16(int16_t v) override { return Out() && Out()->WriteInt16(v); }
    bool WriteUint16(uint16_t v) override { return Out() && Out()->WriteUInt16(v); }
    bool WriteSint32(int32_t v) override { return Out() && Out()->WriteInt32(v); }
    bool WriteUint32(uint32_t v) override { return Out() && Out()->WriteUInt32(v); }
    bool WriteFloat(float v) override { return Out() && Out()->WriteFloat(v); }
    bool WriteDouble(double v) override { return Out() && Out()->WriteDouble(v); }
    bool WriteBoolArray(const bool* v, uint32_t n) override { return Each(v, n, &cJBObjectGraphWriter::WriteBool); }
    bool WriteUint8Array(const uint8_t* v, uint32_t n) override { return WriteBytes(v, n); }
    bool WriteSint8Array(const int8_t* v, uint32_t n) override { return WriteBytes(v, n); }
    bool WriteSint16Array(const int16_t* v, uint32_t n) override {
        return Each(v, n, &cJBObjectGraphWriter::WriteSint16);
    }
    bool WriteUint16Array(const uint16_t* v, uint32_t n) override {
        return Each(v, n, &cJBObjectGraphWriter::WriteUint16);
    }
    bool WriteSint32Array(const int32_t* v, uint32_t n) override {
        return Each(v, n, &cJBObjectGraphWriter::WriteSint32);
    }
    bool WriteUint32Array(const uint32_t* v, uint32_t n) override {
        return Each(v, n, &cJBObjectGraphWriter::WriteUint32);
    }
    bool WriteFloatArray(const float* v, uint32_t n) override { return Each(v, n, &cJBObjectGraphWriter::WriteFloat); }
    bool WriteDoubleArray(const double* v, uint32_t n) override {
        return Each(v, n, &cJBObjectGraphWriter::WriteDouble);
    }
    bool WriteBytes(const void* bytes, uint32_t n) override { return Out() && (n == 0 || Out()->Write(bytes, n)); }
    bool WriteCString(const char* text) override { return Out() && Out()->WriteCString(text); }
    bool WriteString(const cIJBString& text) override { return Out() && Out()->WriteString(text); }
    bool WriteObject(cISGSerializable* object) override {
        if (!object)
            return WriteUint32(0);
        cSGTypeDescriptor descriptor;
        object->GetTypeDescriptor(descriptor);
        return WriteUint32(descriptor.typeId) && object->Write(this);
    }
    bool WriteLink(cIJBUnknown* object) override { return WriteLinkTo(SerializableOf(object).Get()); }
    // Present byte; then the external byte and the index into the
    // dependency table (the target's resource) or the object table.
    bool WriteLinkTo(cISGSerializable* target) override {
        if (!target)
            return WriteUint8(0);
        if (!WriteUint8(1))
            return false;
        cIJBObjectLinkCollector* collector = mCollectors.empty() ? nullptr : mCollectors.back().Get();
        cISGSerializable* root = collector ? collector->GetRoot() : nullptr;
        cISGResource* owner = target->GetResource();
        const bool external = !root || owner != root->GetResource();
        int32_t index = -1;
        if (collector)
            index = external ? collector->IndexOfDependency(owner) : collector->IndexOfObject(target);
        return WriteUint8(external ? 1 : 0) && WriteUint32(static_cast<uint32_t>(index));
    }
    bool WriteTypeDescriptor(const cSGTypeDescriptor& d) override {
        return WriteString(d.name) && WriteUint32(d.typeId) && WriteUint32(d.version);
    }
    cXKOStream* GetStream() override { return mCollectors.empty() ? nullptr : mCollectors.back()->GetStream(); }
    uint32_t GetGroup() override { return mGroup; }

private:
    cXKOStream* Out() { return GetStream(); }
    template <class T>
    bool Each(const T* values, uint32_t n, bool (cJBObjectGraphWriter::*write)(T)) {
        for (uint32_t i = 0; i < n; ++i)
            if (!(this->*write)(values[i]))
                return false;
        return true;
    }

    std::vector<cJBRefPtr<cIJBObjectLinkCollector>> mCollectors;
    uint32_t mGroup = 0;
};

// ---------------------------------------------------------------- reader

// How deep graphs and embedded objects are being read on this thread, by
// any reader: a record can only make a reader recurse as deep as these.
thread_local uint32_t tGraphDepth = 0;
thread_local uint32_t tEmbeddedDepth = 0;

class cJBObjectGraphReader final : public cJBCountedSlotsOf<cJBObjectGraphReader, cIJBObjectReadStream> {
public:
    ~cJBObjectGraphReader() override = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBObjectReadStream*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBObjectReadStream});
    }

    bool ReadGraph(cISGSerializable* root, cXKIStream* stream, cIJBUnknown* segmentContext) override {
        cISGResource* rootResource = root ? root->GetResource() : nullptr;
        cJBResourceKey key;
        if (!stream || !KeyOf(rootResource, key) || tGraphDepth >= kJBObjectGraphMaxNested)
            return false;

        Context context;
        cJBRefPtr<cIQHPersistDBSegmentPackedFile> mapper = KeyMapperOf(segmentContext);
        bool assigned = false;
        if (mapper) {
            const int32_t assignment = mapper->GetGroupAssignment();
            context.group = static_cast<uint32_t>(assignment);
            if (assignment == -1) {
                context.group = key.group;
                mapper->SetGroupAssignment(static_cast<int32_t>(key.group));
                assigned = true;
            }
        }
        context.stream = stream;
        stream->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, context.record.ReceiveInto());
        mContexts.push_back(std::move(context));
        ++tGraphDepth;

        cJBRefPtr<cIJBPersistResourceManager> service;
        if (cIJBFrameWork* framework = GetFrameWork())
            framework->FindService(kJBSID_Persist, kJBIID_cIJBPersistResourceManager, service.ReceiveInto());
        bool entered = false;
        if (service && !service->IsResourceLoaded(key))
            entered = service->AddResourceWithKey(key, rootResource->GetPersistResource());

        const bool ok = ReadTables(root, key, segmentContext != nullptr, mapper.Get(), service.Get()) &&
                        ReadObjects();

        if (entered)
            service->ReleaseResource(key);
        --tGraphDepth;
        mContexts.pop_back();
        if (assigned)
            mapper->SetGroupAssignment(-1);
        return ok;
    }

    bool ReadBool(bool& out) override {
        uint8_t byte = 0;
        const bool ok = ReadUint8(byte);
        out = byte != 0;
        return ok;
    }
    bool ReadUint8(uint8_t& out) override { return In() && In()->ReadUInt8(&out); }
    bool ReadSint8(int8_t& out) override { return In() && In()->ReadInt8(&out); }
    bool ReadSint16(int16_t& out) override { return In() && In()->ReadInt16(&out); }
    bool ReadUint16(uint16_t& out) override { return In() && In()->ReadUInt16(&out); }
    bool ReadSint32(int32_t& out) override { return In() && In()->ReadInt32(&out); }
    bool ReadUint32(uint32_t& out) override { return In() && In()->ReadUInt32(&out); }
    bool ReadFloat(float& out) override { return In() && In()->ReadFloat(&out); }
    bool ReadDouble(double& out) override { return In() && In()->ReadDouble(&out); }
    bool ReadBoolArray(bool* out, uint32_t n) override {
        for (uint32_t i = 0; i < n; ++i)
            if (!ReadBool(out[i]))
                return false;
        return true;
    }
    bool ReadUint8Array(uint8_t* out, uint32_t n) override { return ReadRaw(out, n); }
    bool ReadSint8Array(int8_t* out, uint32_t n) override { return ReadRaw(out, n); }
    bool ReadSint16Array(int16_t* out, uint32_t n) override {
        return Record() ? Record()->ReadSint16Array(out, n) : Each(out, n, &cJBObjectGraphReader::ReadSint16);
    }
    bool ReadUint16Array(uint16_t* out, uint32_t n) override {
        return Record() ? Record()->ReadUint16Array(out, n) : Each(out, n, &cJBObjectGraphReader::ReadUint16);
    }
    bool ReadSint32Array(int32_t* out, uint32_t n) override {
        return Record() ? Record()->ReadSint32Array(out, n) : Each(out, n, &cJBObjectGraphReader::ReadSint32);
    }
    bool ReadUint32Array(uint32_t* out, uint32_t n) override {
        return Record() ? Record()->ReadUint32Array(out, n) : Each(out, n, &cJBObjectGraphReader::ReadUint32);
    }
    bool ReadFloatArray(float* out, uint32_t n) override {
        return Record() ? Record()->ReadFloatArray(out, n) : Each(out, n, &cJBObjectGraphReader::ReadFloat);
    }
    bool ReadDoubleArray(double* out, uint32_t n) override {
        return Record() ? Record()->ReadDoubleArray(out, n) : Each(out, n, &cJBObjectGraphReader::ReadDouble);
    }
    // The framework stream's form: a base-128 byte count, checked against
    // the bytes left before anything is kept, then the bytes.
    bool ReadString(cIJBString& out) override {
        out.SetCStr("");
        uint32_t length = 0;
        uint8_t byte = 0x80;
        for (int shift = 0; byte & 0x80; shift += 7) {
            if (shift > 28 || !ReadUint8(byte))
                return false;
            if (shift == 28 && (byte & 0x70))
                return false;
            length |= static_cast<uint32_t>(byte & 0x7F) << shift;
        }
        if (length > BytesLeft())
            return false;
        char chunk[256];
        while (length > 0) {
            const uint32_t n = length < sizeof chunk ? length : static_cast<uint32_t>(sizeof chunk);
            if (!ReadRaw(chunk, n)) {
                out.SetCStr("");
                return false;
            }
            out.AppendChars(chunk, n);
            length -= n;
        }
        return true;
    }
    bool Skip(uint32_t n) override { return In() && In()->Skip(n); }
    bool ReadObject(uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        uint32_t type = 0;
        if (!ReadUint32(type))
            return false;
        if (type == 0)
            return true;
        if (tEmbeddedDepth >= kJBObjectGraphMaxEmbedded)
            return false;
        cJBRefPtr<cISGSerializable> object = Create(type, kJBIID_cISGObject);
        if (!object)
            return false;
        ++tEmbeddedDepth;
        object->Read(this);
        --tEmbeddedDepth;
        return object->QueryInterface(iid, out);
    }
    bool ReadLink(uint32_t iid, void** out) override {
        if (!out)
            return false;
        *out = nullptr;
        uint8_t present = 0, external = 0;
        uint32_t index = 0;
        if (!ReadUint8(present))
            return false;
        if (!present)
            return true;
        if (!ReadUint8(external) || !ReadUint32(index))
            return false;
        if (mContexts.empty())
            return true;
        const Context& context = mContexts.back();
        cIJBUnknown* entry = nullptr;
        if (external && index < context.dependencies.size())
            entry = context.dependencies[index].Get();
        else if (!external && index < context.objects.size())
            entry = context.objects[index].Get();
        if (entry)
            entry->QueryInterface(iid, out);
        return true;
    }
    bool ReadTypeDescriptor(cSGTypeDescriptor& out) override {
        return ReadString(out.name) && ReadUint32(out.typeId) && ReadUint32(out.version);
    }
    cXKIStream* GetStream() override { return In(); }
    uint32_t GetGroup() override { return mContexts.empty() ? 0 : mContexts.back().group; }

private:
    struct Context {
        std::vector<cJBRefPtr<cISGResource>> dependencies;
        std::vector<cJBRefPtr<cISGSerializable>> objects;
        cXKIStream* stream = nullptr;
        cJBRefPtr<cIJBPersistDBSerialRecord> record;
        uint32_t group = 0;
    };

    cXKIStream* In() { return mContexts.empty() ? nullptr : mContexts.back().stream; }
    cIJBPersistDBSerialRecord* Record() { return mContexts.empty() ? nullptr : mContexts.back().record.Get(); }
    // The bytes the record has left; without a record, as many as may be.
    uint64_t BytesLeft() {
        cIJBPersistDBSerialRecord* record = Record();
        if (!record)
            return UINT64_MAX;
        const uint32_t size = record->GetSize(), at = record->GetPosition();
        return size > at ? size - at : 0;
    }
    bool ReadRaw(void* out, uint32_t n) { return n == 0 || (In() && In()->Read(out, n)); }
    template <class T>
    bool Each(T* out, uint32_t n, bool (cJBObjectGraphReader::*read)(T&)) {
        for (uint32_t i = 0; i < n; ++i)
            if (!(this->*read)(out[i]))
                return false;
        return true;
    }
    // An object of the class through the component object; kept only when
    // it answers the serialisable interface.
    static cJBRefPtr<cISGSerializable> Create(uint32_t classId, uint32_t iid) {
        cIJBCOM* com = GetCOM();
        cJBRefPtr<cIJBUnknown> made;
        cJBRefPtr<cISGSerializable> object;
        if (com && com->GetClassObject(classId, iid, made.ReceiveInto()) && made)
            made->QueryInterface(kJBIID_cISGSerializable, object.ReceiveInto());
        return object;
    }

    bool ReadTables(cISGSerializable* root, const cJBResourceKey& rootKey, bool hasContext,
                    cIQHPersistDBSegmentPackedFile* mapper, cIJBPersistResourceManager* service) {
        Context& context = mContexts.back();
        uint32_t first = 0, count = 0;
        if (!ReadUint32(first))
            return false;
        bool high = false;
        if (first < 0xFFFF0000u) {
            count = first;
        } else {
            high = first != 0xFFFF0000u;
            if (!ReadUint32(count))
                return false;
        }
        if (uint64_t{count} * (high ? 16 : 12) > BytesLeft())
            return false;
        context.dependencies.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            cJBResourceKey key;
            if (!ReadUint32(key.group) || !ReadUint32(key.instance) || (high && !ReadUint32(key.instanceHigh)) ||
                !ReadUint32(key.type))
                return false;
            if (mapper) {
                cJBResourceKey mapped = key;
                if (mapper->MapKeyA(key, mapped))
                    key = mapped;
            }
            context.dependencies.push_back(FindDependency(key, hasContext, context.group, rootKey, service));
        }

        uint32_t objects = 0;
        if (!ReadUint32(objects) || uint64_t{objects} * 4 > BytesLeft())
            return false;
        context.objects.reserve(objects);
        for (uint32_t i = 0; i < objects; ++i) {
            uint32_t type = 0;
            if (!ReadUint32(type))
                return false;
            if (i == 0)
                context.objects.emplace_back(root);
            else
                context.objects.push_back(type ? Create(type, kJBIID_cISGSerializable) : nullptr);
        }
        return true;
    }

    // The first of: the key in the group value's group, the key itself
    // (unless it is in the default group), the key in the default group.
    static cJBRefPtr<cISGResource> FindDependency(const cJBResourceKey& key, bool hasContext, uint32_t group,
                                                  const cJBResourceKey&, cIJBPersistResourceManager* service) {
        cJBRefPtr<cISGResource> found;
        if (key.type == 0 || !service)
            return found;
        auto lookUp = [&](cJBResourceKey k) {
            return service->GetResource(k, kJBIID_cSGResource, found.ReceiveInto(), 0, 0) && found;
        };
        cJBResourceKey k = key;
        if (group != 0 && group != key.group && hasContext) {
            k.group = group;
            if (lookUp(k))
                return found;
        }
        if (key.group != kJBSceneGraphDefaultGroup && lookUp(key))
            return found;
        k = key;
        k.group = kJBSceneGraphDefaultGroup;
        if (!lookUp(k))
            found.Reset();
        return found;
    }

    bool ReadObjects() {
        // The table is copied: an object may read a graph of its own, which
        // pushes another context.
        const std::vector<cJBRefPtr<cISGSerializable>> objects = mContexts.back().objects;
        bool ok = true;
        for (const cJBRefPtr<cISGSerializable>& object : objects)
            if (object)
                ok = object->Read(this) && ok;
        return ok;
    }

    // A deque: a graph read from inside another pushes a context while the
    // outer one's is in use.
    std::deque<Context> mContexts;
};

}  // namespace

cIJBUnknown* JBCreateObjectGraphWriter() { return static_cast<cIJBObjectWriteStream*>(new cJBObjectGraphWriter); }
cIJBUnknown* JBCreateObjectGraphReader() { return static_cast<cIJBObjectReadStream*>(new cJBObjectGraphReader); }
cIJBUnknown* JBCreateObjectGraphCollector() {
    return static_cast<cIJBObjectLinkCollector*>(new cJBObjectGraphCollector);
}
