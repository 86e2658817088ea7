#include "app/shell/h/QHProgramDirectors.h"

#include "app/shell/h/QHStandIns.h"
#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBXMLWriter.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocale.h"
#include "persist/framework/h/JBPersistDirectors.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "persist/game/h/QHSoundNameLookup.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"

namespace {

// Director ids of the libraries.
constexpr uint32_t kGraphicsDirectorID = 0xBB50C92D;
constexpr uint32_t kGfxLibraryDirectorID = 0x3B63609C;
constexpr uint32_t kDraw2DDirectorID = 0x9D309433;
constexpr uint32_t kGameUIDirectorID = 0x6A3E0D01;
constexpr uint32_t kRoutingDirectorID = 0x6A3E0D03;
constexpr uint32_t kWebServicesDirectorID = 0x6A3E0D04;
constexpr uint32_t kVideoCaptureDirectorID = 0x6A3E0D06;

cIJBUnknown* NewPathlessFile() { return static_cast<cIJBFile*>(new cXKFile); }

bool NewWinMessageServer(uint32_t iid, void** out) {
    return JBCreateMessageService(kJBCLSID_cJBWinMessageServer, iid, out);
}

// The object material override service of the character rendering.
constexpr uint32_t kObjectMaterialOverrideClassID = 0x8C6965A7;

// Creates the class as a system service and hands it to the framework; a
// class nobody registered is passed over.
void RegisterClassAsService(cIJBCOM* com, uint32_t classId) {
    if (!com)
        return;
    cJBRefPtr<cIJBSystemService> service;
    if (!com->GetClassObject(classId, kJBIID_cIJBSystemService, service.ReceiveInto()) || !service)
        return;
    cIJBFrameWork* framework = com->GetFrameWork();
    if (!framework)
        framework = ::GetFrameWork();
    if (framework)
        framework->RegisterService(service.Get());
}

void StartIfPresent(cJBCOMDirector* director, cIJBCOM* com) {
    if (director)
        director->OnStart(com);
}

class cQHAppFWCOMDirector final : public cJBCOMDirector {
public:
    cQHAppFWCOMDirector() {
        InstallProgramDirectorTable();
        RegisterClassFactory(kJBCLSID_cJBLocaleService, &JBCreateLocaleService);
        RegisterClassCallback(kJBCLSID_cJBWinMessageServer, &NewWinMessageServer);
        RegisterClassFactory(kJBCLSID_cXKFile, &NewPathlessFile);
        RegisterClassFactory(kQHCLSID_cQHNeighborhoodManager, &QHNewGameStateController);
        // The manager creates its workers by class id.
        QHRegisterNeighborhoodWorkers(*this);
        // The resource configuration maps the property-set types to it.
        QHRegisterPropertySetFactoryClass(*this);
        // The sound name lookup belongs with the audio classes; until their
        // director exists the application registers it.
        QHRegisterSoundNameLookupClass(*this);

        // The order of the children is the order GetClassObject asks them.
        AddDirector(GetFrameWorkClassDirector());
        AddPersonSceneDirector(*this);
        AddDirector(GetCommonCOMDirector());
        AddDirector(GetScriptDirectorB());
        AddProgramDirectors(*this);
        AddDirector(GetCommonCOMDirectorB());
        AddDirector(GetVideoCaptureDirector());
        AddDirector(GetScriptDirector());
        // The XML writer belongs with the UI classes; until their director
        // exists the application registers it.
        AddDirector(GetXmlWriterDirector());
        // The command parser's director belongs to the scene module's
        // start-up; until that module exists the application adds it.
        AddDirector(GetParserCOMDirector());
    }
    uint32_t GetDirectorID() override { return kQHDirectorID_AppFW; }

    // The framework's class director and the script bridge's second director
    // are children but are not started here: the framework starts the first,
    // and the second only registers a class.
    bool OnStart(cIJBCOM* com) override {
        RegisterClassAsService(com, kJBCLSID_cJBLocaleService);
        RegisterClassAsService(com, kJBCLSID_cJBWinMessageServer);
        RegisterClassAsService(com, kJBCLSID_cJBMessageServer);
        StartProgramDirectors(com);
        StartIfPresent(GetCommonCOMDirector(), com);
        StartIfPresent(GetCommonCOMDirectorB(), com);
        StartIfPresent(GetScriptDirector(), com);
        RegisterClassAsService(com, kObjectMaterialOverrideClassID);
        StartIfPresent(GetVideoCaptureDirector(), com);

        cJBRefPtr<cIJBSystemService> ui = cJBRefPtr<cIJBSystemService>::Adopt(QHCreateUIServices());
        cIJBFrameWork* framework = com ? com->GetFrameWork() : nullptr;
        if (!framework)
            framework = ::GetFrameWork();
        if (framework)
            framework->RegisterService(ui.Get());
        return true;
    }
};

}  // namespace

#define QH_STATIC_DIRECTOR(getter, id)       \
    cJBCOMDirector* getter() {               \
        static cJBPlainDirector director(id); \
        return &director;                    \
    }

QH_STATIC_DIRECTOR(GetGraphicsDirector, kGraphicsDirectorID)
QH_STATIC_DIRECTOR(GetGfxLibraryDirector, kGfxLibraryDirectorID)
QH_STATIC_DIRECTOR(GetDraw2DDirector, kDraw2DDirectorID)
QH_STATIC_DIRECTOR(GetGameUIDirector, kGameUIDirectorID)
QH_STATIC_DIRECTOR(GetRoutingDirector, kRoutingDirectorID)
QH_STATIC_DIRECTOR(GetWebServicesDirector, kWebServicesDirectorID)
QH_STATIC_DIRECTOR(GetVideoCaptureDirector, kVideoCaptureDirectorID)

#undef QH_STATIC_DIRECTOR

const sJBProgramDirectorTable& GetProgramDirectorGetters() {
    static const sJBProgramDirectorTable table = [] {
        sJBProgramDirectorTable t;
        t.getGraphicsDirector = &GetGraphicsDirector;
        t.getGfxLibraryDirector = &GetGfxLibraryDirector;
        t.getDraw2DDirector = &GetDraw2DDirector;
        t.getGameUIDirector = &GetGameUIDirector;
        t.getPersistenceDirector = &GetPersistenceDirector;
        t.getKynCOMDirector = &GetKynCOMDirector;
        t.getRoutingDirector = &GetRoutingDirector;
        t.getWebServicesDirector = &GetWebServicesDirector;
        t.getAudioCOMDirector = &GetAudioCOMDirector;
        t.getScriptDirector = &GetScriptDirector;
        t.getScriptDirectorB = &GetScriptDirectorB;
        t.getVideoCaptureDirector = &GetVideoCaptureDirector;
        return t;
    }();
    return table;
}

void InstallProgramDirectorTable() { SetProgramDirectorTable(&GetProgramDirectorGetters()); }

cJBCOMDirector* GetAppFWCOMDirector() {
    static cQHAppFWCOMDirector director;
    return &director;
}
