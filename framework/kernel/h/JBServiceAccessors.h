#pragma once
// Cached service accessors: the way the rest of the program finds the
// services it uses all the time. An accessor keeps the interface pointer in a
// global without a reference (the framework's service table holds one until
// the shut-down) and asks the framework again on the next call while the
// service is missing. The framework's shut-down clears every cache, so a
// restarted framework never hands out a service of the previous run.
//
// The first call races benignly: two threads both store the same pointer.

#include <atomic>
#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBAllocatorService;
class cIJBAppDirectories;
class cIJBFontService;
class cIJBLocaleService;
class cIJBMessageServer;
class cIJBPersistResourceManager;
class cIJBWinLibraryService;
class cIJBWinManager;
class cIJBWinMessageServer;
class cIQHAnimPrediction;
class cIQHAppService;
class cIQHAppWindowService;
class cIQHContentRegistry;
class cIQHAudioClassRegistry;
class cIQHAudioService;
class cIQHCatalogItemService;
class cIQHCharacterCatalog;
class cIQHCheatSystem;
class cIQHMainToolbar;
class cIQHObjectMaterialService;
class cIQHPersistSystem;
class cIQHSGSystem;
class cIQHSharedServicesHub;
class cIQHSimulatorSystem;
class cIQHSkinTextures;
class cIQHSoundDataSource;
class cIQHUIPaintingService;
class cIQHUIServiceManager;
class cIQHUIServices;
class cISGServices;
class cIWorldDB;

// One cache: a relaxed atomic pointer, filled through FindService. Each
// object links itself into the list that ResetServiceAccessors clears, so a
// subsystem may define caches of its own beside the ones below.
class cJBCachedService {
public:
    cJBCachedService(uint32_t serviceId, uint32_t iid);
    ~cJBCachedService();
    cJBCachedService(const cJBCachedService&) = delete;
    cJBCachedService& operator=(const cJBCachedService&) = delete;

    // The interface pointer, or null while the service is not registered.
    void* Get();
    template <class T>
    T* As() {
        return static_cast<T*>(Get());
    }
    void Reset() { mCache.store(nullptr, std::memory_order_relaxed); }

private:
    friend void ResetServiceAccessors();
    uint32_t mServiceId;
    uint32_t mIid;
    std::atomic<void*> mCache{nullptr};
    cJBCachedService* mNext = nullptr;
    cJBCachedService* mPrev = nullptr;
};

// Empties every cache (and the cached window resolution). The framework's
// shut-down calls it after its tables are emptied.
void ResetServiceAccessors();

cIQHAppService* GetAppService();
cIQHMainToolbar* GetMainToolbar();
cIQHSimulatorSystem* GetKynSystem();
// Nothing in the program registers it; null unless a separately loaded
// component provides it.
cIJBUnknown* GetOptionalDllService();
cIWorldDB* GetWorldDatabaseShared();
cIQHSGSystem* GetRenderServiceShared();
cIQHUIServiceManager* GetUIServiceManager();
cIQHUIPaintingService* GetUIPaintingServiceShared();
cIQHAnimPrediction* GetAnimPredictionService();
cISGServices* GetSGServicesShared();
cIJBPersistResourceManager* GetPersistServiceShared();
cIJBPersistResourceManager* GetResourceManager();
cIQHPersistSystem* GetPersistSystem();
cIJBLocaleService* GetLocaleShared();
cIJBLocaleService* GetLocale();
cIJBWinLibraryService* GetWinLibraryServiceShared();
cIJBWinLibraryService* GetWinLibraryService();
cIJBWinManager* GetWindowManagerShared();
cIJBWinManager* GetWindowManager();
cIQHSharedServicesHub* GetSharedServicesHub();
cIQHCheatSystem* GetCheatManager();
cIQHSkinTextures* GetSkinTextureService();
cIQHCharacterCatalog* GetCharacterCatalogService();
cIQHCatalogItemService* GetCatalogItemService();
cIQHObjectMaterialService* GetObjectMaterialService();
cIQHContentRegistry* GetArgumentValueService();
cIJBMessageServer* GetMessageServer();
cIJBWinMessageServer* GetMessageServer2();
cIQHUIServices* GetUIServices();
cIQHAppWindowService* GetAppWindowService();
// Its users test for null.
cIQHAudioService* GetService23CECBA0();
cIQHSoundDataSource* GetSoundDataSourceService();
cIQHAudioClassRegistry* GetAudioClassRegistry();
cIJBFontService* GetFontService();
cIJBAppDirectories* GetAppPathsService();

// Asked on every call: the registered allocator service, else a default
// allocator on the framework heap (one object for the whole run). Never null.
cIJBAllocatorService* GetAllocator();
// A new allocator service on the framework heap (service kJBSID_Allocator,
// priority 9000000) with one reference, for the application to register.
class cIJBSystemService;
cIJBSystemService* JBCreateAllocatorService();

// Values read from other services' getters. Each answers null until the
// service it reads exists in this program.
cIJBUnknown* GetSimulator();
cIJBUnknown* GetAppServiceSlot16Object();
cIJBUnknown* GetAppServiceSlot18Object();
// The application service's member 16, the neighbourhood manager (declared
// with the simulator); null while there is no application service.
class cIQHNeighborhoodManager;
cIQHNeighborhoodManager* GetNeighborhoodManager();
cIJBUnknown* GetWorldDatabaseSlot34Object();
cIJBUnknown* GetRenderWorldShared();
cIJBUnknown* GetUIServiceManagerSlot3Object();
cIJBUnknown* GetSGResourceRegistryShared();
cIJBUnknown* GetSGStringTableShared();
cIJBUnknown* GetSharedServicesSecondary();
cIJBUnknown* GetSharedServicesPrimary();
cIJBUnknown* GetStringTableService();

// Reads the main window's size into the cached resolution that
// resolution-specific resource names are built from. Nothing happens while
// there is no window manager or no main window.
void CacheWindowResolution();
// Stores a window size as the cached resolution: sizes below 1024 by 768
// are kept as 800 by 600.
void StoreWindowResolution(uint32_t width, uint32_t height);
// 0 by 0 until a resolution was cached.
uint32_t GetCachedWindowWidth();
uint32_t GetCachedWindowHeight();

// Resource text through the window manager (its resource-text call, kind 15).
// False while there is no window manager.
bool GetResourceText(JBWord a, JBWord b);
