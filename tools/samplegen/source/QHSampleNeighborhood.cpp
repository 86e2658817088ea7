#include "tools/samplegen/h/QHSampleNeighborhood.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolder = "N001";
constexpr const char* kDisplayName = "Sample";
constexpr int32_t kNeighborhoodId = 1;
constexpr uint32_t kMainKind = 1;
constexpr uint32_t kContentLevel = 4;
constexpr int32_t kLotId = 1;
constexpr const char* kLotPackage = "N001_Lot1";

template <class I>
cJBRefPtr<I> Make(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> made(create());
    cJBRefPtr<I> out;
    if (made)
        made->QueryInterface(iid, out.ReceiveInto());
    return out;
}

bool Bytes(cIJBStreamable* object, std::string& out) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!object || !object->Write(*stream))
        return false;
    out.assign(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
    return true;
}

// A package holding exactly the records, written through the package
// writer (index and header last); an old file of the name is replaced.
bool WritePackage(const fs::path& path, const std::map<cJBResourceKey, std::string>& records) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    fs::remove(path, error);
    cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
    package->Init();
    package->SetPath(cXKString(path.string().c_str()));
    bool ok = package->Open(true, true);
    for (const auto& [key, bytes] : records)
        ok = ok && package->WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ok = ok && package->Flush();
    package->Close();
    package->Shutdown();
    if (!ok)
        fs::remove(path, error);
    return ok;
}

}  // namespace

bool QHWriteSampleNeighborhood(const std::string& neighborhoodsFolder, sQHSampleNeighborhood* out) {
    cIQHPersistSystem* persist = GetPersistSystem();
    if (!persist)
        return false;
    const uint32_t group = persist->GetLocalGroupId("N001_Neighborhood");

    auto descriptor = Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    auto neighborhood = Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
    auto lot = Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
    if (!descriptor || !neighborhood || !lot || !lot->GetDescription())
        return false;
    descriptor->SetRecordKey(cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0});
    descriptor->SetFurtherA(kFolder);
    descriptor->SetName(kDisplayName);
    descriptor->SetValueA(kNeighborhoodId);
    descriptor->SetKind(kMainKind);
    descriptor->SetValueB(kContentLevel);

    lot->SetId(kLotId);
    lot->SetName(kLotPackage);
    lot->GetDescription()->SetSize(1, 1);
    lot->GetDescription()->SetKind(0);
    lot->GetDescription()->SetName(kLotPackage);

    std::string descriptorBytes, neighborhoodBytes, lotBytes;
    if (!Bytes(descriptor.Get(), descriptorBytes) || !Bytes(neighborhood.Get(), neighborhoodBytes) ||
        !Bytes(lot->GetStreamableInterface(), lotBytes))
        return false;

    const fs::path folder = fs::path(neighborhoodsFolder) / kFolder;
    const fs::path main = folder / "N001_Neighborhood.package";
    const fs::path lotPackage = folder / "Lots" / (std::string(kLotPackage) + ".package");
    std::error_code error;
    fs::create_directories(folder / "Characters", error);
    if (!WritePackage(main, {{cJBResourceKey{kQHTypeNeighborhoodDescriptor, group, 1, 0}, descriptorBytes},
                             {cJBResourceKey{kQHTypeNeighborhood, group, 1, 0}, neighborhoodBytes},
                             {cJBResourceKey{kQHCLSID_cQHLot, group, static_cast<uint32_t>(kLotId), 0}, lotBytes}}) ||
        !WritePackage(lotPackage, {}))
        return false;
    if (out) {
        out->neighborhoodPackage = main.string();
        out->lotPackage = lotPackage.string();
        out->group = group;
    }
    return true;
}
