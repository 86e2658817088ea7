#include "simulator/behaviour/h/QHVMServices.h"

#include <iterator>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHObjectFolder.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

// Set once at start-up on the main thread, read on the main thread.
sQHVMComponents gComponents;

}  // namespace

void QHSetVMComponents(const sQHVMComponents& components) {
    gComponents = components;
}

const sQHVMComponents& QHGetVMComponents() {
    return gComponents;
}

cIQHSimulator* QHGetSimulator() {
    return gComponents.simulator ? gComponents.simulator() : nullptr;
}

cIQHObjectManager* QHGetObjectManager() {
    return gComponents.objectManager ? gComponents.objectManager() : nullptr;
}

cIJBUnknown* QHGetDefinitionRegistry() {
    return gComponents.definitionRegistry ? gComponents.definitionRegistry() : nullptr;
}

cIQHObjectType* QHFindDefinitionByGuid(uint32_t guid) {
    cIJBUnknown* found = QHGetDefinitionRegistry();
    cIQHObjectFolder* registry = nullptr;
    if (!found || !found->QueryInterface(kJBIID_cIQHObjectFolder, reinterpret_cast<void**>(&registry)) || !registry)
        return nullptr;
    cIQHObjectType* type = registry->FindByGUID(guid);
    registry->Release();
    return type;
}

cIQHLotComponent* QHGetLotComponent() {
    return gComponents.lotComponent ? gComponents.lotComponent() : nullptr;
}

cIQHTreeTrace* QHGetTreeTrace() {
    return gComponents.treeTrace ? gComponents.treeTrace() : nullptr;
}

cIQHLotWorld* QHGetLotWorld() {
    return gComponents.lotWorld ? gComponents.lotWorld() : nullptr;
}

cIJBUnknown* QHGetRoutingWorld() {
    return gComponents.routingWorld ? gComponents.routingWorld() : nullptr;
}

cIJBUnknown* QHGetWantSimulator() {
    return gComponents.wantSimulator ? gComponents.wantSimulator() : nullptr;
}

// The state, the mode flag and the current lot id belong to the manager:
// read them there, so no copy can fall behind it.
uint32_t QHGetGameState() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    return manager ? manager->GetState() : 0;
}

bool QHGetModeFlag() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    return manager && manager->GetModeFlag();
}

int32_t QHGetCurrentLotId() {
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    return manager ? manager->GetCurrentLotId() : 0;
}

cIQHEnvironmentScorer* QHGetEnvironmentScorer() {
    if (gComponents.environmentScorer)
        return gComponents.environmentScorer();
    cIQHRoomScores* scores = QHGetRoomScores();
    return scores ? scores->AsEnvironmentScorer() : nullptr;
}

cIQHNeighbourRegistry* QHGetNeighbourRegistry() {
    return gComponents.neighbourRegistry ? gComponents.neighbourRegistry() : nullptr;
}

cIQHNeighbourhoodData* QHGetNeighbourhoodData() {
    return gComponents.neighbourhoodData ? gComponents.neighbourhoodData() : nullptr;
}

cIQHRoomQueries* QHGetRoomQueries() {
    return gComponents.roomQueries ? gComponents.roomQueries() : nullptr;
}

cIQHPersonList* QHGetPersonList() { return gComponents.personList ? gComponents.personList() : nullptr; }

cIQHPersonRecords* QHGetPersonRecords() {
    return gComponents.personRecords ? gComponents.personRecords() : nullptr;
}

cIQHRoutingWorldChanges* QHGetRoutingWorldChanges() {
    return gComponents.routingWorldChanges ? gComponents.routingWorldChanges() : nullptr;
}

cIQHAreaService* QHGetAreaService() {
    return gComponents.areaService ? gComponents.areaService() : nullptr;
}
cIQHInventorySource* QHGetInventorySource() {
    return gComponents.inventories ? gComponents.inventories() : nullptr;
}

cIQHFamilyTreeService* QHGetFamilyTreeService() {
    return gComponents.familyTree ? gComponents.familyTree() : nullptr;
}

cIQHLotTable* QHGetLotTable() {
    return gComponents.lotTable ? gComponents.lotTable() : nullptr;
}

cIQHNeighborhoodManager* QHGetNeighbourhoodManager() {
    // A table without its own entry reaches the application service's.
    return gComponents.neighbourhoodManager ? gComponents.neighbourhoodManager() : ::GetNeighborhoodManager();
}

bool QHGetCurrentLotRecord(cIQHNeighborhoodManager* manager, bool& loaded, int16_t& lotId) {
    cIQHLot* lot = manager ? manager->GetCurrentLot() : nullptr;
    if (!lot)
        return false;
    const int32_t id = lot->GetId();
    loaded = id > 0;
    lotId = static_cast<int16_t>(loaded ? id : 0);
    return true;
}

namespace {

// The current neighbourhood, or null for none (the empty descriptor has id
// -1).
cIQHDescribedRecord* CurrentNeighborhood(cIQHNeighborhoodManager* manager) {
    cIQHDescribedRecord* descriptor = manager ? manager->GetCurrentNeighborhood() : nullptr;
    return descriptor && descriptor->GetValueA() != -1 ? descriptor : nullptr;
}

}  // namespace

bool QHGetCurrentNeighborhoodKindAndGroup(cIQHNeighborhoodManager* manager, uint32_t& kind, uint32_t& group) {
    cIQHDescribedRecord* descriptor = CurrentNeighborhood(manager);
    if (!descriptor)
        return false;
    cJBResourceKey key;
    descriptor->GetRecordKey(key);
    kind = descriptor->GetKind();
    group = key.group;
    return true;
}

bool QHGetCurrentNeighborhoodName(cIQHNeighborhoodManager* manager, cIJBString& out) {
    cIQHDescribedRecord* descriptor = CurrentNeighborhood(manager);
    if (!descriptor)
        return false;
    out.AssignString(descriptor->GetFurtherA());
    return true;
}

bool QHGetCurrentLotName(cIQHNeighborhoodManager* manager, cIJBString& out) {
    cIQHLot* lot = manager ? manager->GetCurrentLot() : nullptr;
    if (!lot || lot->GetId() <= 0)
        return false;
    out.SetCStr(lot->GetLotName());
    return true;
}

int32_t QHGetCurrentFamilyId(cIQHNeighborhoodManager* manager) {
    cIQHFamily* family = manager ? manager->GetCurrentLotFamily() : nullptr;
    return family ? family->GetFamilyId() : 0;
}

cIQHLotRegistry* QHGetLotRegistry() {
    return gComponents.lotRegistry ? gComponents.lotRegistry() : nullptr;
}

cIQHWantsAndFears* QHGetWantsAndFears() {
    return gComponents.wantsAndFears ? gComponents.wantsAndFears() : nullptr;
}

cIQHThumbnailCache* QHGetThumbnailCache() {
    return gComponents.thumbnailCache ? gComponents.thumbnailCache() : nullptr;
}

cIQHCatalog* QHGetCatalog() {
    return gComponents.catalog ? gComponents.catalog() : nullptr;
}

cIQHNeighborItemRegistry* QHGetNeighborItemRegistry() {
    return gComponents.neighborItems ? gComponents.neighborItems() : nullptr;
}

namespace {

// Filled and emptied on the main thread only.
cIJBUnknown* gEntries[static_cast<size_t>(eQHComponentEntry::kCount)] = {};

}  // namespace

cIJBUnknown* QHGetComponentEntry(eQHComponentEntry entry) {
    const auto index = static_cast<size_t>(entry);
    return index < std::size(gEntries) ? gEntries[index] : nullptr;
}

void QHSetComponentEntry(eQHComponentEntry entry, cIJBUnknown* component) {
    const auto index = static_cast<size_t>(entry);
    if (index >= std::size(gEntries))
        return;
    // The new reference first: setting the held component again keeps it.
    if (component)
        component->AddRef();
    cIJBUnknown* old = gEntries[index];
    gEntries[index] = component;
    if (old)
        old->Release();
}

void QHClearComponentEntries() {
    for (size_t i = 0; i < std::size(gEntries); ++i)
        QHSetComponentEntry(static_cast<eQHComponentEntry>(i), nullptr);
}

namespace {

// A counted entry as one of its interfaces, without a reference: the entry
// holds the component.
template <class I>
I* EntryAs(eQHComponentEntry entry, uint32_t iid) {
    cIJBUnknown* component = QHGetComponentEntry(entry);
    void* out = nullptr;
    if (!component || !component->QueryInterface(iid, &out) || !out)
        return nullptr;
    static_cast<I*>(out)->Release();
    return static_cast<I*>(out);
}

}  // namespace

// A getter installed by the program (or a test) wins over the component
// the start-up loader made.
cIQHRoomScores* QHGetRoomScores() {
    if (gComponents.roomScores)
        return gComponents.roomScores();
    return EntryAs<cIQHRoomScores>(eQHComponentEntry::kRoomScores, kJBIID_cIQHRoomScores);
}

cIQHRoomScoreWorld* QHGetRoomScoreWorld() {
    return gComponents.roomScoreWorld ? gComponents.roomScoreWorld() : nullptr;
}

cIQHItemRegistry* QHGetItemRegistry() {
    return gComponents.itemRegistry ? gComponents.itemRegistry() : nullptr;
}

cIQHAttractionTraits* QHGetAttractionTraits() {
    if (gComponents.attractionTraits)
        return gComponents.attractionTraits();
    return EntryAs<cIQHAttractionTraits>(eQHComponentEntry::kAttractionTraits, kJBIID_cIQHAttractionTraits);
}
