#pragma once
// What the neighbourhood manager's workers share: the counted receiver with
// its message ids, the application-service entries they fill and read, and
// small helpers for creating components, notifications and properties.

#include <cstdint>
#include <string>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"

class cIJBString;
class cIQHDescribedRecord;

namespace qhworkers {

// The application-service entries the workers fill and read.
enum class eEntry {
    SimulatorObject,
    HouseTable,
    CurrentNeighborhood,
    LotRegistry,
    NeighborhoodDirectory,
    LotCatalog,
    Catalog,
    RoomScores,
    AttractionTraits,
    FamilyRegistry,
    NeighbourRegistry,
    NeighborhoodTerrain,
    TerrainPaintGrids,
    ObjectDefinitions,
    InteractionAttributes,
    ObjectManager,
    OwnerRecord,
    NeighborhoodCamera,
    WantSimulator,
    EventTexts,
    RoutingWorld,      // class 0xCC6DB270
    PersonProperties,  // class 0x2C310F46
    FamilyTree,        // class 0x8C870743
};

// No reference added; null when the entry is empty or unknown here.
cIJBUnknown* GetEntry(eEntry entry);
// The entry holds its own reference; null clears it.
void SetEntry(eEntry entry, cIJBUnknown* component);

// A new component of the class asked for iid (one reference), or null.
cIJBUnknown* Create(uint32_t classId, uint32_t iid);
template <class I>
cJBRefPtr<I> CreateAs(uint32_t classId, uint32_t iid) {
    cJBRefPtr<I> out;
    cIJBUnknown* made = Create(classId, iid);
    if (made)
        out = cJBRefPtr<I>(static_cast<I*>(made));
    if (made)
        made->Release();
    return out;
}
template <class I>
I* As(cIJBUnknown* object, uint32_t iid) {
    // Without a reference: the caller holds the object.
    void* out = nullptr;
    if (!object || !object->QueryInterface(iid, &out) || !out)
        return nullptr;
    static_cast<cIJBUnknown*>(static_cast<I*>(out))->Release();
    return static_cast<I*>(out);
}

// A notification of type with data1 (and the text in the string slot when
// given), delivered at once or posted.
void Send(uint32_t type, JBWord data1 = 0, const char* text = nullptr);
void Post(uint32_t type);

// The application properties; false when absent or of another type.
bool GetBoolProperty(const char* name, bool& out);
bool GetStringProperty(const char* name, std::string& out);
void SetStringProperty(const char* name, const char* value);

// What the workers ask of the neighbourhood manager; nothing without one.
bool ManagerIgnoresWindowClose();
bool ManagerOnCharacterCreationLot();
bool ManagerOnLotOfKindOne();
void SetManagerCurrentNeighborhood(cIQHDescribedRecord* descriptor);
cIQHDescribedRecord* GetManagerCurrentNeighborhood();  // no reference added

// The counted receiver every worker is: QueryInterface answers 1 and the
// message target.
template <class Derived>
class cSteppedWorker : public cJBCountedSlotsOf<Derived, cIQHSteppedWorker> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHSteppedWorker*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool Subscribe() override {
        if (!mSubscribed)
            mSubscribed = MessageIdsSubscribe(mIds, this);
        return true;
    }
    bool Unsubscribe() override {
        // The server holds a reference on a subscriber: one left subscribed
        // would outlive its manager.
        if (mSubscribed)
            MessageIdsUnsubscribe(mIds, this);
        mSubscribed = false;
        return true;
    }

protected:
    explicit cSteppedWorker(JBMessageIdSet ids) : mIds(std::move(ids)) {}

    JBMessageIdSet mIds;
    bool mSubscribed = false;
};

}  // namespace qhworkers
