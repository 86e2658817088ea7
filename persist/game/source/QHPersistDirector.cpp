// The director of the game's persistence library: the resource database's
// two directors as children, the game's persistence classes that exist, and
// at start the persistence system itself.

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBPersistDirectors.h"
#include "persist/game/h/QHFileClassesDirector.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHPersistSpecLoader.h"
#include "persist/game/h/QHResourceFile.h"
#include "persist/game/h/QHResourceTracker.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/game/source/QHPersistSystemClass.h"

namespace {

class cQHPersistCOMDirector final : public cJBCOMDirector {
public:
    cQHPersistCOMDirector() {
        AddDirector(GetPersistDirectorB());
        AddDirector(GetPersistDirectorA());
        AddDirector(GetFileClassesDirector());
        RegisterClassFactory(kQHCLSID_cQHStringTable, &QHCreateStringTable);
        RegisterClassFactory(kQHCLSID_cQHStringTableFactory, &QHCreateStringTableFactory);
        RegisterClassFactory(kQHCLSID_cQHTableStringFactory, &QHCreateTableStringFactory);
        RegisterClassFactory(kQHCLSID_cQHTableCommentFactory, &QHCreateTableCommentFactory);
        RegisterClassFactory(kQHCLSID_cQHStringTableView, &QHCreateStringTableView);
        RegisterClassFactory(kQHCLSID_cQHCatalogTexts, &QHCreateCatalogTexts);
        RegisterClassFactory(kQHCLSID_cQHMemoryRecord, &QHCreateMemoryRecord);
        RegisterClassFactory(kQHCLSID_cQHResourceFile, &QHCreateResourceFile);
        RegisterClassFactory(kQHCLSID_cQHResourceKeyList, &QHCreateResourceKeyList);
        RegisterClassFactory(kQHCLSID_cQHTypedResourceFactory, &QHCreateTypedResourceFactory);
        RegisterClassFactory(kQHCLSID_cQHPersistSpecLoader, &QHCreatePersistSpecLoader);
        RegisterClassFactory(kQHCLSID_cQHGroupRemapTable, &QHCreateGroupRemapTable);
        RegisterClassFactory(kQHCLSID_cQHResourceTracker, &QHCreateResourceTracker);
        RegisterClassCallback(kQHCLSID_cQHPersistDBSegmentDirectoryFiles, &QHCreatePersistDBSegmentDirectoryFiles);
        RegisterClassCallback(kQHCLSID_cQHPersistDBSegmentPackedFile, &QHCreatePersistDBSegmentPackedFile);
    }
    uint32_t GetDirectorID() override { return kQHDirectorID_Persistence; }

    // Creates the persistence system and hands it to the framework; true in
    // every case.
    bool OnStart(cIJBCOM* com) override {
        cJBRefPtr<cQHPersistSystem> system(new cQHPersistSystem);
        cIJBFrameWork* framework = com ? com->GetFrameWork() : nullptr;
        if (!framework)
            framework = ::GetFrameWork();
        if (framework) {
            framework->RegisterService(system.Get());
            framework->AddIdleService(system.Get());
        }
        system->OnCreated();
        return true;
    }
};

}  // namespace

cJBCOMDirector* GetPersistenceDirector() {
    static cQHPersistCOMDirector director;
    return &director;
}
