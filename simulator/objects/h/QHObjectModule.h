#pragma once
// The object module: the owner of every object and person on the loaded lot
// (the real cIQHObjectManager). It numbers objects with ids 1 to 32767,
// creates them from their definitions, keeps them in run order and by
// definition, removes them in two stages (removal, then deletion bracketed
// by messages 130 and 131), dispatches messages to the trees objects
// subscribed with, and saves and loads the lot's object index, id table and
// groups.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/sim/h/QHObjectManager.h"  // the class id

class cIQHObjectInstance;
class cIQHObjectType;


// Our own id for the listener interface (the module asks each listener it
// is given for it).
constexpr uint32_t kJBIID_cIQHObjectModuleListener = 0x4F626A4C;

// Messages the module sends.
constexpr uint32_t kQHMsgObjectDestroying = 130;  // data 1: the id
constexpr uint32_t kQHMsgObjectDestroyed = 131;   // data 1: the id
constexpr uint32_t kQHMsgObjectsCleared = 132;    // data 1: 0
constexpr uint32_t kQHMsgObjectAdded = 143;       // data 1: the id
constexpr uint32_t kQHMsgPersonSelected = 147;    // id, differs from global 3, neighbour id
constexpr uint32_t kQHMsgSelectableChanged = 149;
constexpr uint32_t kQHMsgNoSelectablePersons = 150;
constexpr uint32_t kQHMsgWatchListChanged = 222;  // posted; data 1: 1 when now empty
constexpr uint32_t kQHMsgObjectMoved = 0xAF6129C0;  // interface: the object
constexpr uint32_t kQHMsgEntryPointsRun = 0x709AE21B;

// Messages the module reacts to.
constexpr uint32_t kQHMsgRoomsChanged = 139;
constexpr uint32_t kQHMsgRoomsRestored = 140;
constexpr uint32_t kQHMsgSelectionCheck = 154;
constexpr uint32_t kQHMsgDefinitionChanged = 163;
constexpr uint32_t kQHMsgOffLotCheck = 169;
constexpr uint32_t kQHMsgDefinitionsRefreshed = 172;
constexpr uint32_t kQHMsgLevelChanged = 0x2B4D18F6;
constexpr uint32_t kQHMsgWallChangedA = 0x0B4CF313;
constexpr uint32_t kQHMsgWallChangedB = 0x2B4CF319;

// The lot-state records and the format they are written in.
constexpr uint32_t kQHLotStateRecordType = 0x3B2271C0;
constexpr uint32_t kQHLotStateGroup = 0x4F626A4D;
constexpr int32_t kQHObjectFormatVersion = 197;
constexpr uint32_t kQHObjectGroupsVersion = 2;

// Object state flags of the module's pipeline.
constexpr uint32_t kQHStateDeleting = 0x40;
constexpr uint32_t kQHStateCreatedHere = 0x80;
constexpr uint32_t kQHStateDropData = 0x1000;

constexpr int16_t kQHMaxObjectId = 32767;

// Flags of SaveObjectPackage: store the object alone, not what it holds.
constexpr uint32_t kQHPackageSkipContents = 1;

// What the module tells the components that asked to follow it. Every
// call goes to every listener in ascending key order.
class cIQHObjectModuleListener : public cIJBUnknown {
public:
    // True when the listener made the object itself (the first such ends
    // the search).
    virtual bool TryCreateObject(uint32_t iid, void** out, cIQHObjectType* definition,
                                 cIQHObjectInstance* groupLeader) = 0;
    virtual void OnObjectCreated(cIQHObjectInstance* object) = 0;
    virtual void OnObjectAdded(cIQHObjectInstance* object) = 0;
    virtual void OnObjectRegistered(cIQHObjectInstance* object) = 0;
    virtual void OnObjectUnregistered(cIQHObjectInstance* object) = 0;
    virtual bool IsBusy() = 0;
    virtual bool OnLotLoading(cIJBUnknown* database) = 0;
    virtual bool OnLotLoaded(cIJBUnknown* database) = 0;
    virtual bool OnLotSaving(cIJBUnknown* database) = 0;
    virtual bool OnLotSaved(cIJBUnknown* database) = 0;

protected:
    ~cIQHObjectModuleListener() = default;
};

// A new module with a count of 0, answering the object manager and the
// message receiver.
cIJBUnknown* QHCreateObjectModule();
