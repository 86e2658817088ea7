#include "framework/kernel/h/JBServiceAccessors.h"

#include <mutex>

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
        if (out && iid == kJBIID_cIJBAllocatorService) {
            *out = static_cast<cIJBAllocatorService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    void* Allocate(std::size_t bytes) override { return JBMemAlloc(bytes); }
    void Free(void* block) override { JBMemFree(block); }
    void* Reallocate(void* block, std::size_t bytes) override { return JBMemRealloc(block, bytes); }
};

template <class T>
T* Cached(cJBCachedService& cache) {
    return cache.As<T>();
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

#define K2G_CACHED_ACCESSOR(Name, Type, serviceId, iid) \
    Type* Name() {                                      \
        static cJBCachedService cache(serviceId, iid);  \
        return Cached<Type>(cache);                     \
    }

K2G_CACHED_ACCESSOR(GetAppService, cIQHAppService, kJBSID_AppService, 0x7A3E566D)
K2G_CACHED_ACCESSOR(GetMainToolbar, cIQHMainToolbar, kJBSID_MainToolbar, 0x292DB38C)
K2G_CACHED_ACCESSOR(GetKynSystem, cIQHSimulatorSystem, kJBSID_KynSystem, 0xDAE3783E)
K2G_CACHED_ACCESSOR(GetOptionalDllService, cIJBUnknown, kJBSID_OptionalDll, 0xFB3798E8)
K2G_CACHED_ACCESSOR(GetWorldDatabaseShared, cIWorldDB, kJBSID_WorldDatabase, 0x49FF7D6F)
K2G_CACHED_ACCESSOR(GetRenderServiceShared, cIQHSGSystem, kJBSID_RenderService, 0xFA353CDB)
K2G_CACHED_ACCESSOR(GetUIServiceManager, cIQHUIServiceManager, kJBSID_UIServiceManager, 0xEBD09B07)
K2G_CACHED_ACCESSOR(GetUIPaintingServiceShared, cIQHUIPaintingService, kJBSID_UIPaintingService,
                    0x6834BA24)
K2G_CACHED_ACCESSOR(GetAnimPredictionService, cIQHAnimPrediction, kJBSID_AnimPrediction, 0xFAFEED6C)
K2G_CACHED_ACCESSOR(GetSGServicesShared, cISGServices, kJBSID_SGServices, 0x25074B4D)
K2G_CACHED_ACCESSOR(GetPersistServiceShared, cIJBResourceManager, kJBSID_Persist, 0x656B8EFC)
K2G_CACHED_ACCESSOR(GetResourceManager, cIJBResourceManager, kJBSID_Persist, 0x656B8EFC)
K2G_CACHED_ACCESSOR(GetPersistSystem, cIQHPersistSystem, kJBSID_Persist, 0x9AF5E924)
K2G_CACHED_ACCESSOR(GetLocaleShared, cIJBLocaleService, kJBSID_Locale, 0x0054B7D5)
K2G_CACHED_ACCESSOR(GetLocale, cIJBLocaleService, kJBSID_Locale, 0x0054B7D5)
K2G_CACHED_ACCESSOR(GetWinLibraryServiceShared, cIJBWinLibraryService, kJBSID_WinLibrary, 0x22C2EB1F)
K2G_CACHED_ACCESSOR(GetWinLibraryService, cIJBWinLibraryService, kJBSID_WinLibrary, 0x22C2EB1F)
K2G_CACHED_ACCESSOR(GetWindowManagerShared, cIJBWinManager, kJBSID_WindowManager, 0x000005A4)
K2G_CACHED_ACCESSOR(GetWindowManager, cIJBWinManager, kJBSID_WindowManager, 0x000005A4)
K2G_CACHED_ACCESSOR(GetSharedServicesHub, cIQHSharedServicesHub, kJBSID_SharedServicesHub, 0x4AF76D8C)
K2G_CACHED_ACCESSOR(GetCheatManager, cIQHCheatManager, kJBSID_CheatManager, 0x4A490E00)
K2G_CACHED_ACCESSOR(GetSkinTextureService, cIQHSkinTextures, kJBSID_SkinTextures, 0xCB7D64F8)
K2G_CACHED_ACCESSOR(GetCharacterCatalogService, cIQHCharacterCatalog, kJBSID_CharacterCatalog,
                    0x0BCF1B58)
K2G_CACHED_ACCESSOR(GetCatalogItemService, cIQHCatalogItemService, kJBSID_CatalogItems, 0x2C4F2954)
K2G_CACHED_ACCESSOR(GetObjectMaterialService, cIQHObjectMaterialService, kJBSID_ObjectMaterials,
                    0x6C69658C)
K2G_CACHED_ACCESSOR(GetArgumentValueService, cIQHArgumentValueService, kJBSID_ArgumentValues,
                    0xCDB467AE)
K2G_CACHED_ACCESSOR(GetMessageServer, cIJBMessageServer, kJBSID_MessageServer, 0x652294C7)
K2G_CACHED_ACCESSOR(GetMessageServer2, cIJBWinMessageServer, kJBSID_MessageServer2, 0xC1085722)
K2G_CACHED_ACCESSOR(GetUIServices, cIQHUIServices, kJBSID_UIServices, 0x6054A2FB)
K2G_CACHED_ACCESSOR(GetAppWindowService, cIQHAppWindowService, kJBSID_AppWindow, 0x0073283C)
K2G_CACHED_ACCESSOR(GetService23CECBA0, cIQHAudioService, kJBSID_AudioService, 0x106077D2)
K2G_CACHED_ACCESSOR(GetSoundDataSourceService, cIQHSoundDataSource, kJBSID_SoundDataSource, 0x3AF85BB7)
K2G_CACHED_ACCESSOR(GetAudioClassRegistry, cIQHAudioClassRegistry, kJBSID_AudioClassRegistry,
                    0xBB1BD9A8)
K2G_CACHED_ACCESSOR(GetFontService, cIJBFontService, kJBSID_FontService, 0x00673960)
K2G_CACHED_ACCESSOR(GetAppPathsService, cIJBAppDirectories, kJBSID_AppPaths, 0xE0203660)

#undef K2G_CACHED_ACCESSOR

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

// The services these read belong to subsystems that are not part of the
// program yet; until they are, each answers as for a missing service.
cIJBUnknown* GetSimulator() { return nullptr; }
cIJBUnknown* GetAppServiceSlot16Object() { return nullptr; }
cIJBUnknown* GetAppServiceSlot18Object() { return nullptr; }
cIJBUnknown* GetNeighborhoodManager() { return nullptr; }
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
