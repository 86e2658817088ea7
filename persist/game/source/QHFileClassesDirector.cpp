#include "persist/game/h/QHFileClassesDirector.h"

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// The three classes belong to the image library, which does not exist yet:
// until it does, each creator makes a small object with the classes'
// initial values that answers the base interface only.
class cQHFileClassStandIn final : public cJBUnknownImpl {
public:
    void* first = nullptr;
    void* second = nullptr;
    uint8_t flag = 0;
    uint32_t words[2] = {0, 0};
};

cIJBUnknown* CreateFileClass() { return new cQHFileClassStandIn; }

class cQHFileClassesCOMDirector final : public cJBCOMDirector {
public:
    cQHFileClassesCOMDirector() {
        RegisterClassFactory(kQHCLSID_cQHJpegReader, &CreateFileClass);
        RegisterClassFactory(kQHCLSID_cQHFileClassA, &CreateFileClass);
        RegisterClassFactory(kQHCLSID_cQHFileClassB, &CreateFileClass);
    }
    uint32_t GetDirectorID() override { return kQHDirectorID_FileClasses; }
};

}  // namespace

cJBCOMDirector* GetFileClassesDirector() {
    static cQHFileClassesCOMDirector director;
    return &director;
}
