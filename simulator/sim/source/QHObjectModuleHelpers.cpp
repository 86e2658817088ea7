#include "simulator/sim/h/QHObjectModuleHelpers.h"

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHNeighborItems.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr uint32_t kGlobalConstantsGroup = 0x7FD46CD0;
constexpr int32_t kBusinessField = 42;
constexpr int16_t kBusinessPercentages = 351;
constexpr uint32_t kSpecialContentBit = 8;
constexpr int32_t kFamilyWord = 61;

}  // namespace

bool QHReadGlobalConstants(uint32_t instance, uint32_t iid, void** out) {
    cIQHSimulatorSystem* system = GetKynSystem();
    return system && out && system->GetResourceObject({kQHTypeBCON, kGlobalConstantsGroup, instance, 0}, iid, out);
}

cIQHObjectInstance* QHFindBusinessObject() {
    cIQHObjectManager* module = QHGetObjectManager();
    std::vector<cIQHObjectInstance*>* objects = module ? module->GetObjectTable() : nullptr;
    if (!objects)
        return nullptr;
    for (cIQHObjectInstance* object : *objects) {
        cIQHObjectDefinition* definition = object ? object->GetDefinitionData() : nullptr;
        if (definition && definition->GetFieldValue(kBusinessField) == 1)
            return object;
    }
    return nullptr;
}

bool QHReadBusinessPercentages(std::vector<float>& out) {
    out.clear();
    cIQHObjectInstance* business = QHFindBusinessObject();
    cIQHObjectType* type = business ? business->GetObjectDefinition() : nullptr;
    cIQHTreeFinder* finder = type ? type->GetTreeProvider() : nullptr;
    cJBRefPtr<cIQHBehaviorConstants> table;
    if (!finder || !finder->GetConstants(kBusinessPercentages, kJBIID_cIQHBehaviorConstants,
                                         table.ReceiveInto()) ||
        !table)
        return false;
    for (uint32_t i = 0, n = table->GetCount(); i < n; ++i)
        out.push_back(static_cast<float>(table->GetValue(static_cast<int32_t>(i))) * 0.01f);
    return true;
}

cIQHPersonDescription* QHGetNeighbor(int16_t neighbourId) {
    cIQHNeighbourRegistry* neighbours = QHGetNeighbourRegistry();
    return neighbours ? neighbours->GetNeighbor(neighbourId, 1) : nullptr;
}

cIJBUnknown* QHFindLotPersonOfNeighbor(cIQHPersonDescription* neighbour) {
    cIQHObjectManager* module = QHGetObjectManager();
    return neighbour && module ? module->FindPersonByDefinitionGuid(neighbour->GetRecordId()) : nullptr;
}

cIQHFamily* QHGetNeighborLinkedRecord(int16_t neighbourId) {
    cIQHPersonDescription* neighbour = QHGetNeighbor(neighbourId);
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    cIQHFamilyDirectory* families = manager ? manager->GetFamilyDirectory() : nullptr;
    return neighbour && families ? families->FindFamily(neighbour->GetData(kFamilyWord)) : nullptr;
}

void QHCollectNeighborItems(int16_t neighbourId, std::vector<sQHNeighborItemEntry>& out, bool onlyActive) {
    cIQHNeighborItemRegistry* registry = QHGetNeighborItemRegistry();
    cIQHNeighborItemRecord* record = registry ? registry->GetRecord(neighbourId) : nullptr;
    if (!record)
        return;
    const bool kindDiffers = record->GetProperty(kQHNeighborItemKindProperty) != 0;
    cIQHNeighborItem* end = record->GetEnd();
    for (uint32_t key : kQHNeighborItemKeys) {
        cIQHNeighborItem* item = record->GetItem(key);
        if (!item || item == end || !item->IsValid() || (onlyActive && !item->IsActive()))
            continue;
        out.push_back({item, kindDiffers});
    }
}

void QHCollectObjectNeighborItems(cIQHObjectInstance* object, std::vector<sQHNeighborItemEntry>& out,
                                  bool onlyActive) {
    cJBRefPtr<cIQHPersonData> person;
    if (object && object->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto()) &&
        person)
        QHCollectNeighborItems(person->GetNeighbourId(), out, onlyActive);
}

bool QHIsSpecialObjectDefinition(cIQHObjectInstance* object) {
    cIQHObjectDefinition* definition = object ? object->GetDefinitionData() : nullptr;
    return definition && static_cast<uint32_t>(definition->GetFieldValue(kQHFieldTemplateGuid)) == kQHSpecialObjectMark;
}

bool QHIsSpecialObjectEnabled(cIQHObjectInstance* object) {
    return QHIsSpecialObjectDefinition(object) && (GetInstalledContentMask() & kSpecialContentBit) != 0;
}

bool QHIsFlaggedSpecialObject(cIJBUnknown* object) {
    cJBRefPtr<cIQHObjectInstance> instance;
    return object &&
           object->QueryInterface(kJBIID_cIQHObjectInstance, instance.ReceiveInto()) &&
           QHIsSpecialObjectDefinition(instance.Get());
}

cIQHObjectEffects* QHGetAttachedExtension(cIQHObjectInstance* object) {
    cJBRefPtr<cIQHSceneObject> scene;
    cIQHObjectEffects* effects = nullptr;
    if (!object ||
        !object->QueryComponent(kQHCLSID_cQHSceneObject, kJBIID_cIQHSceneObject,
                                scene.ReceiveInto()) ||
        !scene || !scene->GetSceneExtension(kJBIID_cIQHObjectEffects, reinterpret_cast<void**>(&effects), 0))
        return nullptr;
    return effects;
}
