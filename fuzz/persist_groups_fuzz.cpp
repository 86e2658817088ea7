// The persistence system reads two things users can change: its groups
// cache (a package in the user data folder) and the group names that an
// objects package of downloaded content declares in its NREF and GLOB
// records. Neither may crash or allocate beyond what the input could hold,
// and a package may name at most one group per record.
//
// The first byte selects what the rest is:
//   even  the record (QHPS, 1, 1, 0) of a Groups.cache package written by
//         the package writer; it is read twice in one run, the second time
//         after other names took the first local ids
//   odd   records of a package named "objects" in an objects folder: the
//         input is cut at every 0xFF byte, the parts going to NREF and GLOB
//         records in turn

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/source/QHPersistSystemClass.h"

namespace {

using k2gfuzz::Check;

constexpr uint32_t kTypeNREF = 0x4E524546;
constexpr uint32_t kTypeGLOB = 0x474C4F42;

// The directory service knows one objects folder.
class cFolders final : public cJBUnknownImplOf<cIQHDirectories> {
public:
    explicit cFolders(std::string objects) : mObjects(std::move(objects)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHDirectories*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHDirectories});
    }
    bool SetDirectory(uint32_t, JBWord, const char*, bool, JBWord) override { return false; }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord, JBWord, JBWord) override {
        if (!out || id != kQHDirObjects)
            return false;
        out->SetCStr(mObjects.c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, JBWord, JBWord) override {
        if (!out)
            return false;
        out->clear();
        if (id == kQHDirObjects)
            out->push_back(mObjects);
        return !out->empty();
    }
    bool HasDirectory(uint32_t) override { return false; }

private:
    std::string mObjects;
};

class cApp final : public cJBApplication {
public:
    explicit cApp(cFolders* folders) : cJBApplication(0x7E57A001, "fuzz"), mFolders(folders) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHDirectories)
            return mFolders->QueryInterface(iid, out);
        return cJBApplication::QueryInterface(iid, out);
    }

private:
    cJBRefPtr<cFolders> mFolders;
};

const std::string& Objects() {
    static const std::string folder = [] {
        std::string path = k2gfuzz::RunFolder("persistgroups") + "/Objects/";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// A package written by the package writer with the records given.
void WritePackage(const std::string& path, const std::vector<std::pair<cJBResourceKey, std::string>>& records) {
    std::filesystem::remove(path);
    k2gfuzz::WriteInput(path, nullptr, 0);
    cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
    package->Init();
    package->SetPath(cXKString(path.c_str()));
    Check(package->Open(true, true));
    for (const auto& [key, bytes] : records)
        Check(package->WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size())));
    Check(package->Flush());
    package->Close();
    package->Shutdown();
}

void GroupsCache(cQHPersistSystem& system, const std::string& record) {
    const std::string path = k2gfuzz::RunFolder("persistgroups") + "/Groups.cache";
    WritePackage(path, {{kQHGroupsCacheKey, record}});
    cJBRefPtr<cJBDBSegmentPackedFile> cache(new cJBDBSegmentPackedFile);
    cache->Init();
    cache->SetPath(cXKString(path.c_str()));
    Check(cache->Open(true, false));
    system.ReadGroupsCacheRecord(*cache);
    const uint32_t first = system.GetGroupsCacheCount();
    system.GetLocalGroupId("taken-one");
    system.GetLocalGroupId("taken-two");
    system.ReadGroupsCacheRecord(*cache);
    // Every entry needs bytes of its own; reading again adds none.
    Check(first <= record.size() / 13 + 1);
    Check(system.GetGroupsCacheCount() == first);
    cache->Shutdown();
    std::filesystem::remove(path);
}

void ObjectsPackage(cQHPersistSystem& system, const std::string& input) {
    std::vector<std::pair<cJBResourceKey, std::string>> records;
    std::size_t at = 0;
    for (uint32_t i = 0; at <= input.size() && i < 64; ++i) {
        const std::size_t end = std::min(input.find('\xFF', at), input.size());
        records.push_back({{i % 2 ? kTypeGLOB : kTypeNREF, 0x7E570000u + i, i, 0}, input.substr(at, end - at)});
        at = end + 1;
    }
    const std::string path = Objects() + "objects.package";
    WritePackage(path, records);
    cJBRefPtr<cIJBPersistDBSegment> segment;
    Check(QHCreatePersistDBSegmentPackedFile(kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()));
    const uint32_t before = system.GetNamedGroupCount();
    system.ConfigureSegment(cXKString(path.c_str()), cXKString("objects"), kQHMountClassGameData,
                            kQHSegmentKindPackage, segment.Get());
    auto package = JBQueryRef<cIQHPersistDBSegmentPackedFile>(segment.Get(), kJBIID_cIQHPersistDBSegmentPackedFile);
    Check(package && package->GetGroupAssignment() == kQHNoGroupAssignment);
    // One name per record, and the two names every GLOB package brings; the
    // package's own name was taken before.
    Check(system.GetNamedGroupCount() <= before + records.size() + 2);
    segment->Shutdown();
    std::filesystem::remove(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // A framework per input whose application knows the objects folder.
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    {
        cJBRefPtr<cApp> app(new cApp(new cFolders(Objects())));
        cIJBApplication* iface = nullptr;
        Check(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        SetGlobalApp(iface);
        iface->Release();
    }

    cJBRefPtr<cQHPersistSystem> system(new cQHPersistSystem);
    system->GetLocalGroupId("objects");
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        GroupsCache(*system, input);
    else
        ObjectsPackage(*system, input);
    system.Reset();
    FrameWorkShutDown();
    delete framework;
    SetGlobalFrameWork(nullptr);
    return 0;
}
