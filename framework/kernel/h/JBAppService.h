#pragma once
// The application service as every library calls it: the game's directory of
// its main components (reached through GetAppService). The application
// shell's registry implements it; libraries below the shell only call it.
// Slots count from 0 at QueryInterface; their order is fixed.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHNeighborhoodManager;

constexpr uint32_t kQHIID_cIQHAppService = 0x7A3E566D;

// Getters return the member without a reference. Setters reference the new
// component and release the old one. Components without a named role belong
// to the subsystems that store them; their members are numbered.
class cIQHAppService : public cIJBUnknown {
public:
    virtual cIJBUnknown* GetSimulator() = 0;                 // member 1
    virtual cIJBUnknown* GetComponent2() = 0;
    virtual cIJBUnknown* GetComponent3() = 0;
    virtual cIJBUnknown* GetComponent5() = 0;
    virtual cIJBUnknown* GetComponent6() = 0;
    virtual cIJBUnknown* GetComponent7() = 0;
    virtual cIJBUnknown* GetFamilyTable() = 0;               // member 17
    virtual cIJBUnknown* GetComponent18() = 0;
    virtual cIJBUnknown* GetComponent19() = 0;
    virtual cIJBUnknown* GetComponent20() = 0;
    virtual cIJBUnknown* GetComponent4() = 0;
    virtual cIJBUnknown* GetComponent8() = 0;
    virtual cIJBUnknown* GetInteractionMenuController() = 0; // member 10
    virtual cIJBUnknown* GetCatalog() = 0;                   // member 9
    virtual cIJBUnknown* GetComponent28() = 0;
    virtual cIJBUnknown* GetRoutingWorld() = 0;              // member 11 (slot 18)
    virtual cIJBUnknown* GetWantSimulator() = 0;             // member 12 (slot 19)
    virtual cIJBUnknown* GetComponent13() = 0;
    virtual cIJBUnknown* GetConfigurationManager() = 0;      // member 14
    virtual cIJBUnknown* GetGraphicsSettings() = 0;          // member 15
    virtual cIQHNeighborhoodManager* GetNeighborhoodManager() = 0;  // member 16
    virtual cIJBUnknown* GetObjectFolder() = 0;              // member 21 (slot 24)
    virtual cIJBUnknown* GetCodeRegistry() = 0;              // member 22 (slot 25)
    virtual cIJBUnknown* GetObjectManager() = 0;             // member 23
    virtual cIJBUnknown* GetCharacterCreationHelper() = 0;   // member 24
    virtual cIJBUnknown* GetComponent25() = 0;
    virtual cIJBUnknown* GetComponent26() = 0;
    virtual cIJBUnknown* GetComponent27() = 0;

    // The property "testingCheatsEnabled" read as a boolean; false while
    // there is no properties service or no such property.
    virtual bool IsTestingCheatsEnabled() = 0;
    virtual uint8_t GetFlag() = 0;

    virtual void SetSimulator(cIJBUnknown* component) = 0;
    virtual void SetComponent2(cIJBUnknown* component) = 0;
    virtual void SetComponent3(cIJBUnknown* component) = 0;
    virtual void SetComponent5(cIJBUnknown* component) = 0;
    virtual void SetComponent6(cIJBUnknown* component) = 0;
    virtual void SetComponent7(cIJBUnknown* component) = 0;
    virtual void SetComponent19(cIJBUnknown* component) = 0;
    virtual void SetComponent20(cIJBUnknown* component) = 0;
    virtual void SetFamilyTable(cIJBUnknown* component) = 0;
    virtual void SetComponent18(cIJBUnknown* component) = 0;
    virtual void SetComponent8(cIJBUnknown* component) = 0;
    virtual void SetComponent4(cIJBUnknown* component) = 0;
    virtual void SetComponent28(cIJBUnknown* component) = 0;
    virtual void SetRoutingWorld(cIJBUnknown* component) = 0;
    virtual void SetWantSimulator(cIJBUnknown* component) = 0;
    virtual void SetComponent13(cIJBUnknown* component) = 0;
    virtual void SetObjectFolder(cIJBUnknown* component) = 0;
    virtual void SetCodeRegistry(cIJBUnknown* component) = 0;
    virtual void SetObjectManager(cIJBUnknown* component) = 0;
    virtual void SetComponent25(cIJBUnknown* component) = 0;
    virtual void SetComponent26(cIJBUnknown* component) = 0;
    virtual void SetComponent27(cIJBUnknown* component) = 0;

    // Sets the property (its subscribers are told); nothing without a
    // properties service.
    virtual void SetTestingCheatsEnabled(bool enabled) = 0;
    virtual void SetFlag(uint8_t flag) = 0;

protected:
    ~cIQHAppService() = default;
};
