#pragma once
// A resource manager for framework tests: every operation answers failure
// (false, 0, null) until a test overrides the few it needs.

#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/tests/FakeUIServices.h"

class cFakeResourceManagerBase : public cFakeService<cIJBPersistResourceManager> {
public:
    cFakeResourceManagerBase() : cFakeService(kJBSID_Persist, kJBIID_cIJBPersistResourceManager) {}

    bool GetResource(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool GetResourceFromSegment(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t,
                                cIJBPersistDBSegment*) override {
        return false;
    }
    bool LoadResourceUncached(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t) override {
        return false;
    }
    bool CreateResourceOfType(uint32_t, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool CreateResourceWithKey(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t) override {
        return false;
    }
    bool AddResource(cIJBPersistResource*) override { return false; }
    bool AddResourceWithKey(const cJBResourceKey&, cIJBPersistResource*) override { return false; }
    bool ReleaseResource(const cJBResourceKey&) override { return false; }
    bool IsResourceLoaded(const cJBResourceKey&) override { return false; }
    bool SaveResources(const JBResourceKeyList&, cIJBPersistDBSegment*) override { return false; }
    bool SaveResourceByKey(const cJBResourceKey&, cIJBPersistDBSegment*) override { return false; }
    bool SaveResource(cIJBPersistResource*, const cJBResourceKey&, cIJBPersistDBSegment*) override {
        return false;
    }
    bool HasRecord(const cJBResourceKey&) override { return false; }
    uint32_t GetLoadedResourceKeys(JBResourceKeyList&, cIJBPersistDBKeyFilter*) override { return 0; }
    uint32_t GetLoadedResourceKeysOfType(JBResourceKeyList&, uint32_t) override { return 0; }
    uint32_t GetRecordKeys(JBResourceKeyList&, cIJBPersistDBKeyFilter*) override { return 0; }
    uint32_t GetRecordKeysOfType(JBResourceKeyList&, uint32_t) override { return 0; }
    bool RegisterFactory(uint32_t, uint32_t, cIJBResourceFactory*) override { return false; }
    bool UnregisterFactory(uint32_t) override { return false; }
    bool GetFactoryForType(uint32_t, cIJBResourceFactory**) override { return false; }
    bool GetFactoryForKey(const cJBResourceKey&, cIJBResourceFactory**) override { return false; }
    bool GetFactoryForResource(cIJBPersistResource*, cIJBResourceFactory**) override { return false; }
    uint32_t GetFactoryCount() override { return 0; }
    cIJBResourceFactory* GetFactoryByIndex(uint32_t) override { return nullptr; }
    bool AddSegment(cIJBPersistDBSegment*) override { return false; }
    bool AddSegmentFront(cIJBPersistDBSegment*) override { return false; }
    bool AddSegmentBack(cIJBPersistDBSegment*) override { return false; }
    bool RemoveSegment(cIJBPersistDBSegment*) override { return false; }
    bool HasSegment(cIJBPersistDBSegment*) override { return false; }
    bool FlushSegments() override { return false; }
    bool FindSegmentByID(uint32_t, cIJBPersistDBSegment**) override { return false; }
    bool FindSegmentWithRecord(const cJBResourceKey&, cIJBPersistDBSegment**) override { return false; }
    uint32_t GetSegmentCount() override { return 0; }
    cIJBPersistDBSegment* GetSegmentByIndex(uint32_t) override { return nullptr; }
    bool ForEachSegment(JBSegmentCallbackFn, JBWord) override { return false; }
    uint32_t GetSegments(cIJBPersistDBSegment**, uint32_t& count) override {
        count = 0;
        return 0;
    }
    bool OpenRecord(const cJBResourceKey&, cIJBPersistDBRecord**, bool) override { return false; }
    bool CloseRecord(const cJBResourceKey&, cIJBPersistDBRecord*&) override { return false; }
    bool AddCache(cIJBResourceCache*) override { return false; }
    bool RemoveCache(cIJBResourceCache*) override { return false; }
    bool GetAutoPurge() override { return false; }
    bool SetAutoPurge(bool) override { return false; }
    bool PurgeCaches() override { return false; }
    bool SetCacheSegment(cIJBPersistDBSegment*) override { return false; }
    cIJBPersistDBSegment* GetCacheSegment() override { return nullptr; }
    bool FlushCacheSegment() override { return false; }

protected:
    bool FindCached(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool CacheResource(const cJBResourceKey&, cIJBPersistResource*) override { return false; }
    bool CreateEmptyResource(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t) override {
        return false;
    }
    bool LoadResource(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t,
                      cIJBPersistDBSegment*) override {
        return false;
    }
    bool LoadFromSegment(const cJBResourceKey&, cIJBResourceFactory*, cIJBPersistDBSegment*, uint32_t,
                         void**, uint32_t, uint32_t) override {
        return false;
    }
};
