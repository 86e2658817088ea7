#pragma once
// Services above the simulator that behaviour primitives call: the audio
// system and its commands, the main toolbar's camera, the render service's
// zoom control, the object script manager and the inventories of the
// current neighbourhood. The audio, UI, scene and scripting libraries
// implement these declarations in place; every caller treats a missing
// service as "skip the call".

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/behaviour/h/QHMainToolbar.h"

class cIQHInventory;
class cIQHObjectInstance;
class cQHTreeStackFrame;
struct cJBVector3;

// A keyed-argument record the sound system carries out. It also answers
// the framework message interface, so it can be sent as a message of type
// kQHAudioCommandMessage.
constexpr uint32_t kQHCLSID_cQHAudioCommand = 0xCBC79579;
constexpr uint32_t kJBIID_cIQHAudioCommand = 0x0BC7957D;
constexpr uint32_t kQHAudioCommandMessage = 0xCC1533B9;

class cIQHAudioCommand : public cIJBUnknown {
public:
    virtual void SetCommandId(uint32_t id) = 0;
    virtual uint32_t GetCommandId() = 0;
    virtual void SetIntArgument(uint32_t key, int32_t value) = 0;
    virtual void SetTextArgument(uint32_t key, const char* text) = 0;
    virtual void SetVectorArgument(uint32_t key, const cJBVector3& value) = 0;
    virtual void SetSourceObject(cIJBUnknown* object) = 0;

protected:
    ~cIQHAudioCommand() = default;
};

// The audio system service (GetService23CECBA0).
constexpr uint32_t kJBIID_cIQHAudioService = 0x106077D2;

class cIQHAudioService : public cIJBUnknown {
public:
    // Queues the command for the sound system's thread.
    virtual bool PostAudioCommand(cIQHAudioCommand* command) = 0;

protected:
    ~cIQHAudioService() = default;
};


// The render service's camera zoom levels, asked of the render service by
// this interface id.
constexpr uint32_t kJBIID_cIQHCameraZoomControl = 0xEAF75329;

class cIQHCameraZoomControl : public cIJBUnknown {
public:
    virtual int32_t GetZoomLevelCount() = 0;
    virtual void SelectZoomLevel(int32_t level) = 0;

protected:
    ~cIQHCameraZoomControl() = default;
};

// The object script manager the simulator system owns (it may be missing).
constexpr uint32_t kQHCLSID_cQHObjectScriptManager = 0x2F7F3357;
constexpr uint32_t kJBIID_cIQHObjectScriptRuntime = 0x0F7F333D;

class cIQHObjectScriptRuntime : public cIJBUnknown {
public:
    // Runs the script the operand names on the object; a primitive result.
    // VM errors raised inside the script reach the caller.
    virtual int32_t RunScriptPrimitive(cIQHObjectInstance* object, cQHTreeStackFrame* frame,
                                       const uint8_t* operand) = 0;

protected:
    ~cIQHObjectScriptRuntime() = default;
};

// The inventories of the current neighbourhood by kind and id, and the
// game-wide one. Null for a missing inventory; no reference added.
class cIQHInventorySource {
public:
    virtual cIQHInventory* GetGlobalInventory() = 0;
    virtual cIQHInventory* GetLotInventory(int16_t lotId) = 0;
    virtual cIQHInventory* GetFamilyInventory(int16_t familyId) = 0;
    virtual cIQHInventory* GetNeighborInventory(int16_t neighbourId) = 0;
    virtual cIQHInventory* GetGameWideInventory() = 0;

protected:
    ~cIQHInventorySource() = default;
};
