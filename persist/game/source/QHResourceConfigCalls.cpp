#include "persist/game/h/QHResourceConfigCalls.h"

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegment.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"

bool QHRegisterConfiguredFactory(uint32_t factoryClassId, uint32_t resourceType) {
    cIJBPersistResourceManager* manager = GetResourceManager();
    return manager && manager->RegisterFactory(factoryClassId, resourceType, nullptr);
}

bool QHOpenConfiguredSegment(uint32_t classId, uint32_t key, const char* path) {
    cIJBPersistResourceManager* manager = GetResourceManager();
    cIJBCOM* com = GetCOM();
    cJBRefPtr<cIJBPersistDBSegment> segment;
    if (!manager || !com || !path ||
        !com->GetClassObject(classId, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) || !segment)
        return false;
    segment->Init();
    segment->SetSegmentID(key);
    cJBRefPtr<cIJBPersistDBSegmentDirectoryFiles> folder;
    if (segment->QueryInterface(kJBIID_cIJBPersistDBSegmentDirectoryFiles, folder.ReceiveInto()) && folder)
        folder->SetHexNames(true, true);
    segment->SetPath(cXKString(path));
    segment->SetCacheSegment(manager->GetCacheSegment());
    const bool opened = segment->Open(true, false);
    if (folder && (!opened || segment->GetRecordCount(nullptr) == 0)) {
        // Configurations name folders for every data set; one that is
        // missing or empty here is nothing to pass over.
        segment->Shutdown();
        return true;
    }
    if (!opened || !manager->AddSegment(segment.Get())) {
        segment->Shutdown();
        return false;
    }
    return true;
}
