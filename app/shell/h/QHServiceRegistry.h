#pragma once
// The application service registry: the game's directory of its main
// components, one counted member per component with a getter for each and a
// setter for those that their owners fill. It is a system service of the
// high band, created by the application at start-up; its Init creates the
// components it owns through the component object and its Shutdown takes
// them down in a fixed order. Every member may be null (its subsystem is not
// there, or not yet started): callers test for null.
//
// It also carries the testing-cheats switch, kept as the application
// property "testingCheatsEnabled" so that its subscribers hear of changes.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBCOM;
class cIJBSystemService;
class cIQHGameStateController;

constexpr uint32_t kQHIID_cIQHAppService = 0x7A3E566D;
constexpr uint32_t kQHSID_AppServiceRegistry = 0x7A3E667D;
constexpr int32_t kQHAppServiceRegistryPriority = -1000000;

// The components the registry creates in Init: class id and interface id.
constexpr uint32_t kQHCLSID_InteractionMenuController = 0x1AB66100;
constexpr uint32_t kQHIID_InteractionMenuController = 0x1AB66099;
constexpr uint32_t kQHCLSID_BuildCatalog = 0xAA565060;
constexpr uint32_t kQHIID_BuildCatalog = 0xDADBA5F9;
constexpr uint32_t kQHCLSID_CharacterCreationHelper = 0xAC4761C4;
constexpr uint32_t kQHIID_CharacterCreationHelper = 0xAC4761BE;
constexpr uint32_t kQHCLSID_GraphicsSettings = 0x2D1A2550;
constexpr uint32_t kQHIID_GraphicsSettings = 0xED1A2513;

constexpr const char* kQHTestingCheatsProperty = "testingCheatsEnabled";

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
    virtual cIJBUnknown* GetComponent11() = 0;
    virtual cIJBUnknown* GetComponent12() = 0;
    virtual cIJBUnknown* GetComponent13() = 0;
    virtual cIJBUnknown* GetConfigurationManager() = 0;      // member 14
    virtual cIJBUnknown* GetGraphicsSettings() = 0;          // member 15
    virtual cIQHGameStateController* GetNeighborhoodManager() = 0;  // member 16
    virtual cIJBUnknown* GetComponent21() = 0;
    virtual cIJBUnknown* GetComponent22() = 0;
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
    virtual void SetComponent11(cIJBUnknown* component) = 0;
    virtual void SetComponent12(cIJBUnknown* component) = 0;
    virtual void SetComponent13(cIJBUnknown* component) = 0;
    virtual void SetComponent21(cIJBUnknown* component) = 0;
    virtual void SetComponent22(cIJBUnknown* component) = 0;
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

// A new registry with one reference for the caller; service id 0x7A3E667D,
// priority -1000000. Its Init creates its components through com, or through
// the framework's component object when com is null.
cIJBSystemService* QHCreateAppServiceRegistry(cIJBCOM* com = nullptr);

// How the registry starts and stops the components whose interfaces belong
// to subsystems that supply them: the interaction-menu controller and the
// graphics settings controller (which also hands out the graphics
// configuration manager, without a reference). The subsystem installs the
// calls before the registry's Init; without them the registry does not
// create those components and their members stay null.
struct sQHAppComponentCalls {
    bool (*initMenuController)(cIJBUnknown* controller);
    void (*shutdownMenuController)(cIJBUnknown* controller);
    bool (*initGraphicsSettings)(cIJBUnknown* settings);
    cIJBUnknown* (*getConfigurationManager)(cIJBUnknown* settings);
    bool (*shutdownGraphicsSettings)(cIJBUnknown* settings);
};
// The table must outlive every registry; null removes it.
void SetAppComponentCalls(const sQHAppComponentCalls* calls);
