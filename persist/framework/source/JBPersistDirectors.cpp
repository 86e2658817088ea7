#include "persist/framework/h/JBPersistDirectors.h"

#include "framework/io/h/JBRefPack.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKCursor.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBDBSegmentPackedFolder.h"
#include "persist/framework/h/JBObjectGraph.h"
#include "persist/framework/h/JBPersistDirectoryWatcher.h"
#include "persist/framework/h/JBPersistService.h"
#include "persist/framework/h/JBRawDataResource.h"
#include "persist/framework/h/XKCursorResource.h"
#include "persist/framework/h/XKImageFileCodec.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/framework/h/XKStringResource.h"
#include "persist/framework/h/XKTokenStream.h"
#include "persist/framework/h/XKWinKeyAccelerator.h"

namespace {

// The registrations keep the library's order.
class cJBPersistCOMDirector final : public cJBCOMDirector {
public:
    cJBPersistCOMDirector() {
        RegisterClassFactory(kJBCLSID_cJBDBRecordFile, &JBCreateRecordFile);
        RegisterClassFactory(kJBCLSID_cJBDBSegmentPackedFolder, &JBCreateDBSegmentPackedFolder);
        RegisterClassFactory(kJBCLSID_cJBDBSegmentPackedFile, &JBCreateDBSegmentPackedFile);
        RegisterClassFactory(kJBCLSID_cJBDBSegmentDirectoryFiles, &JBCreateSegmentDirectoryFiles);
        RegisterClassFactory(kJBCLSID_cXKStringResourceFactory, &JBCreateStringResourceFactory);
        RegisterClassFactory(kJBCLSID_cJBPersistService, &JBCreatePersistService);
        RegisterClassFactory(kJBCLSID_cXKTokenResourceFactory, &JBCreateTokenResourceFactory);
        RegisterClassFactory(kJBCLSID_cXKWinKeyAcceleratorFactory, &JBCreateKeyAcceleratorFactory);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphCollector, &JBCreateObjectGraphCollector);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphReader, &JBCreateObjectGraphReader);
        RegisterClassFactory(kJBCLSID_cJBObjectGraphWriter, &JBCreateObjectGraphWriter);
        RegisterClassFactory(kJBCLSID_cXKRefPackCodec, &CreateRefPackCodec);
        RegisterClassFactory(kJBCLSID_cJBRawDataResourceFactory, &JBCreateRawDataResourceFactory);
        RegisterClassFactory(kJBCLSID_cJBPersistDirectoryWatcher, &JBCreateDirectoryWatcher);
        RegisterClassFactory(kJBCLSID_cJBRawDataResource, &JBCreateRawDataResource);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_Persist; }

    // Makes the persistence service and hands it to the framework; true also
    // when it could not be made.
    bool OnStart(cIJBCOM* com) override {
        if (!com)
            return true;
        cJBRefPtr<cIJBSystemService> service;
        if (!com->GetClassObject(kJBCLSID_cJBPersistService, kJBIID_cIJBSystemService, service.ReceiveInto()) ||
            !service)
            return true;
        cIJBFrameWork* framework = com->GetFrameWork();
        if (!framework)
            framework = ::GetFrameWork();
        if (framework) {
            framework->RegisterService(service.Get());
            framework->AddIdleService(service.Get());
        }
        return true;
    }
};

// The image, image-file and cursor resource classes beside the cursor.
class cJBPersistImageCOMDirector final : public cJBCOMDirector {
public:
    cJBPersistImageCOMDirector() {
        RegisterClassFactory(kJBCLSID_cXKImageResourceFactory, &JBCreateImageResourceFactory);
        RegisterClassFactory(kJBCLSID_cXKImageFileCodec, &JBCreateImageFileCodec);
        JBRegisterCursorClasses(*this);
        RegisterClassFactory(kJBCLSID_cXKCursorResourceFactory, &JBCreateCursorResourceFactory);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_PersistImage; }
};

}  // namespace

cJBCOMDirector* GetPersistDirectorB() {
    static cJBPersistCOMDirector director;
    return &director;
}

cJBCOMDirector* GetPersistDirectorA() {
    static cJBPersistImageCOMDirector director;
    return &director;
}
