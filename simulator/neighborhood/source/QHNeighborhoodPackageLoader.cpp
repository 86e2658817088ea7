// The neighbourhood package loader: makes a neighbourhood the current one,
// one state per message delivery, and answers whether it loaded.

#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHPersistSystem.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodNames.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/neighborhood/source/QHWorkerSupport.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

using namespace qhworkers;

constexpr int32_t kLastState = 18;
// The current-neighbourhood folder, defined while a neighbourhood is open.
constexpr uint32_t kDirCurrentNeighborhood = 0x2CED4743;

void Log(int32_t level, const char* format, const char* text) {
    if (cIJBLogSystem* log = GetLogSystem())
        log->Log(__FILE__, __LINE__, "Neighborhood", level, format, text);
}

bool SkipUnlocking() {
    bool skip = false;
    GetBoolProperty("noStupidIFFUnlocking", skip);
    if (!skip) {
        cIQHAppService* app = GetAppService();
        cIJBFrameWork* framework = GetFrameWork();
        const cIJBCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
        skip = app && app->IsTestingCheatsEnabled() && line && line->HasSwitch("noStupidIFFUnlocking");
    }
    return skip;
}

class cQHNeighborhoodPackageLoader final : public cSteppedWorker<cQHNeighborhoodPackageLoader> {
public:
    cQHNeighborhoodPackageLoader() : cSteppedWorker({kQHMsgPackageLoaderRequest, kQHMsgPackageLoaderStep}) {}
    ~cQHNeighborhoodPackageLoader() override { Unsubscribe(); }

    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return false;
        const uint32_t type = message->GetType();
        if (type == kQHMsgPackageLoaderRequest) {
            if (!message->HasData1() || !message->HasData2() || !message->HasData4() || !message->HasInterface())
                return true;
            cJBRefPtr<cIJBMessage> reply = cJBRefPtr<cIJBMessage>::Adopt(QHTakeReply(message));
            if (!reply)
                return true;
            Release_();
            mFlags = static_cast<uint32_t>(message->GetData1());
            mMode = static_cast<uint32_t>(message->GetData2());
            mDescriptor = cJBRefPtr<cIQHDescribedRecord>(
                As<cIQHDescribedRecord>(message->GetInterface(), kJBIID_cIQHDescribedRecord));
            mReply = reply;
            mState = 0;
            mLoaded = false;
            mRunning = true;
            DeliverStep();
            return true;
        }
        if (type != kQHMsgPackageLoaderStep)
            return false;
        if (!mRunning)
            return true;
        if (Step()) {
            DeliverStep();
            return true;
        }
        mRunning = false;
        cJBRefPtr<cIJBMessage> reply = mReply;
        Release_();
        if (reply) {
            reply->SetData2(mLoaded ? 1 : 0);
            QHDeliverWorkerMessage(reply.Get(), true);
        }
        return true;
    }

private:
    void DeliverStep() {
        cIJBMessage* step = JBNewMessage(kQHMsgPackageLoaderStep);
        if (!step)
            return;
        step->SetData1(mFlags);
        QHDeliverWorkerMessage(step, false);
        step->Release();
    }

    // Drops what the run holds.
    void Release_() {
        mReply.Reset();
        mDescriptor.Reset();
        mNeighborhood.Reset();
    }

    const char* Name() { return mDescriptor ? mDescriptor->GetFurtherA().CStr() : ""; }

    bool Step() {
        switch (mState) {
        case 0:
            if (!mDescriptor)
                return false;
            SetManagerCurrentNeighborhood(mDescriptor.Get());
            mState = 1;
            return true;
        case 1: mState = 2; return true;  // the simulator system keeps its own loading part
        case 2:
            if (!OpenLotPackages()) {
                mState = kLastState;
                return false;
            }
            mState = 3;
            return true;
        case 3: Send(kQHMsgNeighborhoodLoading, 0, Name()); mState = 4; return true;
        case 4: {
            cJBRefPtr<cIQHLotRegistry> registry = CreateAs<cIQHLotRegistry>(kQHCLSID_cQHLotRegistry, kJBIID_cIQHLotRegistry);
            if (!registry)
                return false;
            mLoaded = registry->OpenGroup(mDescriptor.Get());
            SetEntry(eEntry::LotRegistry, registry.Get());
            mNeighborhood = cJBRefPtr<cIQHNeighborhood>(registry->GetCurrent());
            SetEntry(eEntry::CurrentNeighborhood, mNeighborhood.Get());
            mState = 5;
            return true;
        }
        case 5:
            if (mNeighborhood)
                mNeighborhood->Init(mDescriptor.Get());
            mState = (mMode & kQHLoadNeighborhoodItself) ? 6 : 10;
            return true;
        case 6: case 7: case 8: case 9:
            // Terrain, paint grids, attribute table and view have no
            // classes here yet: their entries stay empty.
            ++mState;
            return true;
        case 10: mState = (mMode & kQHLoadNeighborhoodPersons) ? 11 : 17; return true;
        case 11: case 12: case 13: mState = mState + 1; return true;
        case 14: {
            cJBRefPtr<cIQHFamilyDirectory> families =
                CreateAs<cIQHFamilyDirectory>(kQHCLSID_cQHFamilyDirectory, kJBIID_cIQHFamilyDirectory);
            if (families) {
                families->Init();
                families->LoadFamilies(Group());
            }
            SetEntry(eEntry::FamilyRegistry, families.Get());
            mState = 15;
            return true;
        }
        case 15: case 16: ++mState; return true;
        case 17:
            if (mNeighborhood)
                mNeighborhood->SaveOwnerRecords();
            mState = 18;
            return true;
        case 18:
            RememberAndCleanUp();
            return false;
        default:
            return false;
        }
    }

    uint32_t Group() {
        cIQHPersistSystem* persist = GetPersistSystem();
        return persist ? persist->GetLocalGroupId((std::string(Name()) + "_Neighborhood").c_str()) : 0;
    }

    // Points the current-neighbourhood folder at the neighbourhood and opens
    // every lot package of its "Lots" folder as a writable segment. False
    // when the name cannot be one folder of the user data.
    bool OpenLotPackages() {
        const std::string name = Name();
        if (!QHIsSafePathName(name.c_str())) {
            Log(kJBLogError, "cQHNeighborhoodPackageLoader::OpenLotPackages: \"%s\" is not a neighbourhood folder name.\n",
                name.c_str());
            return false;
        }
        QueryUserDirectoryEx(kDirCurrentNeighborhood, 0, nullptr, false, static_cast<JBWord>(-1));
        QueryUserDirectoryEx(kDirCurrentNeighborhood, kQHDirNeighborhoodFolders, (name + "/").c_str(), false,
                             static_cast<JBWord>(-1));
        const bool skipUnlocking = SkipUnlocking();
        cXKString base;
        if (!GetUserDirectory(kQHDirNeighborhoodFolders, &base, 1, 0, static_cast<JBWord>(-1)) || base.Length() == 0)
            return true;
        std::string folder = base.CStr();
        if (folder.back() != '/' && folder.back() != '\\')
            folder += '/';
        folder += name + "/Lots/";
        EnsureDirectory(cXKString(folder.c_str()));
        cXKDirectory directory(folder.c_str());
        directory.SetPattern(cXKString("*.package"), false);
        XKStringList files;
        directory.ListFiles(files);
        cIQHPersistSystem* persist = GetPersistSystem();
        for (const cXKString& file : files) {
            std::string stem = file.CStr();
            if (const std::size_t dot = stem.rfind('.'); dot != std::string::npos)
                stem.resize(dot);
            cJBRefPtr<cIJBPersistDBSegment> segment;
            sQHOpenSegmentRequest request;
            request.interfaceId = kJBIID_cIJBPersistDBSegment;
            request.out = reinterpret_cast<void**>(segment.ReceiveInto());
            request.mountClass = kQHMountClassUserData;
            request.folder = folder.c_str();
            request.name = stem.c_str();
            request.kind = kQHSegmentKindPackage;
            request.appendExtension = true;
            if (!persist || !persist->OpenSegment(request) || !segment)
                continue;
            persist->MakeSegmentWritable(segment.Get());
            // Unlocking lets go of the open file; the package opens again
            // at its next use.
            if (!skipUnlocking && segment->IsOpen()) {
                segment->Close();
                segment->SetOpenMode(true, true);
            }
        }
        return true;
    }

    void RememberAndCleanUp() {
        if (cIQHDescribedRecord* current = GetManagerCurrentNeighborhood();
            current && current->GetValueA() != -1 && !current->TestFlagsMask(kQHDescriptorHidden))
            SetStringProperty("lastLoadedNeighborhood", current->GetFurtherA().CStr());
        if (!mDescriptor)
            return;
        const uint32_t type = mDescriptor->GetKind();
        if (!IsContentInstalled(2) && type != 2)
            RemoveDependents(2, 1);
        if (!IsContentInstalled(4) && type != 3)
            RemoveDependents(3, 2);
        if (!IsContentInstalled(8) && type != 4) {
            RemoveDependents(4, 3);
            if (auto* families = As<cIQHFamilyDirectory>(GetEntry(eEntry::FamilyRegistry), kJBIID_cIQHFamilyDirectory)) {
                std::vector<int16_t> ids;
                families->CollectFamilyIds(ids);
                for (int16_t id : ids)
                    if (cIQHFamily* family = families->FindFamily(id))
                        family->SetCurrentLotId(family->GetLotId());
            }
            if (auto* registry = As<cIQHLotRegistry>(GetEntry(eEntry::LotRegistry), kJBIID_cIQHLotRegistry))
                for (cIQHLot* lot = registry->GetFirstLot(); lot; lot = registry->GetNextLot())
                    if (cIQHLotDescription* description = lot->GetDescription())
                        description->ClearFlags(kQHLotFlagOwned);
        }
    }

    // Content of an uninstalled location is only put out of sight: its
    // files stay, and it comes back when the content is installed again.
    void RemoveDependents(uint32_t type, uint32_t familyKind) {
        auto* directory = As<cIQHNeighborhoodDirectory>(GetEntry(eEntry::NeighborhoodDirectory),
                                                        kJBIID_cIQHNeighborhoodDirectory);
        if (!directory)
            return;
        std::vector<cIQHDescribedRecord*> members;
        directory->GetGroupMembers(Name(), members);
        std::vector<cJBRefPtr<cIQHDescribedRecord>> dependents;
        for (cIQHDescribedRecord* member : members)
            if (member->GetKind() == type)
                dependents.emplace_back(member);
        if (dependents.empty())
            return;
        auto* registry = As<cIQHLotRegistry>(GetEntry(eEntry::LotRegistry), kJBIID_cIQHLotRegistry);
        for (auto& dependent : dependents) {
            cJBResourceKey key;
            dependent->GetRecordKey(key);
            Log(kJBLogWarning, "cQHNeighborhoodPackageLoader::RemoveDependents: %s: its content is not installed; left out.\n",
                dependent->GetFurtherA().CStr());
            directory->ForgetNeighborhood(dependent.Get());
            if (registry)
                registry->RemoveNeighborhood(key.group);
        }
        if (auto* families = As<cIQHFamilyDirectory>(GetEntry(eEntry::FamilyRegistry), kJBIID_cIQHFamilyDirectory)) {
            std::vector<int16_t> ids;
            families->CollectHomelessFamilyIds(ids);
            for (int16_t id : ids)
                if (cIQHFamily* family = families->FindFamily(id); family && family->GetNeighborhoodKind() == type)
                    family->SetNeighborhoodKind(familyKind);
        }
    }

    int32_t mState = 0;
    uint32_t mFlags = 0;
    uint32_t mMode = 0;
    bool mLoaded = false;
    bool mRunning = false;
    cJBRefPtr<cIQHDescribedRecord> mDescriptor;
    cJBRefPtr<cIQHNeighborhood> mNeighborhood;
    cJBRefPtr<cIJBMessage> mReply;
};

}  // namespace

cIJBUnknown* QHCreateNeighborhoodPackageLoader() {
    return static_cast<cIQHSteppedWorker*>(new cQHNeighborhoodPackageLoader);
}
