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

#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBCOM;
class cIJBSystemService;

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
