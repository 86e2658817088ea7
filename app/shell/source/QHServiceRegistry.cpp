#include "app/shell/h/QHServiceRegistry.h"

#include <atomic>
#include <cstdint>

#include "app/shell/h/QHAppProperties.h"
#include "app/shell/h/QHStandIns.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"

namespace {

std::atomic<const sQHAppComponentCalls*> gComponentCalls{nullptr};

constexpr int kMembers = 28;
// Member numbers of the components with a role the registry acts on.
constexpr int kSimulator = 1;
constexpr int kBuildCatalog = 9;
constexpr int kMenuController = 10;
constexpr int kConfigurationManager = 14;
constexpr int kGraphicsSettings = 15;
constexpr int kGameStateController = 16;
constexpr int kFamilyTable = 17;
constexpr int kObjectManager = 23;
constexpr int kCharacterCreationHelper = 24;

bool ReadAsBoolean(const Any& value) {
    switch (value.GetTypeId()) {
    case AnyBoolean::kTypeId:
        return static_cast<const AnyBoolean&>(value).Get();
    case AnyUint32::kTypeId:
        return static_cast<const AnyUint32&>(value).Get() != 0;
    case AnySint32::kTypeId:
        return static_cast<const AnySint32&>(value).Get() != 0;
    case AnyFloat32::kTypeId:
        return static_cast<const AnyFloat32&>(value).Get() != 0.0f;
    default:
        return false;
    }
}

class cQHAppServiceRegistry final : public cIQHAppService, public cJBSystemService {
public:
    explicit cQHAppServiceRegistry(cIJBCOM* com)
        : cJBSystemService(kQHSID_AppServiceRegistry, kQHAppServiceRegistryPriority), mCOM(com) {}

    ~cQHAppServiceRegistry() override {
        for (int m = kMembers; m >= 1; --m)
            Clear(m);
    }

    // cIJBUnknown, shared by both faces.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kQHIID_cIQHAppService) {
            AddRef();
            *out = static_cast<cIQHAppService*>(this);
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    // cIJBSystemService
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t) override { return true; }
    bool OnIdle(int32_t) override { return true; }

    // cIQHAppService getters, in interface order.
    cIJBUnknown* GetSimulator() override { return mMember[kSimulator]; }
    cIJBUnknown* GetComponent2() override { return mMember[2]; }
    cIJBUnknown* GetComponent3() override { return mMember[3]; }
    cIJBUnknown* GetComponent5() override { return mMember[5]; }
    cIJBUnknown* GetComponent6() override { return mMember[6]; }
    cIJBUnknown* GetComponent7() override { return mMember[7]; }
    cIJBUnknown* GetFamilyTable() override { return mMember[kFamilyTable]; }
    cIJBUnknown* GetComponent18() override { return mMember[18]; }
    cIJBUnknown* GetComponent19() override { return mMember[19]; }
    cIJBUnknown* GetComponent20() override { return mMember[20]; }
    cIJBUnknown* GetComponent4() override { return mMember[4]; }
    cIJBUnknown* GetComponent8() override { return mMember[8]; }
    cIJBUnknown* GetInteractionMenuController() override { return mMember[kMenuController]; }
    cIJBUnknown* GetCatalog() override { return mMember[kBuildCatalog]; }
    cIJBUnknown* GetComponent28() override { return mMember[28]; }
    cIJBUnknown* GetRoutingWorld() override { return mMember[11]; }
    cIJBUnknown* GetWantSimulator() override { return mMember[12]; }
    cIJBUnknown* GetComponent13() override { return mMember[13]; }
    cIJBUnknown* GetConfigurationManager() override { return mMember[kConfigurationManager]; }
    cIJBUnknown* GetGraphicsSettings() override { return mMember[kGraphicsSettings]; }
    cIQHNeighborhoodManager* GetNeighborhoodManager() override { return GameStateController(); }
    cIJBUnknown* GetObjectFolder() override { return mMember[21]; }
    cIJBUnknown* GetCodeRegistry() override { return mMember[22]; }
    cIJBUnknown* GetObjectManager() override { return mMember[kObjectManager]; }
    cIJBUnknown* GetCharacterCreationHelper() override { return mMember[kCharacterCreationHelper]; }
    cIJBUnknown* GetComponent25() override { return mMember[25]; }
    cIJBUnknown* GetComponent26() override { return mMember[26]; }
    cIJBUnknown* GetComponent27() override { return mMember[27]; }

    bool IsTestingCheatsEnabled() override;
    uint8_t GetFlag() override { return mFlag; }

    // Setters, in interface order.
    void SetSimulator(cIJBUnknown* c) override { Set(kSimulator, c); }
    void SetComponent2(cIJBUnknown* c) override { Set(2, c); }
    void SetComponent3(cIJBUnknown* c) override { Set(3, c); }
    void SetComponent5(cIJBUnknown* c) override { Set(5, c); }
    void SetComponent6(cIJBUnknown* c) override { Set(6, c); }
    void SetComponent7(cIJBUnknown* c) override { Set(7, c); }
    void SetComponent19(cIJBUnknown* c) override { Set(19, c); }
    void SetComponent20(cIJBUnknown* c) override { Set(20, c); }
    void SetFamilyTable(cIJBUnknown* c) override { Set(kFamilyTable, c); }
    void SetComponent18(cIJBUnknown* c) override { Set(18, c); }
    void SetComponent8(cIJBUnknown* c) override { Set(8, c); }
    void SetComponent4(cIJBUnknown* c) override { Set(4, c); }
    void SetComponent28(cIJBUnknown* c) override { Set(28, c); }
    void SetRoutingWorld(cIJBUnknown* c) override { Set(11, c); }
    void SetWantSimulator(cIJBUnknown* c) override { Set(12, c); }
    void SetComponent13(cIJBUnknown* c) override { Set(13, c); }
    void SetObjectFolder(cIJBUnknown* c) override { Set(21, c); }
    void SetCodeRegistry(cIJBUnknown* c) override { Set(22, c); }
    void SetObjectManager(cIJBUnknown* c) override { Set(kObjectManager, c); }
    void SetComponent25(cIJBUnknown* c) override { Set(25, c); }
    void SetComponent26(cIJBUnknown* c) override { Set(26, c); }
    void SetComponent27(cIJBUnknown* c) override { Set(27, c); }

    void SetTestingCheatsEnabled(bool enabled) override;
    void SetFlag(uint8_t flag) override { mFlag = flag; }

private:
    cIQHNeighborhoodManager* GameStateController() {
        // Stored as the interface pointer the component object gave out.
        return static_cast<cIQHNeighborhoodManager*>(mMember[kGameStateController]);
    }
    void Set(int m, cIJBUnknown* component) {
        // Referenced before the old one goes: setting the same component
        // again must not drop its last reference.
        if (component)
            component->AddRef();
        if (cIJBUnknown* old = mMember[m])
            old->Release();
        mMember[m] = component;
    }
    void Clear(int m) {
        if (cIJBUnknown* old = mMember[m]) {
            mMember[m] = nullptr;
            old->Release();
        }
    }
    // Stores a new component of the class into the member (which takes the
    // reference); false, the member untouched, when the class is missing.
    bool Create(int m, uint32_t classId, uint32_t iid);
    cIQHPropertyListenerRegistry* Properties(bool& fetched, cJBRefPtr<cIQHPropertyListenerRegistry>& kept);

    cIJBCOM* mCOM;
    cIJBUnknown* mMember[kMembers + 1] = {};  // [0] unused: members count from 1
    uint8_t mFlag = 0;
    // The properties service, fetched once for each of the two operations.
    bool mReadFetched = false;
    bool mWriteFetched = false;
    cJBRefPtr<cIQHPropertyListenerRegistry> mReadProperties;
    cJBRefPtr<cIQHPropertyListenerRegistry> mWriteProperties;
};

bool cQHAppServiceRegistry::Create(int m, uint32_t classId, uint32_t iid) {
    cIJBCOM* com = mCOM;
    if (!com) {
        cIJBFrameWork* framework = GetFrameWork();
        com = framework ? framework->GetCOMObject() : nullptr;
    }
    void* created = nullptr;
    if (!com || !com->GetClassObject(classId, iid, &created) || !created)
        return false;
    Clear(m);
    mMember[m] = static_cast<cIJBUnknown*>(created);
    return true;
}

bool cQHAppServiceRegistry::Init() {
    const sQHAppComponentCalls* calls = gComponentCalls.load(std::memory_order_relaxed);
    if (calls && calls->initMenuController &&
        Create(kMenuController, kQHCLSID_InteractionMenuController, kQHIID_InteractionMenuController))
        calls->initMenuController(mMember[kMenuController]);
    Create(kBuildCatalog, kQHCLSID_BuildCatalog, kQHIID_BuildCatalog);
    Create(kCharacterCreationHelper, kQHCLSID_CharacterCreationHelper, kQHIID_CharacterCreationHelper);
    if (calls && calls->initGraphicsSettings &&
        Create(kGraphicsSettings, kQHCLSID_GraphicsSettings, kQHIID_GraphicsSettings)) {
        calls->initGraphicsSettings(mMember[kGraphicsSettings]);
        if (calls->getConfigurationManager)
            Set(kConfigurationManager, calls->getConfigurationManager(mMember[kGraphicsSettings]));
    }
    if (Create(kGameStateController, kQHCLSID_cQHNeighborhoodManager, kJBIID_cIQHNeighborhoodManager))
        GameStateController()->Init();
    return true;
}

bool cQHAppServiceRegistry::Shutdown() {
    const sQHAppComponentCalls* calls = gComponentCalls.load(std::memory_order_relaxed);
    for (int m : {1, 2, 3, 4, 5, 6, 11, 12, 13})
        Clear(m);
    // The game-state controller goes before the graphics settings, and both
    // before the interaction-menu controller.
    if (cIQHNeighborhoodManager* controller = GameStateController()) {
        controller->Shutdown();
        Clear(kGameStateController);
    }
    if (cIJBUnknown* settings = mMember[kGraphicsSettings]) {
        Clear(kConfigurationManager);
        if (calls && calls->shutdownGraphicsSettings)
            calls->shutdownGraphicsSettings(settings);
        Clear(kGraphicsSettings);
    }
    Clear(8);
    Clear(kBuildCatalog);
    if (cIJBUnknown* menu = mMember[kMenuController]) {
        if (calls && calls->shutdownMenuController)
            calls->shutdownMenuController(menu);
        Clear(kMenuController);
    }
    Clear(kCharacterCreationHelper);
    Clear(28);
    return true;
}

cIQHPropertyListenerRegistry* cQHAppServiceRegistry::Properties(bool& fetched,
                                                                 cJBRefPtr<cIQHPropertyListenerRegistry>& kept) {
    // Asked once: a properties service registered later is not seen.
    if (!fetched) {
        fetched = true;
        if (cIJBFrameWork* framework = GetFrameWork())
            framework->FindService(kQHServiceID_Properties, kQHIID_cIQHPropertyListenerRegistry,
                                   kept.ReceiveInto());
    }
    return kept.Get();
}

bool cQHAppServiceRegistry::IsTestingCheatsEnabled() {
    cIQHPropertyListenerRegistry* properties = Properties(mReadFetched, mReadProperties);
    cXKPropertyHolderBase* set = properties ? properties->GetPropertySet() : nullptr;
    const Any* value = set ? set->GetProperty(kQHTestingCheatsProperty) : nullptr;
    return value && ReadAsBoolean(*value);
}

void cQHAppServiceRegistry::SetTestingCheatsEnabled(bool enabled) {
    cIQHPropertyListenerRegistry* properties = Properties(mWriteFetched, mWriteProperties);
    if (cXKPropertyHolderBase* set = properties ? properties->GetPropertySet() : nullptr)
        set->SetProperty(kQHTestingCheatsProperty, AnyBoolean(enabled));
}

}  // namespace

cIJBSystemService* QHCreateAppServiceRegistry(cIJBCOM* com) {
    auto* registry = new cQHAppServiceRegistry(com);
    registry->AddRef();
    return registry;
}

void SetAppComponentCalls(const sQHAppComponentCalls* calls) {
    gComponentCalls.store(calls, std::memory_order_relaxed);
}
