#pragma once
// What the persistence code asks of the user interface: its service manager
// (GetUIServiceManager) and the root that draws a lot's thumbnail and a
// family's picture. A headless run has neither; callers skip those steps.
// The user-interface library implements them.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHLotDescription;
class cIQHTextNotificationService;
class cIQHTutorialController;
class cIQHUIRoot;

constexpr uint32_t kJBIID_cIQHUIServiceManager = 0xEBD09B07;

class cIQHUIServiceManager : public cIJBUnknown {
public:
    // The sub-service getters add no reference and answer null while the
    // sub-service does not exist.
    virtual cIQHTextNotificationService* GetNotificationService() { return nullptr; }  // slot 3
    // No reference added; null while the interface has no root.
    virtual cIQHUIRoot* GetRoot() = 0;  // slot 4
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    // The episode service, which holds the tutorial's controls and panel.
    virtual cIQHTutorialController* GetTutorialController() { return nullptr; }  // slot 12

protected:
    ~cIQHUIServiceManager() = default;
};

class cIQHUIRoot : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    // The family's picture, answered under iid (the image interface).
    virtual bool GetFamilyImage(int32_t familyId, uint32_t iid, void** out) = 0;  // slot 7
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual void Spare16() {}
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual void Spare19() {}
    virtual void Spare20() {}
    virtual void Spare21() {}
    virtual void Spare22() {}
    virtual void Spare23() {}
    virtual void Spare24() {}
    virtual void Spare25() {}
    virtual void Spare26() {}
    virtual void Spare27() {}
    virtual void Spare28() {}
    virtual void Spare29() {}
    virtual void Spare30() {}
    virtual void Spare31() {}
    virtual void Spare32() {}
    virtual void Spare33() {}
    virtual void Spare34() {}
    virtual void Spare35() {}
    virtual void Spare36() {}
    virtual void Spare37() {}
    virtual void Spare38() {}
    virtual void Spare39() {}
    virtual void Spare40() {}
    virtual void Spare41() {}
    virtual void Spare42() {}
    // A thumbnail drawn from the lot's group and description.
    virtual bool MakeLotThumbnail(uint32_t group, cIQHLotDescription* description, uint32_t iid,
                                  void** out) = 0;  // slot 43

protected:
    ~cIQHUIRoot() = default;
};
