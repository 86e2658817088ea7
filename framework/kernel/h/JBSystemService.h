#pragma once
// System services: long-lived, reference-counted components with a service
// id, a start priority (which fixes the band the framework starts them in), a
// tick priority and a running flag. The framework's service table holds one
// reference to each registered service; everyone else finds services by id.

#include <cstddef>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"

constexpr uint32_t kJBIID_cIJBSystemService = 0x287FB697;

// Service ids of the program's services. The interface ids that go with them
// live beside the interfaces, in the headers of the subsystems that own them.
constexpr uint32_t kJBSID_AppService = 0x7A3E667D;
constexpr uint32_t kJBSID_MainToolbar = 0xE92DB716;
constexpr uint32_t kJBSID_KynSystem = 0xDAE3783F;
constexpr uint32_t kJBSID_OptionalDll = 0x9B3798F7;
constexpr uint32_t kJBSID_WorldDatabase = 0x4A037EE3;
constexpr uint32_t kJBSID_RenderService = 0x9A353CE8;
constexpr uint32_t kJBSID_UIServiceManager = 0x0BD09B0B;
constexpr uint32_t kJBSID_UIPaintingService = 0x1835D96F;
constexpr uint32_t kJBSID_AnimPrediction = 0xBAFEED76;
constexpr uint32_t kJBSID_SGServices = 0xE5074B6B;
constexpr uint32_t kJBSID_Persist = 0x056B906E;
constexpr uint32_t kJBSID_Locale = 0x441E5070;
constexpr uint32_t kJBSID_WinLibrary = 0xC2C2EB0F;
constexpr uint32_t kJBSID_WindowManager = 0xA417445E;
constexpr uint32_t kJBSID_SharedServicesHub = 0x8AF76DC8;
constexpr uint32_t kJBSID_CheatManager = 0x2A4915EA;
constexpr uint32_t kJBSID_SkinTextures = 0xEB7D6513;
constexpr uint32_t kJBSID_CharacterCatalog = 0x4BCF1BB0;
constexpr uint32_t kJBSID_CatalogItems = 0x0C4F252F;
constexpr uint32_t kJBSID_ObjectMaterials = 0xAC6965BC;
constexpr uint32_t kJBSID_ArgumentValues = 0x0DC7057A;
constexpr uint32_t kJBSID_Allocator = 0x3AE4BEA3;
constexpr uint32_t kJBSID_MessageServer = 0x04FA845B;
constexpr uint32_t kJBSID_MessageServer2 = 0x64063387;
constexpr uint32_t kJBSID_UIServices = 0x8414A2C2;
constexpr uint32_t kJBSID_AppWindow = 0xC416025C;
constexpr uint32_t kJBSID_AudioService = 0x23CECBA0;
constexpr uint32_t kJBSID_SoundDataSource = 0x1AF85BFB;
constexpr uint32_t kJBSID_AudioClassRegistry = 0x1B2CE671;
constexpr uint32_t kJBSID_FontService = 0x20673960;
constexpr uint32_t kJBSID_AppPaths = 0x2073215D;

// Start priorities fix the band: above -2000000 the high band, from -2000000
// down to -2999999 the middle band, below that the low band. Each band
// starts from its highest priority down and stops from its lowest up.
constexpr int32_t kJBServiceBandMidTop = -2000000;
constexpr int32_t kJBServiceBandLowTop = -3000000;
constexpr bool JBServiceInHighBand(int32_t priority) { return priority > kJBServiceBandMidTop; }
constexpr bool JBServiceInLowBand(int32_t priority) { return priority <= kJBServiceBandLowTop; }

class cIJBSystemService : public cIJBUnknown {
public:
    virtual uint32_t GetServiceID() = 0;
    virtual void SetServiceID(uint32_t id) = 0;
    virtual int32_t GetServicePriority() = 0;
    virtual bool IsServiceRunning() = 0;
    virtual void SetServiceRunning(bool running) = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool OnTick(uint32_t tickCount) = 0;
    // idlePass counts the walks of the idle list: 1, 2, 3 ...
    virtual bool OnIdle(int32_t idlePass) = 0;
    virtual int32_t GetServiceTickPriority() = 0;

protected:
    ~cIJBSystemService() = default;
};

// The base nearly every service derives from. The count changes only by
// interlocked operations, so references may be taken and dropped on any
// thread; Release deletes the service when it finds a count of 0 or 1.
// Derived services answer their own interface ids in QueryInterface before
// passing the rest to this one, which answers 0x287FB697 and 1.
class cJBSystemService : public cJBAtomicUnknownImplOf<cIJBSystemService> {
public:
    // The tick priority takes the start priority.
    cJBSystemService(uint32_t serviceId, int32_t priority);
    cJBSystemService(uint32_t serviceId, int32_t priority, int32_t tickPriority);
    cJBSystemService(const cJBSystemService&) = delete;
    cJBSystemService& operator=(const cJBSystemService&) = delete;
    ~cJBSystemService() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetServiceID() override;
    void SetServiceID(uint32_t id) override;
    int32_t GetServicePriority() override;
    bool IsServiceRunning() override;
    void SetServiceRunning(bool running) override;
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;
    int32_t GetServiceTickPriority() override;

protected:
    uint32_t mServiceId;
    int32_t mPriority;
    int32_t mTickPriority;
    bool mRunning = false;
};

constexpr uint32_t kJBIID_cIJBAllocatorService = 0x3AE4BEAB;

// Memory for components that must not depend on one heap. The framework's
// default allocator works on the framework heap.
class cIJBAllocatorService : public cIJBUnknown {
public:
    virtual void* Allocate(std::size_t bytes) = 0;
    virtual void Free(void* block) = 0;
    virtual void* Reallocate(void* block, std::size_t bytes) = 0;

protected:
    ~cIJBAllocatorService() = default;
};

// Holds one reference to the interface iid of the service serviceId, taken
// from the framework when the holder is built (null when there is no
// framework or no such service) and released when it is destroyed.
class cJBServiceHolder {
public:
    cJBServiceHolder(uint32_t serviceId, uint32_t iid);
    ~cJBServiceHolder();
    cJBServiceHolder(const cJBServiceHolder&) = delete;
    cJBServiceHolder& operator=(const cJBServiceHolder&) = delete;

    // The interface pointer as QueryInterface produced it.
    void* Get() const { return mInterface; }
    template <class T>
    T* As() const {
        return static_cast<T*>(mInterface);
    }

private:
    void* mInterface = nullptr;
};
