#include "simulator/sim/h/QHKynCOMDirector.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHLotCatalog.h"
#include "persist/game/h/QHObjectFolder.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeTable.h"

namespace kyndirectortests {

// A component object that knows one class: the character-creation system,
// when the test gives it one.
class cOneClassCOM final : public cIJBCOM {
public:
    explicit cOneClassCOM(cIJBFrameWork* framework) : mFrameWork(framework) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool GetClassObject(uint32_t classId, uint32_t iid, void** out) override {
        if (classId != kQHCLSID_cQHBDKSystem || !bdk)
            return false;
        return bdk->QueryInterface(iid, out);
    }
    cIJBFrameWork* GetFrameWork() override { return mFrameWork; }
    bool AddLibrary(const cIJBString&) override { return false; }
    void FreeUnusedLibraries() override {}
    bool NewUniqueId(uint32_t&) override { return false; }
    bool NewUniqueIds(uint32_t*, uint32_t) override { return false; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void SetServiceRunning(bool) override {}
    void EnumLibraries(JBCOMEnumLibraryFn, JBWord) override {}
    uint32_t GetLibraries(cIJBCOMLibrary**, uint32_t& count) override {
        count = 0;
        return 0;
    }

    cJBRefPtr<cIJBSystemService> bdk;

private:
    cIJBFrameWork* mFrameWork;
};

class cFakeBDKSystem final : public cJBSystemService {
public:
    static constexpr uint32_t kServiceId = 0x2CF22AA3;
    cFakeBDKSystem() : cJBSystemService(kServiceId, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHBDKSystem && out) {
            *out = static_cast<cIJBSystemService*>(this);
            AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
};

TEST(KynDirector, RegistersTheSimulationClassesUnderItsIdentity) {
    cJBCOMDirector* director = GetKynCOMDirector();
    EXPECT_EQ(director, GetKynCOMDirector());
    EXPECT_EQ(director->GetDirectorID(), kQHDirectorID_Kyn);
    // One class of each library that registers rows: the behaviour machine,
    // the lot catalog and the object folder.
    for (uint32_t classId : {kQHCLSID_cQHBehaviorTree, kQHCLSID_cQHTreeTableFactory, kQHCLSID_cQHLotCatalog,
                             kQHCLSID_cQHObjectFolder}) {
        cJBRefPtr<cIJBUnknown> object;
        EXPECT_TRUE(director->GetClassObject(classId, kJBIID_cIJBUnknown, object.ReceiveInto())) << std::hex << classId;
        EXPECT_TRUE(object);
    }
    void* out = nullptr;
    EXPECT_FALSE(director->GetClassObject(0x7E57FFFE, kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, nullptr);
}

TEST(KynDirector, StartRegistersTheCharacterCreationSystemWhenThereIsOne) {
    for (bool withBDK : {false, true}) {
        cJBFrameWork framework;
        cOneClassCOM com(&framework);
        if (withBDK)
            com.bdk = cJBRefPtr<cIJBSystemService>(new cFakeBDKSystem);
        EXPECT_TRUE(GetKynCOMDirector()->OnStart(&com));
        cJBRefPtr<cIJBSystemService> found;
        EXPECT_EQ(framework.FindService(cFakeBDKSystem::kServiceId, kJBIID_cIJBSystemService, found.ReceiveInto()),
                  withBDK);
        found.Reset();
        framework.UnregisterService(com.bdk.Get());
        // The simulator's system service is registered in any case.
        cJBRefPtr<cIJBSystemService> system;
        EXPECT_TRUE(framework.FindService(kJBSID_KynSystem, kJBIID_cIJBSystemService, system.ReceiveInto()));
        if (system)
            framework.UnregisterService(system.Get());
    }
}

}  // namespace kyndirectortests
