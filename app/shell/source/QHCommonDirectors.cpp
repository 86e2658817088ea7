// The common library's two directors: they register the classes shared by
// several game subsystems and, once the component object runs, hand the
// common system services to the framework. A class that is not linked in
// yet is simply not offered; the start-up skips services nobody can create.

#include <cstdint>

#include "app/cheats/h/QHCheatConsoleControls.h"
#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/shell/h/QHProgramDirectors.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/text/h/QHStringPool.h"
#include "persist/game/h/QHContentPackage.h"
#include "persist/game/h/QHContentRegistry.h"
#include "persist/game/h/QHSaveGameInfo.h"

namespace {

constexpr uint32_t kCommonCOMDirectorID = 0xC93EF224;
constexpr uint32_t kCommonCOMDirectorBID = 0xABE2FC1D;
constexpr uint32_t kParserCOMDirectorID = 0x69CFC8F9;

// The common services, in the order they are handed to the framework.
constexpr uint32_t kLightLayersServiceCLSID = 0x4AF76D96;
constexpr uint32_t kPatternCatalogCLSID = 0x4C8CC5B8;
constexpr uint32_t kContentRegistryCLSID = kQHCLSID_cQHContentRegistry;

// The character services: each is asked for by its own interface first.
struct sServiceClass {
    uint32_t classId;
    uint32_t iid;
};
constexpr sServiceClass kCharacterServices[] = {
    {0xEB7D6500, 0xCB7D64F8},  // skin texture and material building
    {0x2C4F295B, 0x2C4F2954},  // catalog collections
    {0x0BCF1B60, 0x0BCF1B58},  // character-creation property-set records
};

void RegisterWithFrameWork(cIJBSystemService* service) {
    if (cIJBFrameWork* fw = GetFrameWork())
        fw->RegisterService(service);
}

class cQHCommonCOMDirector final : public cJBCOMDirector {
public:
    cQHCommonCOMDirector() {
        JBRegisterCheatConsoleClass(*this);
        JBRegisterCheatSystemClass(*this);
        QHRegisterContentRegistryClass(*this);
        QHRegisterContentPackageClasses(*this);
        JBRegisterConfigurationManagerClass(*this);
        QHRegisterSaveGameInfoClass(*this);
        JBRegisterDataTablesClass(*this);
        JBRegisterStringPoolClass(*this);
    }
    uint32_t GetDirectorID() override { return kCommonCOMDirectorID; }
    bool OnStart(cIJBCOM* com) override {
        cJBCOMDirector::OnStart(com);
        if (!com)
            return true;
        for (uint32_t classId :
             {kLightLayersServiceCLSID, kJBCLSID_cQHCheatSystem, kPatternCatalogCLSID, kContentRegistryCLSID}) {
            cIJBSystemService* service = nullptr;
            if (com->GetClassObject(classId, kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)) &&
                service) {
                RegisterWithFrameWork(service);
                service->Release();
            }
        }
        return true;
    }
};

class cQHCommonCOMDirectorB final : public cJBCOMDirector {
public:
    uint32_t GetDirectorID() override { return kCommonCOMDirectorBID; }
    bool OnStart(cIJBCOM* com) override {
        cJBCOMDirector::OnStart(com);
        if (!com)
            return true;
        for (const sServiceClass& c : kCharacterServices) {
            cIJBUnknown* object = nullptr;
            if (!com->GetClassObject(c.classId, c.iid, reinterpret_cast<void**>(&object)) || !object)
                continue;
            cIJBSystemService* service = nullptr;
            if (object->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&service)) && service) {
                RegisterWithFrameWork(service);
                service->Release();
            }
            object->Release();
        }
        return true;
    }
};

// The command parser's director: it only offers classes, it starts nothing.
class cQHParserCOMDirector final : public cJBCOMDirector {
public:
    cQHParserCOMDirector() { JBRegisterCommandParserClass(*this); }
    uint32_t GetDirectorID() override { return kParserCOMDirectorID; }
};

}  // namespace

cJBCOMDirector* GetParserCOMDirector() {
    static cQHParserCOMDirector director;
    return &director;
}

cJBCOMDirector* GetCommonCOMDirector() {
    static cQHCommonCOMDirector director;
    return &director;
}

cJBCOMDirector* GetCommonCOMDirectorB() {
    static cQHCommonCOMDirectorB director;
    return &director;
}
