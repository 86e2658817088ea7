#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"

#include <string>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatMessageBox.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHLotRegistry.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/source/QHWorkerSupport.h"

namespace qhworkers {

namespace {

// The application object's property holder.
constexpr uint32_t kAppPropertiesService = 0x0AC1887E;

cJBRefPtr<cXKPropertyHolderBase> Properties() {
    cJBRefPtr<cXKPropertyHolderBase> holder;
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->FindService(kAppPropertiesService, kJBIID_cXKPropertyHolderBase,
                               reinterpret_cast<void**>(holder.ReceiveInto()));
    return holder;
}

}  // namespace

// The entries the application service has no member for live in the
// component table's counted entries.
bool TableEntry(eEntry entry, eQHComponentEntry& out) {
    using E = eQHComponentEntry;
    switch (entry) {
    case eEntry::HouseTable: out = E::kHouseTable; return true;
    case eEntry::CurrentNeighborhood: out = E::kCurrentNeighborhood; return true;
    case eEntry::LotRegistry: out = E::kLotRegistry; return true;
    case eEntry::NeighborhoodDirectory: out = E::kNeighborhoodDirectory; return true;
    case eEntry::LotCatalog: out = E::kLotCatalog; return true;
    case eEntry::NeighbourRegistry: out = E::kNeighbourRegistry; return true;
    case eEntry::NeighborhoodTerrain: out = E::kNeighborhoodTerrain; return true;
    case eEntry::TerrainPaintGrids: out = E::kTerrainPaintGrids; return true;
    case eEntry::InteractionAttributes: out = E::kInteractionAttributes; return true;
    case eEntry::OwnerRecord: out = E::kGlobalOwnerRecord; return true;
    case eEntry::NeighborhoodCamera: out = E::kNeighborhoodCameraOptions; return true;
    case eEntry::EventTexts: out = E::kEventTexts; return true;
    case eEntry::PersonProperties: out = E::kResource2C310F46; return true;
    case eEntry::RoomScores: out = E::kRoomScores; return true;
    case eEntry::AttractionTraits: out = E::kAttractionTraits; return true;
    default: return false;
    }
}

cIJBUnknown* GetEntry(eEntry entry) {
    eQHComponentEntry table;
    if (TableEntry(entry, table))
        return QHGetComponentEntry(table);
    cIQHAppService* app = GetAppService();
    // The family registry is the table's entry and the service's family
    // table at once; the manager reads the entry first.
    if (entry == eEntry::FamilyRegistry)
        if (cIJBUnknown* families = QHGetComponentEntry(eQHComponentEntry::kFamilyRegistry); families || !app)
            return families;
    if (!app)
        return nullptr;
    switch (entry) {
    case eEntry::SimulatorObject: return app->GetSimulator();
    case eEntry::FamilyRegistry: return app->GetFamilyTable();
    case eEntry::ObjectDefinitions: return app->GetObjectFolder();
    case eEntry::ObjectManager: return app->GetObjectManager();
    case eEntry::WantSimulator: return app->GetWantSimulator();
    case eEntry::RoutingWorld: return app->GetRoutingWorld();
    default: return nullptr;
    }
}

void SetEntry(eEntry entry, cIJBUnknown* component) {
    eQHComponentEntry table;
    if (TableEntry(entry, table)) {
        QHSetComponentEntry(table, component);
        if (entry != eEntry::NeighborhoodDirectory)
            return;
    }
    if (entry == eEntry::NeighborhoodDirectory) {
        // The lot registries open their groups through the directory.
        QHSetLotRegistryDirectory(As<cIQHNeighborhoodDirectory>(component, kJBIID_cIQHNeighborhoodDirectory));
        return;
    }
    if (entry == eEntry::FamilyRegistry)
        QHSetComponentEntry(eQHComponentEntry::kFamilyRegistry, component);
    cIQHAppService* app = GetAppService();
    if (!app)
        return;
    switch (entry) {
    case eEntry::SimulatorObject: app->SetSimulator(component); break;
    case eEntry::FamilyRegistry: app->SetFamilyTable(component); break;
    case eEntry::ObjectDefinitions: app->SetObjectFolder(component); break;
    case eEntry::ObjectManager: app->SetObjectManager(component); break;
    case eEntry::WantSimulator: app->SetWantSimulator(component); break;
    case eEntry::RoutingWorld: app->SetRoutingWorld(component); break;
    default: break;
    }
}

cIJBUnknown* Create(uint32_t classId, uint32_t iid) {
    cIJBCOM* com = GetCOM();
    void* out = nullptr;
    if (!com || !com->GetClassObject(classId, iid, &out))
        return nullptr;
    return static_cast<cIJBUnknown*>(out);
}

void Send(uint32_t type, JBWord data1, const char* text) {
    cIJBMessage* message = JBNewMessage(type);
    if (!message)
        return;
    message->SetData1(data1);
    if (text) {
        cJBRefPtr<cXKString> string(new cXKString);
        string->SetCStr(text);
        message->SetString(string.Get());
    }
    if (cIJBMessageServer* server = GetMessageServer())
        server->Send(message);
    message->Release();
}

void Post(uint32_t type) {
    cIJBMessage* message = JBNewMessage(type);
    if (!message)
        return;
    if (cIJBMessageServer* server = GetMessageServer())
        server->Post(message, false);
    message->Release();
}

bool GetBoolProperty(const char* name, bool& out) {
    cJBRefPtr<cXKPropertyHolderBase> holder = Properties();
    Any* value = holder ? holder->GetProperty(name) : nullptr;
    if (!value || value->GetTypeId() != AnyBoolean::kTypeId)
        return false;
    out = static_cast<AnyBoolean*>(value)->Get();
    return true;
}

bool GetStringProperty(const char* name, std::string& out) {
    cJBRefPtr<cXKPropertyHolderBase> holder = Properties();
    Any* value = holder ? holder->GetProperty(name) : nullptr;
    if (!value || value->GetTypeId() != AnyString::kTypeId)
        return false;
    AnyString text;
    text.Assign(*value);
    out = text.CStr();
    return true;
}

void SetStringProperty(const char* name, const char* value) {
    if (cJBRefPtr<cXKPropertyHolderBase> holder = Properties())
        holder->SetProperty(name, AnyString(value));
}

bool ManagerIgnoresWindowClose() {
    cIQHAppService* app = GetAppService();
    auto* manager = app ? app->GetNeighborhoodManager() : nullptr;
    return manager && manager->GetIgnoreWindowClose();
}

bool ManagerOnCharacterCreationLot() {
    cIQHAppService* app = GetAppService();
    auto* manager = app ? app->GetNeighborhoodManager() : nullptr;
    return manager && manager->IsCharacterCreationLot();
}

bool ManagerOnLotOfKindOne() {
    cIQHAppService* app = GetAppService();
    auto* manager = app ? app->GetNeighborhoodManager() : nullptr;
    return manager && manager->IsCurrentLotKindOne();
}

void SetManagerCurrentNeighborhood(cIQHDescribedRecord* descriptor) {
    if (cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager())
        manager->SetCurrentNeighborhood(descriptor);
}

cIQHDescribedRecord* GetManagerCurrentNeighborhood() { return nullptr; }

}  // namespace qhworkers

using namespace qhworkers;

bool QHStartWorker(cIJBMessageTarget* worker) {
    return worker && static_cast<cIQHSteppedWorker*>(worker)->Subscribe();
}

bool QHStopWorker(cIJBMessageTarget* worker) {
    return worker && static_cast<cIQHSteppedWorker*>(worker)->Unsubscribe();
}

void QHRegisterNeighborhoodWorkers(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHStartupLoader, &QHCreateStartupLoader);
    director.RegisterClassFactory(kQHCLSID_cQHNeighborhoodPackageLoader, &QHCreateNeighborhoodPackageLoader);
    director.RegisterClassFactory(kQHCLSID_cQHViewTransitionWorker, &QHCreateViewTransitionWorker);
}

void QHDeliverWorkerMessage(cIJBMessage* message, bool isAnswer) {
    cIJBMessageServer* server = GetMessageServer();
    if (!message || !server)
        return;
    if (!ManagerIgnoresWindowClose()) {
        server->Post(message, false);
        return;
    }
    cIJBMessage* relay = JBNewMessage(kQHMsgLoadingScreenRelay);
    if (!relay)
        return;
    relay->SetData1(isAnswer ? 1 : 0);
    relay->SetInterface(message);
    server->Send(relay);
    relay->Release();
}

cIJBMessage* QHTakeReply(cIJBMessage* request) {
    // Only a word the request owns is read as a pointer: a plain number in
    // data4 (from outside or a stale sender) never is.
    return JBTakeData4Message(request);
}

void QHChooseStartingNeighborhood(const char* requested, cIJBString& chosen, uint32_t* flags) {
    chosen.SetCStr(requested ? requested : "");
    std::string text;
    if (chosen.Length() == 0 && GetStringProperty("lastLoadedNeighborhood", text))
        chosen.SetCStr(text.c_str());
    if (chosen.Length() == 0 && GetStringProperty("startingNeighborhood", text))
        chosen.SetCStr(text.c_str());
    if (flags)
        *flags = chosen.Length() == 0 ? (*flags | kQHRequestNameFallback) : (*flags & ~kQHRequestNameFallback);
}

void QHShowLoadError(const char* text) {
    plat::MessageBox(0, text && text[0] ? text : kQHLoadErrorText, nullptr, plat::kMbOk | plat::kMbIconError);
}
