// The module as a message receiver: its own messages, the trees objects
// subscribed to other message ids, trees run by name across objects, and
// the dialog queue.
#include <algorithm>
#include <string>

#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/objects/h/QHRoomGraph.h"
#include "simulator/objects/source/QHObjectModuleClass.h"

namespace {

constexpr int16_t kRunKindObject = 1;

const char* const kLotEventTrees[] = {"import lot", "evict lot", "msg:show special"};

}  // namespace

bool cQHObjectModule::SubscribeObject(cIQHObjectInstance* object, uint32_t messageId, const cIJBString& treeName) {
    if (!object)
        return false;
    const int16_t id = object->GetObjectId();
    Subscribe(messageId);
    mSubscriptionsByMessage[messageId][id] = std::string(treeName.Data(), treeName.Length());
    mSubscriptionsByObject[id].insert(messageId);
    return true;
}

bool cQHObjectModule::UnsubscribeObject(cIQHObjectInstance* object, uint32_t messageId) {
    if (!object)
        return false;
    const int16_t id = object->GetObjectId();
    auto own = mSubscriptionsByObject.find(id);
    if (own == mSubscriptionsByObject.end() || !own->second.erase(messageId))
        return false;
    if (own->second.empty())
        mSubscriptionsByObject.erase(own);
    auto byMessage = mSubscriptionsByMessage.find(messageId);
    if (byMessage != mSubscriptionsByMessage.end()) {
        byMessage->second.erase(id);
        if (byMessage->second.empty())
            mSubscriptionsByMessage.erase(byMessage);
    }
    return true;
}

void cQHObjectModule::DropSubscriptions(int16_t id) {
    for (auto it = mSubscriptionsByMessage.begin(); it != mSubscriptionsByMessage.end();) {
        it->second.erase(id);
        it = it->second.empty() ? mSubscriptionsByMessage.erase(it) : std::next(it);
    }
    mSubscriptionsByObject.erase(id);
}

bool cQHObjectModule::RunNamedTreeOnObject(cIQHObjectInstance* object, const cIJBString& name, int16_t p1,
                                           int16_t p2, int16_t p3, int16_t p4) {
    if (!object || name.Length() == 0)
        return false;
    cIQHTreeFinder* source = object->GetTreeSource();
    const int16_t tree = source ? source->FindTreeByName(name, false, false) : 0;
    cQHTreeStack* stack = object->GetTreeStack();
    if (tree == 0 || !stack)
        return false;
    const int16_t id = object->GetObjectId();
    const int16_t parameters[4] = {p1, p2, p3, p4};
    cJBRefPtr<cIQHObjectInstance> hold(object);
    return stack->RunTreeImmediately(source, id, tree, id, kRunKindObject, parameters, 4, 0, 0);
}

void cQHObjectModule::RunNamedTreeOnAll(const cIJBString& name, int16_t p1, int16_t p2, int16_t p3, int16_t p4) {
    // Trees may create or delete objects: walk the ids the run list had.
    std::vector<int16_t> ids;
    for (cIQHObjectInstance* object : mRunList)
        ids.push_back(object->GetObjectId());
    for (int16_t id : ids)
        if (cIQHObjectInstance* object = GetObjectById(id))
            RunNamedTreeOnObject(object, name, p1, p2, p3, p4);
}

void cQHObjectModule::RaiseLotEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) {
    if (kind < 0 || kind > 2)
        return;
    RunNamedTreeOnAll(cXKString(kLotEventTrees[kind]), p1, p2, p3, p4);
}

// Inventories belong to the persons, which are not built yet: there is no
// inventory to walk.
void cQHObjectModule::RunNamedTreeOnInventories(const cIJBString&, int16_t, int16_t, int16_t, int16_t) {}

void cQHObjectModule::RaiseInventoryEvent(int32_t kind, int16_t p1, int16_t p2, int16_t p3, int16_t p4) {
    if (kind < 0 || kind > 2)
        return;
    RunNamedTreeOnInventories(cXKString(kLotEventTrees[kind]), p1, p2, p3, p4);
}

void cQHObjectModule::RunSubscriptions(cIJBMessage* message) {
    auto found = mSubscriptionsByMessage.find(message->GetType());
    if (found == mSubscriptionsByMessage.end())
        return;
    auto word = [](bool has, JBWord value) { return has ? static_cast<int16_t>(value) : static_cast<int16_t>(0); };
    const int16_t p1 = word(message->HasData1(), message->HasData1() ? message->GetData1() : 0);
    const int16_t p2 = word(message->HasData2(), message->HasData2() ? message->GetData2() : 0);
    const int16_t p3 = word(message->HasData3(), message->HasData3() ? message->GetData3() : 0);
    const int16_t p4 = word(message->HasData4(), message->HasData4() ? message->GetData4() : 0);
    // A tree may subscribe or unsubscribe while it runs: run a copy.
    const std::map<int16_t, std::string> entries = found->second;
    for (const auto& [id, tree] : entries)
        if (cIQHObjectInstance* object = GetObjectById(id))
            RunNamedTreeOnObject(object, cXKString(tree.c_str()), p1, p2, p3, p4);
}

// A changed definition re-indexes its objects; a changed object may also
// have persons drop what they planned with it.
void cQHObjectModule::DefinitionChanged(cIJBMessage* message) {
    cIJBUnknown* payload = message->GetInterface();
    if (!payload)
        return;
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectInstance> object;
    if (payload->QueryInterface(kJBIID_cIQHObjectType, type.ReceiveInto()) && type) {
        const std::vector<cIQHObjectInstance*> objects = *GetObjectsOfDefinition(type.Get());
        for (cIQHObjectInstance* each : objects)
            IndexEntryPoints(each, true);
    } else if (payload->QueryInterface(kJBIID_cIQHObjectInstance, object.ReceiveInto()) && object &&
               GetObjectById(object->GetObjectId()) == object.Get()) {
        IndexEntryPoints(object.Get(), true);
        if (message->HasData1() && message->GetData1() != 0)
            ForgetObjectInPersons(object.Get());
    }
}

bool cQHObjectModule::DoMessage(cIJBMessage* given) {
    cJBRefPtr<cIJBMessage> message;
    if (!given || !given->QueryInterface(kJBIID_cIJBMessage, message.ReceiveInto()) || !message)
        return false;
    switch (message->GetType()) {
    case kQHMsgRoomsChanged:
        mRoomGraph->Build();
        RunEntryPointOnAll(33);
        Send(kQHMsgEntryPointsRun, 1);
        return true;
    case kQHMsgRoomsRestored:
        RunEntryPointOnAll(34);
        Send(kQHMsgEntryPointsRun, 0);
        return true;
    case kQHMsgSelectionCheck:
        if (!GetSelectedPerson())
            SelectNextPerson();
        return true;
    case kQHMsgDefinitionChanged:
        DefinitionChanged(message.Get());
        return true;
    case kQHMsgOffLotCheck:
        RemoveOffLotObjects();
        return true;
    case kQHMsgDefinitionsRefreshed:
        mGlobalRoutingSlots.clear();
        return true;
    case kQHMsgWallChangedA:
    case kQHMsgWallChangedB:
    case kQHMsgLevelChanged:
        // Their payloads come from the world model, which is not built:
        // without its interfaces there is nothing to refresh.
        return true;
    default:
        RunSubscriptions(message.Get());
        return false;
    }
}

