#include "framework/kernel/h/JBServiceAccessors.h"

#include <mutex>
#include <type_traits>

#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// Constant-initialised, so caches built during static initialisation of
// other units find the list ready.
std::mutex gCacheListLock;
cJBCachedService* gCacheListHead = nullptr;

std::atomic<uint32_t> gWindowWidth{0};
std::atomic<uint32_t> gWindowHeight{0};

// The allocator used while no allocator service is registered. It is never
// registered itself, so a framework restart does not touch it.
class cJBDefaultAllocator final : public cJBSystemService, public cIJBAllocatorService {
public:
    cJBDefaultAllocator() : cJBSystemService(kJBSID_Allocator, 9000000) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBAllocatorService*>(this), iid, out,
                                 {kJBIID_cIJBAllocatorService}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    void* Allocate(std::size_t bytes) override { return JBMemAlloc(bytes); }
    void Free(void* block) override { JBMemFree(block); }
    void* Reallocate(void* block, std::size_t bytes) override { return JBMemRealloc(block, bytes); }
};

// The body of every cached accessor. The accessor names itself: that gives
// the interface type and keeps one cache per accessor, also where two
// accessors read the same service and id.
template <auto Accessor, uint32_t kServiceId, uint32_t kIid>
decltype(Accessor()) Cached() {
    static cJBCachedService cache(kServiceId, kIid);
    return cache.As<std::remove_pointer_t<decltype(Accessor())>>();
}

}  // namespace

cJBCachedService::cJBCachedService(uint32_t serviceId, uint32_t iid)
    : mServiceId(serviceId), mIid(iid) {
    std::lock_guard<std::mutex> guard(gCacheListLock);
    mNext = gCacheListHead;
    if (mNext)
        mNext->mPrev = this;
    gCacheListHead = this;
}

cJBCachedService::~cJBCachedService() {
    std::lock_guard<std::mutex> guard(gCacheListLock);
    if (mPrev)
        mPrev->mNext = mNext;
    else
        gCacheListHead = mNext;
    if (mNext)
        mNext->mPrev = mPrev;
}

void* cJBCachedService::Get() {
    if (void* cached = mCache.load(std::memory_order_relaxed))
        return cached;
    // The holder's reference goes away with it; the pointer stays valid
    // because the framework's table holds the service until the shut-down,
    // which clears this cache.
    cJBServiceHolder holder(mServiceId, mIid);
    void* found = holder.Get();
    if (found)
        mCache.store(found, std::memory_order_relaxed);
    return found;
}

void ResetServiceAccessors() {
    {
        std::lock_guard<std::mutex> guard(gCacheListLock);
        for (cJBCachedService* cache = gCacheListHead; cache; cache = cache->mNext)
            cache->Reset();
    }
    gWindowWidth.store(0, std::memory_order_relaxed);
    gWindowHeight.store(0, std::memory_order_relaxed);
}

cIQHAppService* GetAppService() {
    return Cached<GetAppService, kJBSID_AppService, 0x7A3E566D>();
}
cIQHMainToolbar* GetMainToolbar() {
    return Cached<GetMainToolbar, kJBSID_MainToolbar, 0x292DB38C>();
}
cIQHSimulatorSystem* GetKynSystem() {
    return Cached<GetKynSystem, kJBSID_KynSystem, 0xDAE3783E>();
}
cIJBUnknown* GetOptionalDllService() {
    return Cached<GetOptionalDllService, kJBSID_OptionalDll, 0xFB3798E8>();
}
cIWorldDB* GetWorldDatabaseShared() {
    return Cached<GetWorldDatabaseShared, kJBSID_WorldDatabase, 0x49FF7D6F>();
}
cIQHSGSystem* GetRenderServiceShared() {
    return Cached<GetRenderServiceShared, kJBSID_RenderService, 0xFA353CDB>();
}
cIQHUIServiceManager* GetUIServiceManager() {
    return Cached<GetUIServiceManager, kJBSID_UIServiceManager, 0xEBD09B07>();
}
cIQHUIPaintingService* GetUIPaintingServiceShared() {
    return Cached<GetUIPaintingServiceShared, kJBSID_UIPaintingService, 0x6834BA24>();
}
cIQHAnimPrediction* GetAnimPredictionService() {
    return Cached<GetAnimPredictionService, kJBSID_AnimPrediction, 0xFAFEED6C>();
}
cISGServices* GetSGServicesShared() {
    return Cached<GetSGServicesShared, kJBSID_SGServices, 0x25074B4D>();
}
cIJBPersistResourceManager* GetPersistServiceShared() {
    return Cached<GetPersistServiceShared, kJBSID_Persist, kJBIID_cIJBPersistResourceManager>();
}
cIJBPersistResourceManager* GetResourceManager() {
    return Cached<GetResourceManager, kJBSID_Persist, kJBIID_cIJBPersistResourceManager>();
}
cIQHPersistSystem* GetPersistSystem() {
    return Cached<GetPersistSystem, kJBSID_Persist, 0x9AF5E924>();
}
cIJBLocaleService* GetLocaleShared() {
    return Cached<GetLocaleShared, kJBSID_Locale, 0x0054B7D5>();
}
cIJBLocaleService* GetLocale() {
    return Cached<GetLocale, kJBSID_Locale, 0x0054B7D5>();
}
cIJBWinLibraryService* GetWinLibraryServiceShared() {
    return Cached<GetWinLibraryServiceShared, kJBSID_WinLibrary, 0x22C2EB1F>();
}
cIJBWinLibraryService* GetWinLibraryService() {
    return Cached<GetWinLibraryService, kJBSID_WinLibrary, 0x22C2EB1F>();
}
cIJBWinManager* GetWindowManagerShared() {
    return Cached<GetWindowManagerShared, kJBSID_WindowManager, 0x000005A4>();
}
cIJBWinManager* GetWindowManager() {
    return Cached<GetWindowManager, kJBSID_WindowManager, 0x000005A4>();
}
cIQHSharedServicesHub* GetSharedServicesHub() {
    return Cached<GetSharedServicesHub, kJBSID_SharedServicesHub, 0x4AF76D8C>();
}
cIQHCheatSystem* GetCheatManager() {
    return Cached<GetCheatManager, kJBSID_CheatManager, 0x4A490E00>();
}
cIQHSkinTextures* GetSkinTextureService() {
    return Cached<GetSkinTextureService, kJBSID_SkinTextures, 0xCB7D64F8>();
}
cIQHCharacterCatalog* GetCharacterCatalogService() {
    return Cached<GetCharacterCatalogService, kJBSID_CharacterCatalog, 0x0BCF1B58>();
}
cIQHCatalogItemService* GetCatalogItemService() {
    return Cached<GetCatalogItemService, kJBSID_CatalogItems, 0x2C4F2954>();
}
cIQHObjectMaterialService* GetObjectMaterialService() {
    return Cached<GetObjectMaterialService, kJBSID_ObjectMaterials, 0x6C69658C>();
}
cIQHContentRegistry* GetArgumentValueService() {
    return Cached<GetArgumentValueService, kJBSID_ArgumentValues, 0xCDB467AE>();
}
cIJBMessageServer* GetMessageServer() {
    return Cached<GetMessageServer, kJBSID_MessageServer, 0x652294C7>();
}
cIJBWinMessageServer* GetMessageServer2() {
    return Cached<GetMessageServer2, kJBSID_MessageServer2, 0xC1085722>();
}
cIQHUIServices* GetUIServices() {
    return Cached<GetUIServices, kJBSID_UIServices, 0x6054A2FB>();
}
cIQHAppWindowService* GetAppWindowService() {
    return Cached<GetAppWindowService, kJBSID_AppWindow, 0x0073283C>();
}
cIQHAudioService* GetService23CECBA0() {
    return Cached<GetService23CECBA0, kJBSID_AudioService, 0x106077D2>();
}
cIQHSoundDataSource* GetSoundDataSourceService() {
    return Cached<GetSoundDataSourceService, kJBSID_SoundDataSource, 0x3AF85BB7>();
}
cIQHAudioClassRegistry* GetAudioClassRegistry() {
    return Cached<GetAudioClassRegistry, kJBSID_AudioClassRegistry, 0xBB1BD9A8>();
}
cIJBFontService* GetFontService() {
    return Cached<GetFontService, kJBSID_FontService, 0x00673960>();
}
cIJBAppDirectories* GetAppPathsService() {
    return Cached<GetAppPathsService, kJBSID_AppPaths, 0xE0203660>();
}

cIJBAllocatorService* GetAllocator() {
    {
        // Asked every time: the allocator service may come and go with the
        // framework, and callers keep no pointer of their own.
        cJBServiceHolder holder(kJBSID_Allocator, kJBIID_cIJBAllocatorService);
        if (holder.Get())
            return holder.As<cIJBAllocatorService>();
    }
    static cJBRefPtr<cJBDefaultAllocator> defaultAllocator(new cJBDefaultAllocator);
    return defaultAllocator.Get();
}

cIJBSystemService* JBCreateAllocatorService() {
    auto* service = new cJBDefaultAllocator;
    service->AddRef();
    return service;
}

// The services these read belong to subsystems that are not part of the
// program yet; until they are, each answers as for a missing service.
cIJBUnknown* GetSimulator() { return nullptr; }
cIJBUnknown* GetAppServiceSlot16Object() { return nullptr; }
cIJBUnknown* GetAppServiceSlot18Object() { return nullptr; }
cIQHNeighborhoodManager* GetNeighborhoodManager() {
    cIQHAppService* app = GetAppService();
    return app ? app->GetNeighborhoodManager() : nullptr;
}
cIJBUnknown* GetWorldDatabaseSlot34Object() { return nullptr; }
cIJBUnknown* GetRenderWorldShared() { return nullptr; }
cIJBUnknown* GetUIServiceManagerSlot3Object() { return nullptr; }
cIJBUnknown* GetSGResourceRegistryShared() { return nullptr; }
cIJBUnknown* GetSGStringTableShared() { return nullptr; }
cIJBUnknown* GetSharedServicesSecondary() { return nullptr; }
cIJBUnknown* GetSharedServicesPrimary() { return nullptr; }
cIJBUnknown* GetStringTableService() { return nullptr; }

void CacheWindowResolution() {
    // The main window's size is read through the window manager's interface,
    // which the window library brings; without it there is nothing to read.
}

void StoreWindowResolution(uint32_t width, uint32_t height) {
    if (width < 1024 || height < 768) {
        width = 800;
        height = 600;
    }
    gWindowWidth.store(width, std::memory_order_relaxed);
    gWindowHeight.store(height, std::memory_order_relaxed);
}

uint32_t GetCachedWindowWidth() { return gWindowWidth.load(std::memory_order_relaxed); }
uint32_t GetCachedWindowHeight() { return gWindowHeight.load(std::memory_order_relaxed); }

bool GetResourceText(JBWord, JBWord) { return false; }
