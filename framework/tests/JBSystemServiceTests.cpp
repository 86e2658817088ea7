#include "framework/kernel/h/JBSystemService.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"

namespace {

class cCounted : public cJBSystemService {
public:
    using cJBSystemService::cJBSystemService;
    ~cCounted() override {
        if (destroyed)
            *destroyed = true;
    }
    bool* destroyed = nullptr;
};

TEST(SystemService, PrioritiesIdsAndRunningFlag) {
    struct Case {
        cJBRefPtr<cCounted> service;
        int32_t priority;
        int32_t tickPriority;
    } const cases[] = {
        {cJBRefPtr<cCounted>(new cCounted(0x11, 5)), 5, 5},
        {cJBRefPtr<cCounted>(new cCounted(0x11, 5, 7)), 5, 7},
        {cJBRefPtr<cCounted>(new cCounted(0x11, -3000000, 0)), -3000000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.service->GetServicePriority(), c.priority);
        EXPECT_EQ(c.service->GetServiceTickPriority(), c.tickPriority);
        EXPECT_EQ(c.service->GetServiceID(), 0x11u);
        EXPECT_FALSE(c.service->IsServiceRunning());
        EXPECT_TRUE(c.service->Init());
        EXPECT_TRUE(c.service->Shutdown());
        c.service->SetServiceRunning(true);
        EXPECT_TRUE(c.service->IsServiceRunning());
        c.service->SetServiceID(0x22);
        EXPECT_EQ(c.service->GetServiceID(), 0x22u);
    }
}

TEST(SystemService, InterfacesAndLastRelease) {
    bool destroyed = false;
    auto* service = new cCounted(0x11, 0);
    service->destroyed = &destroyed;
    void* asService = nullptr;
    void* asBase = nullptr;
    ASSERT_TRUE(service->QueryInterface(kJBIID_cIJBSystemService, &asService));
    ASSERT_TRUE(service->QueryInterface(kJBIID_cIJBUnknown, &asBase));
    EXPECT_EQ(asService, static_cast<cIJBSystemService*>(service));
    EXPECT_EQ(asBase, asService);
    EXPECT_FALSE(service->QueryInterface(0x12345678, &asBase));
    EXPECT_EQ(service->GetRefCount(), 2u);
    EXPECT_EQ(service->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(service->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

// A service whose Release throws while armed.
class cThrowingRelease : public cJBSystemService {
public:
    cThrowingRelease() : cJBSystemService(0x7E570200, 0) {}
    uint32_t Release() override {
        if (armed) {
            armed = false;
            cJBSystemService::Release();
            throw std::runtime_error("release");
        }
        return cJBSystemService::Release();
    }
    bool armed = false;
};

class ServiceAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
    }
    void TearDown() override {
        FrameWorkShutDown();
        delete mFrameWork;
    }
    cJBFrameWork* mFrameWork = nullptr;
};

TEST_F(ServiceAccessTest, HolderTakesAndDropsOneReference) {
    cJBRefPtr<cThrowingRelease> service(new cThrowingRelease);
    ASSERT_TRUE(mFrameWork->RegisterService(service.Get()));
    {
        cJBServiceHolder holder(0x7E570200, kJBIID_cIJBSystemService);
        EXPECT_EQ(holder.As<cIJBSystemService>(), static_cast<cIJBSystemService*>(service.Get()));
        // The test's, the two tables' and the holder's.
        EXPECT_EQ(service->GetRefCount(), 4u);
        service->armed = true;
    }  // the throw from Release stays inside the holder
    EXPECT_EQ(service->GetRefCount(), 3u);
    cJBServiceHolder missing(0x7E570201, kJBIID_cIJBSystemService);
    EXPECT_EQ(missing.Get(), nullptr);
}

TEST_F(ServiceAccessTest, CachedAccessorAsksAgainUntilTheServiceIsThere) {
    constexpr uint32_t kId = 0x7E570300;
    cJBCachedService cache(kId, kJBIID_cIJBSystemService);
    EXPECT_EQ(cache.Get(), nullptr);
    cJBRefPtr<cCounted> service(new cCounted(kId, 0));
    ASSERT_TRUE(mFrameWork->RegisterService(service.Get()));
    EXPECT_EQ(cache.As<cIJBSystemService>(), static_cast<cIJBSystemService*>(service.Get()));
    // The cache holds no reference of its own.
    EXPECT_EQ(service->GetRefCount(), 3u);

    // Only a reset makes it ask again.
    ASSERT_TRUE(mFrameWork->UnregisterService(service.Get()));
    cJBRefPtr<cCounted> successor(new cCounted(kId, 0));
    ASSERT_TRUE(mFrameWork->RegisterService(successor.Get()));
    EXPECT_EQ(cache.Get(), static_cast<cIJBSystemService*>(service.Get()));
    ResetServiceAccessors();
    EXPECT_EQ(cache.Get(), static_cast<cIJBSystemService*>(successor.Get()));
}

TEST_F(ServiceAccessTest, AccessorsOfMissingServicesAnswerNull) {
    EXPECT_EQ(GetAppService(), nullptr);
    EXPECT_EQ(GetOptionalDllService(), nullptr);
    EXPECT_EQ(GetWindowManager(), nullptr);
    EXPECT_EQ(GetSimulator(), nullptr);
    EXPECT_EQ(GetStringTableService(), nullptr);
    EXPECT_FALSE(GetResourceText(1, 2));
}

// An allocator service that counts what it hands out.
class cCountingAllocator final : public cJBSystemService, public cIJBAllocatorService {
public:
    cCountingAllocator() : cJBSystemService(kJBSID_Allocator, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBAllocatorService) {
            *out = static_cast<cIJBAllocatorService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    void* Allocate(std::size_t bytes) override {
        ++allocations;
        return JBMemAlloc(bytes);
    }
    void Free(void* block) override { JBMemFree(block); }
    void* Reallocate(void* block, std::size_t bytes) override { return JBMemRealloc(block, bytes); }
    int allocations = 0;
};

TEST_F(ServiceAccessTest, AllocatorFallsBackToOneDefault) {
    cIJBAllocatorService* fallback = GetAllocator();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(GetAllocator(), fallback);
    void* block = fallback->Allocate(16);
    ASSERT_NE(block, nullptr);
    block = fallback->Reallocate(block, 4096);
    ASSERT_NE(block, nullptr);
    fallback->Free(block);

    // Asked on every call: a registered allocator takes over at once and
    // the default comes back when it leaves.
    cJBRefPtr<cCountingAllocator> counting(new cCountingAllocator);
    ASSERT_TRUE(mFrameWork->RegisterService(counting.Get()));
    cIJBAllocatorService* registered = GetAllocator();
    EXPECT_EQ(registered, static_cast<cIJBAllocatorService*>(counting.Get()));
    registered->Free(registered->Allocate(8));
    EXPECT_EQ(counting->allocations, 1);
    ASSERT_TRUE(mFrameWork->UnregisterService(counting.Get()));
    EXPECT_EQ(GetAllocator(), fallback);
}

TEST(WindowResolution, SmallWindowsCountAs800By600) {
    struct Case {
        uint32_t width, height, storedWidth, storedHeight;
    } const cases[] = {
        {1024, 700, 800, 600}, {1280, 1024, 1280, 1024}, {1024, 768, 1024, 768},
        {1023, 900, 800, 600}, {640, 480, 800, 600},
    };
    for (const Case& c : cases) {
        StoreWindowResolution(c.width, c.height);
        EXPECT_EQ(GetCachedWindowWidth(), c.storedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(GetCachedWindowHeight(), c.storedHeight) << c.width << "x" << c.height;
    }
    ResetServiceAccessors();
    EXPECT_EQ(GetCachedWindowWidth(), 0u);
}

}  // namespace
