// Exchanged packages carry a property list and the registry files are
// packages too; property-set resources arrive inside saved games. Any bytes,
// as a package's property list, as both records of a registry file and as a
// property-set record read through the factory, are read within their
// record or refused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHContentRegistry.h"
#include "persist/game/h/QHPropertySetResource.h"
#include "platform/h/PlatFile.h"

namespace {

using k2gfuzz::Check;

cJBRefPtr<cJBDBSegmentPackedFile> Package(const std::string& path) {
    plat::DeleteFile(path);
    cJBRefPtr<cJBDBSegmentPackedFile> p(new cJBDBSegmentPackedFile);
    p->Init();
    p->SetPath(cXKString(path.c_str()));
    Check(p->Open(true, true));
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = k2gfuzz::RunFolder("contentprops");
    const std::string path = root + "/records.package";
    const uint32_t n = static_cast<uint32_t>(size);
    const uint32_t types[] = {kQHTypeNamedPropertySetXml, kQHTypeNamedPropertySetBinary, kQHTypeKeyedPropertySetXml,
                              kQHTypeKeyedPropertySetBinary};
    {
        cJBRefPtr<cJBDBSegmentPackedFile> package = Package(path);
        Check(package->WriteRecord({kQHContentRecordType, kQHContentPropertiesGroup, 1, 0}, data, n));
        Check(package->WriteRecord({kQHContentRecordType, kQHContentHeaderGroup, 1, 0}, data, n));
        Check(package->WriteRecord({kQHContentRecordType, kQHContentIdsGroup, 1, 0}, data, n));
        for (uint32_t type : types)
            Check(package->WriteRecord({type, 1, 1, 0}, data, n));
        Check(package->Flush());

        cJBRefPtr<cIQHContentRegistry> registry = cJBRefPtr<cIQHContentRegistry>::Adopt(QHCreateContentRegistry());
        QHContentProperties pairs;
        if (registry->ReadPackageProperties(package.Get(), pairs))
            Check(pairs.size() * 8 <= size);
        cXKString text;
        registry->GetPackageProperty(package.Get(), "crc", text);
        registry->GetPackageVersion(package.Get(), text);
        cQHContentId id;
        Check(registry->ComputeContentId(package.Get(), id));

        cJBRefPtr<cIJBResourceFactory> factory =
            cJBRefPtr<cIJBResourceFactory>::Adopt(QHCreatePropertySetFactory());
        for (uint32_t type : types) {
            cIJBPersistDBRecord* record = nullptr;
            Check(package->OpenRecord({type, 1, 1, 0}, &record, kJBRecordAccessRead) && record);
            void* out = nullptr;
            if (factory->CreateFromRecord(record, kJBIID_cIJBPersistResource, &out))
                static_cast<cIJBPersistResource*>(out)->Release();
            package->CloseRecord(record);
            record->Release();
        }
        package->Close();
        package->Shutdown();
    }
    cQHContentVersion version;
    std::vector<std::pair<cQHContentId, std::string>> ids;
    QHReadContentRegistryFile(path.c_str(), version, ids);
    Check(ids.size() * 20 <= size);
    plat::DeleteFile(path);
    return 0;
}
