#include "app/shell/h/QHProgramDirectors.h"

#include "framework/io/h/XKFile.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBXMLWriter.h"

namespace {

// Director ids of the libraries.
constexpr uint32_t kGraphicsDirectorID = 0xBB50C92D;
constexpr uint32_t kGfxLibraryDirectorID = 0x3B63609C;
constexpr uint32_t kDraw2DDirectorID = 0x9D309433;
constexpr uint32_t kGameUIDirectorID = 0x6A3E0D01;
constexpr uint32_t kPersistenceDirectorID = 0xC3CAEC3B;
constexpr uint32_t kKynCOMDirectorID = 0x6A3E0D02;
constexpr uint32_t kRoutingDirectorID = 0x6A3E0D03;
constexpr uint32_t kWebServicesDirectorID = 0x6A3E0D04;
constexpr uint32_t kAudioCOMDirectorID = 0x6A3E0D05;
constexpr uint32_t kScriptDirectorID = 0xAB27E940;
constexpr uint32_t kScriptDirectorBID = 0xCDE2EEFC;
constexpr uint32_t kVideoCaptureDirectorID = 0x6A3E0D06;

cIJBUnknown* NewPathlessFile() { return static_cast<cIJBFile*>(new cXKFile); }

bool NewWinMessageServer(uint32_t iid, void** out) {
    return JBCreateMessageService(kJBCLSID_cJBWinMessageServer, iid, out);
}

class cQHAppFWCOMDirector final : public cJBCOMDirector {
public:
    cQHAppFWCOMDirector() {
        InstallProgramDirectorTable();
        AddDirector(GetFrameWorkClassDirector());
        AddPersonSceneDirector(*this);
        AddDirector(GetCommonCOMDirector());
        AddDirector(GetScriptDirector());
        AddProgramDirectors(*this);
        AddDirector(GetCommonCOMDirectorB());
        AddDirector(GetVideoCaptureDirector());
        AddDirector(GetScriptDirectorB());
        // The XML writer belongs with the UI classes; until their director
        // exists the application registers it.
        AddDirector(GetXmlWriterDirector());
        RegisterClassCallback(kJBCLSID_cJBWinMessageServer, &NewWinMessageServer);
        RegisterClassFactory(kJBCLSID_cXKFile, &NewPathlessFile);
    }
    uint32_t GetDirectorID() override { return kQHDirectorID_AppFW; }
    bool OnStart(cIJBCOM* com) override {
        StartProgramDirectors(com);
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
QH_STATIC_DIRECTOR(GetPersistenceDirector, kPersistenceDirectorID)
QH_STATIC_DIRECTOR(GetKynCOMDirector, kKynCOMDirectorID)
QH_STATIC_DIRECTOR(GetRoutingDirector, kRoutingDirectorID)
QH_STATIC_DIRECTOR(GetWebServicesDirector, kWebServicesDirectorID)
QH_STATIC_DIRECTOR(GetAudioCOMDirector, kAudioCOMDirectorID)
QH_STATIC_DIRECTOR(GetScriptDirector, kScriptDirectorID)
QH_STATIC_DIRECTOR(GetScriptDirectorB, kScriptDirectorBID)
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
