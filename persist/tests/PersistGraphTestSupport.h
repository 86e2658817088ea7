#pragma once
// Object graphs for the tests and the fuzzer: serialisable nodes and
// resources made through the component object, a resource manager that
// finds dependencies among records of graphs (reading each through a
// reader, so graphs nest), and a framework with a component object around
// them.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeResourceManager.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBObjectGraph.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBSerializable.h"
#include "persist/tests/PersistTestSupport.h"

namespace k2ggraph {

constexpr uint32_t kNodeClass = 0x7E5A0001;
constexpr uint32_t kResourceClass = 0x7E5A0002;
constexpr uint32_t kResourceType = kResourceClass;
// Links a node reads at most: data cannot make a node allocate without end.
constexpr uint32_t kMaxLinks = 256;

class cNode;
class cResource;

// Every node and resource alive, so that a test can break the cycles of its
// graphs and count what is left.
inline std::set<cIJBUnknown*>& Live() {
    static std::set<cIJBUnknown*> live;
    return live;
}

// What nodes and resources store: a value, links, an embedded node.
struct sBody {
    int32_t value = 0;
    std::vector<cJBRefPtr<cISGSerializable>> links;
    cJBRefPtr<cISGSerializable> embedded;

    bool Write(cIJBObjectWriteStream* w, const char* name, uint32_t typeId) {
        cSGTypeDescriptor d;
        d.name.SetCStr(name);
        d.typeId = typeId;
        d.version = 1;
        bool ok = w->WriteTypeDescriptor(d) && w->WriteSint32(value) &&
                  w->WriteUint32(static_cast<uint32_t>(links.size()));
        for (auto& link : links)
            ok = w->WriteLinkTo(link.Get()) && ok;
        return w->WriteObject(embedded.Get()) && ok;
    }
    bool Read(cIJBObjectReadStream* r) {
        cSGTypeDescriptor d;
        uint32_t count = 0;
        links.clear();
        embedded.Reset();
        if (!r->ReadTypeDescriptor(d) || !r->ReadSint32(value) || !r->ReadUint32(count) || count > kMaxLinks)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            cJBRefPtr<cISGSerializable> link;
            if (!r->ReadLink(kJBIID_cISGSerializable, link.ReceiveInto()))
                return false;
            links.push_back(link);
        }
        return r->ReadObject(kJBIID_cISGSerializable, embedded.ReceiveInto());
    }
};

class cNode final : public cJBUnknownImplOf<cISGSerializable> {
public:
    cNode() { Live().insert(this); }
    ~cNode() override { Live().erase(this); }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cISGSerializable*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cISGSerializable, kJBIID_cISGObject});
    }
    bool Read(cIJBObjectReadStream* reader) override { return body.Read(reader); }
    void GetTypeDescriptor(cSGTypeDescriptor& out) override {
        out.name.SetCStr("cNode");
        out.typeId = kNodeClass;
        out.version = 1;
    }
    bool Write(cIJBObjectWriteStream* writer) override { return body.Write(writer, "cNode", kNodeClass); }
    cISGResource* GetResource() override { return owner; }

    sBody body;
    cISGResource* owner = nullptr;  // not held
};

class cResource final : public cJBPersistResource, public cISGResource {
public:
    cResource() { Live().insert(static_cast<cISGResource*>(this)); }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cISGResource*>(this), iid, out,
                                 {kJBIID_cISGSerializable, kJBIID_cISGObject, kJBIID_cSGResource,
                                  kJBIID_cISGResource}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    bool Read(cIJBObjectReadStream* reader) override { return body.Read(reader); }
    void GetTypeDescriptor(cSGTypeDescriptor& out) override {
        out.name.SetCStr("cResource");
        out.typeId = kResourceClass;
        out.version = 1;
    }
    bool Write(cIJBObjectWriteStream* writer) override { return body.Write(writer, "cResource", kResourceClass); }
    cISGResource* GetResource() override { return this; }
    cIJBPersistResource* GetPersistResource() override { return this; }
    cIJBPersistResource* GetPersistResourceAgain() override { return this; }
    cISGResource* GetResourceIf(bool hide) override { return hide ? nullptr : this; }
    bool UpdateRegistration() override {
        ++updates;
        return true;
    }

    sBody body;
    int updates = 0;

private:
    ~cResource() override { Live().erase(static_cast<cISGResource*>(this)); }
};

// Clears every link of everything alive, so that cycles go away.
inline void BreakLinks() {
    std::vector<cJBRefPtr<cISGSerializable>> keep;
    for (cIJBUnknown* object : Live()) {
        auto* s = static_cast<cISGSerializable*>(object);
        keep.emplace_back(s);
    }
    for (auto& s : keep) {
        if (auto* node = dynamic_cast<cNode*>(s.Get())) {
            node->body.links.clear();
            node->body.embedded.Reset();
        } else if (auto* resource = dynamic_cast<cResource*>(s.Get())) {
            resource->body.links.clear();
            resource->body.embedded.Reset();
        }
    }
}

inline cIJBUnknown* CreateNode() { return static_cast<cISGSerializable*>(new cNode); }
inline cIJBUnknown* CreateResource() { return static_cast<cISGResource*>(new cResource); }

class cGraphDirector final : public cJBCOMDirector {
public:
    cGraphDirector() {
        RegisterClassFactory(kNodeClass, &CreateNode);
        RegisterClassFactory(kResourceClass, &CreateResource);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphWriter, &JBCreateObjectGraphWriter);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphReader, &JBCreateObjectGraphReader);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphCollector, &JBCreateObjectGraphCollector);
    }
    uint32_t GetDirectorID() override { return 0x7E5AD1D1; }
};

inline cGraphDirector* GraphDirector() {
    static cGraphDirector director;
    return &director;
}

// The persistence service of the graphs: loaded resources by key, records
// of graphs by key (a record is loaded the first time it is asked for, its
// graph read through a reader), and every look-up made.
class cGraphResources final : public cFakeResourceManagerBase {
public:
    std::map<cJBResourceKey, cJBRefPtr<cIJBPersistResource>> loaded;
    std::map<cJBResourceKey, std::vector<uint8_t>> records;
    std::vector<cJBResourceKey> lookups;
    std::vector<cJBResourceKey> entered;  // every AddResourceWithKey

    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        lookups.push_back(key);
        auto it = loaded.find(key);
        if (it != loaded.end())
            return it->second->QueryInterface(iid, out);
        auto record = records.find(key);
        if (record == records.end())
            return false;
        // Made, read, then kept: while its graph is read it is not held yet,
        // as with the persistence service's own loads.
        cJBRefPtr<cResource> resource(new cResource);
        resource->SetKey(key);
        cJBRefPtr<cJBDBRecordMemoryBlock> bytes =
            cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(record->second));
        cJBRefPtr<cIJBObjectReadStream> reader;
        cJBRefPtr<cXKIStream> in;
        bytes->QueryInterface(kJBIID_cXKIStream, in.ReceiveInto());
        if (GetCOM()->GetClassObject(kJBCLSID_cJBObjectGraphReader, kJBIID_cIJBObjectReadStream,
                                     reader.ReceiveInto()))
            reader->ReadGraph(resource.Get(), in.Get(), nullptr);
        loaded[key] = resource.Get();
        return resource->QueryInterface(iid, out);
    }
    bool IsResourceLoaded(const cJBResourceKey& key) override { return loaded.count(key) != 0; }
    bool AddResourceWithKey(const cJBResourceKey& key, cIJBPersistResource* resource) override {
        entered.push_back(key);
        loaded[key] = resource;
        return true;
    }
    bool ReleaseResource(const cJBResourceKey& key) override { return loaded.erase(key) != 0; }
};

// A framework with the graph resources as its persistence service and a
// component object that knows the graph classes. Not started: nothing else
// runs.
class cGraphWorld {
public:
    cGraphWorld() {
        SetGlobalFrameWork(mFrameWork);
        mResources = new cGraphResources;
        mFrameWork->RegisterService(mResources);
        GetProgramDirector()->AddDirector(GraphDirector());
        mCOM.Init();
    }
    ~cGraphWorld() {
        mResources->loaded.clear();
        BreakLinks();
        mCOM.Shutdown();
        mFrameWork->UnregisterService(mResources);
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cGraphWorld(const cGraphWorld&) = delete;
    cGraphWorld& operator=(const cGraphWorld&) = delete;

    cGraphResources& Resources() { return *mResources; }

private:
    cJBFrameWork* mFrameWork = new cJBFrameWork;
    cGraphResources* mResources;  // held by the framework
    cJBCOM mCOM;
};

}  // namespace k2ggraph
