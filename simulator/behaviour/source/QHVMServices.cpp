#include "simulator/behaviour/h/QHVMServices.h"

#include "persist/game/h/QHObjectFolder.h"
#include "simulator/people/h/QHRoomScores.h"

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

uint32_t QHGetGameState() {
    return gComponents.gameState ? gComponents.gameState() : 0;
}

bool QHGetModeFlag() {
    return gComponents.modeFlag && gComponents.modeFlag();
}

int32_t QHGetCurrentLotId() {
    return gComponents.currentLotId ? gComponents.currentLotId() : 0;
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

cIQHNeighbourhoodManager* QHGetNeighbourhoodManager() {
    return gComponents.neighbourhoodManager ? gComponents.neighbourhoodManager() : nullptr;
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

cIQHRoomScores* QHGetRoomScores() {
    return gComponents.roomScores ? gComponents.roomScores() : nullptr;
}

cIQHRoomScoreWorld* QHGetRoomScoreWorld() {
    return gComponents.roomScoreWorld ? gComponents.roomScoreWorld() : nullptr;
}

cIQHItemRegistry* QHGetItemRegistry() {
    return gComponents.itemRegistry ? gComponents.itemRegistry() : nullptr;
}

cIQHAttractionTraits* QHGetAttractionTraits() {
    return gComponents.attractionTraits ? gComponents.attractionTraits() : nullptr;
}
