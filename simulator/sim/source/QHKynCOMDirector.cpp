#include "simulator/sim/h/QHKynCOMDirector.h"

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/game/h/QHLotCatalog.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHFamilyHistory.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/behaviour/h/QHBehaviourRegistration.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHFamilyRecords.h"
#include "simulator/neighborhood/h/QHLotRegistry.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodRecords.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/neighborhood/h/QHNeighborRegistry.h"
#include "simulator/neighborhood/h/QHBusinessInfo.h"
#include "simulator/neighborhood/h/QHHouse.h"
#include "persist/game/h/QHLotIdTable.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHAttractionTraits.h"
#include "simulator/people/h/QHInteractionMenuBuilder.h"
#include "simulator/people/h/QHPerson.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/routes/h/QHWaypointList.h"
#include "simulator/sim/h/QHFamilyTree.h"
#include "simulator/sim/h/QHFamilyDirectory.h"
#include "simulator/sim/h/QHInventories.h"
#include "simulator/sim/h/QHLotDescriptions.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHPersonPropertyTable.h"
#include "simulator/sim/h/QHPersonRecords.h"
#include "simulator/sim/h/QHRoute.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHBusiness.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/sim/h/QHTickProfilers.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/wants/h/QHEventTexts.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantSimulator.h"

namespace {

// The framework of the component object, or the global one.
cIJBFrameWork* FrameWorkOf(cIJBCOM* com) {
    cIJBFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    return framework ? framework : ::GetFrameWork();
}

class cQHKynCOMDirector final : public cJBCOMDirector {
public:
    cQHKynCOMDirector() {
        // Only the set of registered classes is observable (the ids are
        // distinct), so each library registers its own rows; a class whose
        // code does not exist yet stays out until it does.
        QHRegisterBehaviourClasses(*this);
        QHRegisterLotCatalogClass(*this);
        QHRegisterObjectFolderClass(*this);
        // The definition's callback answers the requested interface itself.
        RegisterClassCallback(kQHCLSID_cQHObjectDefinition, &QHNewObjectDefinition);
        RegisterClassFactory(kQHCLSID_cQHObjectType, &QHCreateObjectType);
        RegisterClassFactory(kQHCLSID_cQHObjectModule, &QHCreateObjectModule);
        RegisterClassFactory(kQHCLSID_cQHContainmentSlot, &QHCreateContainmentSlot);
        RegisterClassFactory(kQHCLSID_cQHRoutingSlot, &QHCreateRoutingSlot);
        RegisterClassFactory(kQHCLSID_cQHSlotRecord, &QHCreateSlotRecord);
        RegisterClassFactory(kQHCLSID_cQHTargetingSlot, &QHCreateTargetingSlot);
        RegisterClassFactory(kQHCLSID_cQHSlotResource, &QHCreateSlotResource);
        RegisterClassFactory(kQHCLSID_cQHSlotLegacyRecord, &QHCreateSlotLegacyRecord);
        RegisterClassFactory(kQHCLSID_cQHTuningTable, &QHCreateTuningTable);
        RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
        RegisterClassFactory(kQHCLSID_cQHExchangeManifest, &QHCreateExchangeManifest);
        RegisterClassFactory(kQHCLSID_cQHExchangeIdMap, &QHCreateExchangeIdMap);
        RegisterClassFactory(kQHCLSID_cQHPersonPropertyTable, &QHCreatePersonPropertyTable);
        RegisterClassFactory(kQHCLSID_cQHPersonPropertyTableFactory, &QHCreatePersonPropertyTableFactory);
        RegisterClassFactory(kQHCLSID_cQHFamilyTree, &QHCreateFamilyTree);
        RegisterClassFactory(kQHCLSID_cQHFamilyTreeEntry, &QHCreateFamilyTreeEntry);
        RegisterClassFactory(kQHCLSID_cQHFamilyTreeFactory, &QHCreateFamilyTreeFactory);
        RegisterClassFactory(kQHCLSID_cQHPersonDescription, &QHCreatePersonDescription);
        RegisterClassFactory(kQHCLSID_cQHPackageObjectEntry, &QHCreatePackageObjectEntry);
        RegisterClassFactory(kQHCLSID_cQHPersonQuery, &QHCreatePersonQuery);
        // Objects and descriptions make their relationship stores by class id.
        RegisterClassFactory(kQHCLSID_cQHRelationshipStore, &QHCreateRelationshipStore);
        RegisterClassFactory(kQHCLSID_cQHRelationshipArray, &QHCreateRelationshipArray);
        RegisterClassFactory(kQHCLSID_cQHEventTextCache, &QHCreateEventTextCache);
        RegisterClassFactory(kQHCLSID_cQHWantInstance, &QHCreateWantInstanceObject);
        RegisterClassFactory(kQHCLSID_cQHWantSimulator, &QHCreateWantSimulator);
        RegisterClassFactory(kQHCLSID_cQHSimulator, &QHCreateSimulator);
        RegisterClassFactory(kQHCLSID_cQHBudget, &QHCreateBudget);
        RegisterClassFactory(kQHCLSID_cQHFundsHistoryEntry, &QHCreateFundsHistoryEntry);
        QHRegisterInventoryClasses(*this);
        RegisterClassFactory(kQHCLSID_cQHLotDescription, &QHCreateLotDescription);
        RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
        RegisterClassFactory(kQHCLSID_cQHNeighborhood, &QHCreateNeighborhood);
        RegisterClassFactory(kQHCLSID_cQHNeighborRegistry, &QHCreateNeighborRegistry);
        RegisterClassFactory(kQHCLSID_cQHBusinessInfo, &QHCreateBusinessInfo);
        RegisterClassFactory(kQHCLSID_cQHHouse, &QHCreateHouse);
        RegisterClassFactory(kQHCLSID_cQHLotIdTable, &QHCreateLotIdTable);
        RegisterClassFactory(kQHCLSID_cQHNeighborhoodDirectory, &QHCreateNeighborhoodDirectory);
        RegisterClassFactory(kQHCLSID_cQHLotRegistry, &QHCreateLotRegistry);
        RegisterClassFactory(kQHCLSID_cQHNewNeighborhoodRequest, &QHCreateNewNeighborhoodRequest);
        RegisterClassFactory(kQHCLSID_cQHFamilyDirectory, &QHCreateFamilyDirectory);
        RegisterClassFactory(kQHCLSID_cQHFamily, &QHCreateFamily);
        RegisterClassFactory(kQHCLSID_cQHFamilyHistory, &QHCreateFamilyHistory);
        RegisterClassFactory(kQHCLSID_cQHTickSectionProfiler, &QHCreateTickSectionProfiler);
        RegisterClassFactory(kQHCLSID_cQHTickSampleProfiler, &QHCreateTickSampleProfiler);
        RegisterClassFactory(kQHCLSID_cQHRoute, &QHCreateRoute);
        RegisterClassFactory(kQHCLSID_cQHInteraction, &QHCreateInteractionObject);
        RegisterClassFactory(kQHCLSID_cQHInteractionList, &QHCreateInteractionListObject);
        RegisterClassFactory(kQHCLSID_cQHInteractionMenuBuilder, &QHCreateInteractionMenuBuilderObject);
        RegisterClassFactory(kQHCLSID_cQHRoomScoreManager, &QHCreateRoomScoreManager);
        RegisterClassFactory(kQHCLSID_cQHAttractionTraits, &QHCreateAttractionTraits);
        // The planner's path lists; no planner director exists yet to own them.
        RegisterClassFactory(kJBCLSID_cQHWaypointList, &QHCreateWaypointList);
        RegisterClassFactory(kJBCLSID_cQHIdPairList, &QHCreateIdPairList);
        // No build/buy catalog director exists yet to add as a child.
    }
    uint32_t GetDirectorID() override { return kQHDirectorID_Kyn; }

    bool OnStart(cIJBCOM* com) override {
        // A new run loads the persons' shared curves from its own resources.
        QHReleasePersonCurves();
        cIJBFrameWork* framework = FrameWorkOf(com);
        cJBRefPtr<cIJBSystemService> system = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateSimulatorSystemService());
        if (system && framework)
            framework->RegisterService(system.Get());
        // The character-creation system is optional: the start succeeds
        // without it.
        cJBRefPtr<cIJBUnknown> bdk;
        cJBRefPtr<cIJBSystemService> service;
        if (com && com->GetClassObject(kQHCLSID_cQHBDKSystem, kJBIID_cIQHBDKSystem, bdk.ReceiveInto()) && bdk &&
            bdk->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()) && service && framework)
            framework->RegisterService(service.Get());
        return true;
    }
};

}  // namespace

cJBCOMDirector* GetKynCOMDirector() {
    static cQHKynCOMDirector director;
    return &director;
}
