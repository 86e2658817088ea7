#include "persist/game/h/QHLotCatalog.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/diagnostics/h/XKDebug.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHExchange.h"
#include "persist/game/h/QHLotCatalogFiles.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHSaveGameInfo.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHUserInterfaceRoot.h"
#include "persist/game/h/QHVersionContext.h"
// The manager and its descriptors are declared with the simulator; the
// catalog only calls them through their interfaces.
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

constexpr uint32_t kSTR = 0x53545223;  // STR#
// The template folders of the installed game data ("Res/LotTemplates/").
constexpr uint32_t kDirLotTemplates = 0xAC4F3639;
// The version that heads a lot's object record.
constexpr uint32_t kQHLotObjectRecordVersion = 194;
// The interface a person's record in a lot package is asked for.
constexpr uint32_t kQHIID_cIQHPersonRecord = 0x3B43BF8A;

template <class T>
cJBRefPtr<T> Create(uint32_t classId, uint32_t iid) {
    cJBRefPtr<T> out;
    if (cIJBCOM* com = GetCOM())
        com->GetClassObject(classId, iid, out.ReceiveInto());
    return out;
}

template <class T>
void Hold(cJBRefPtr<T>& slot, T* object) {
    slot = cJBRefPtr<T>(object);
}

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string CatalogFolder() {
    cXKString folder;
    if (!GetUserDirectory(kQHDirLotCatalog, &folder, 1, 0, static_cast<JBWord>(-1)))
        return std::string();
    return WithSeparator(folder.CStr());
}

// The base names of the folder's files that match the pattern.
std::vector<std::string> BaseNames(const std::string& folder, const char* pattern) {
    std::vector<std::string> names;
    cXKDirectory directory(cXKString(folder.c_str()), false, false, false);
    directory.SetPattern(cXKString(pattern), false);
    XKStringList files;
    directory.ListFiles(files);
    for (const cXKString& file : files) {
        std::string name(file.CStr(), file.Length());
        const std::size_t dot = name.rfind('.');
        names.push_back(dot == std::string::npos ? name : name.substr(0, dot));
    }
    return names;
}

uint32_t LocalGroup(cIQHPersistSystem* system, const std::string& name) {
    return system->GetLocalGroupIdOfString(cXKString(name.c_str()));
}

// Mounts the package folder + name (".package" added) unless a segment holds
// its group already; null when it cannot be opened.
cJBRefPtr<cIQHPersistDBSegment> OpenPackage(cIQHPersistSystem* system, const std::string& folder,
                                            const std::string& name) {
    cJBRefPtr<cIQHPersistDBSegment> segment;
    if (!system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto(), kQHMountClassUserData,
                                        cXKString(folder.c_str()), cXKString(name.c_str()), kQHSegmentKindPackage,
                                        true) ||
        !segment || !segment->GetSegment())
        return {};
    return segment;
}

// The user interface's root; null headless.
cIQHUIRoot* UIRoot() {
    cIQHUIServiceManager* ui = GetUIServiceManager();
    return ui ? ui->GetRoot() : nullptr;
}

void PostCatalogChanged() {
    cJBRefPtr<cIJBMessageServer> server = cJBRefPtr<cIJBMessageServer>::Adopt(FetchMessageServer());
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHLotCatalogChangedMessage));
    if (server && message)
        server->Post(message.Get(), false);
}

void LogSkippedPerson(const char* why, uint32_t personId) {
    cXKDebugMessage(8, __FILE__, __LINE__)
        .Log("Production", 2, "cQHLotCatalog: person 0x%08x %s; left in the neighbourhood.\n", personId, why);
}

// The records that carry a family's people in a lot package.
class cFamilyKeyFilter final : public cJBUnknownImplOf<cIJBPersistDBKeyFilter> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDBKeyFilter*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool Accept(const cJBResourceKey& key) override {
        switch (key.type) {
        case 0xAACE2EFB:
        case 0xCDB8BDC4:
        case 0x2C310F46:
        case 0x8C870733:
        case kQHFamilyType:
            return true;
        case 0x3053CF74:
            return key.instanceHigh == 0xAACE2EFB;
        default:
            return false;
        }
    }
};

class cQHLotCatalogEntry final : public cJBCountedSlotsOf<cQHLotCatalogEntry, cIQHLotCatalogEntry> {
public:
    ~cQHLotCatalogEntry() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotCatalogEntry*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotCatalogEntry});
    }
    void SetIndex(int32_t index) override { mIndex = index; }
    void SetDescription(cIQHLotDescription* description) override { Hold(mDescription, description); }
    void SetFamily(cIQHFamily* family) override { Hold(mFamily, family); }
    void SetPicture(cIJBSurface* picture) override { Hold(mPicture, picture); }
    void SetValue(int32_t value) override { mValue = value; }
    void SetThumbnail(cIJBSurface* thumbnail) override { Hold(mThumbnail, thumbnail); }
    int32_t GetIndex() override { return mIndex; }
    cIQHLotDescription* GetDescription() override { return mDescription.Get(); }
    cIQHFamily* GetFamily() override { return mFamily.Get(); }
    cIJBSurface* GetPicture() override { return mPicture.Get(); }
    const char* GetName() override {
        const char* name = mDescription ? mDescription->GetName() : nullptr;
        return name ? name : "";
    }
    int32_t GetValue() override { return mValue; }
    cIJBSurface* GetThumbnail() override { return mThumbnail.Get(); }
    void SetNumber(int32_t number) override { mNumber = number; }
    int32_t GetNumber() override { return mNumber; }

private:
    int32_t mIndex = 0;
    int32_t mNumber = 0;
    int32_t mValue = 0;
    cJBRefPtr<cIQHLotDescription> mDescription;
    cJBRefPtr<cIQHFamily> mFamily;
    cJBRefPtr<cIJBSurface> mPicture;
    cJBRefPtr<cIJBSurface> mThumbnail;
};

using EntryList = std::vector<cJBRefPtr<cIQHLotCatalogEntry>>;

class cQHLotCatalog final : public cJBCountedSlotsOf<cQHLotCatalog, cIQHLotCatalog> {
public:
    ~cQHLotCatalog() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHLotCatalog*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHLotCatalog});
    }

    bool EnsureFolder() override {
        const std::string folder = CatalogFolder();
        if (!folder.empty())
            EnsureDirectory(cXKString(folder.c_str()));
        return true;
    }

    bool Clear() override {
        mLots.clear();
        mPermanent.clear();
        return true;
    }

    void Scan() override {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return;
        const std::string folder = CatalogFolder();
        if (!folder.empty()) {
            for (const std::string& name : BaseNames(folder, "*.package")) {
                int32_t number = 0;
                if (QHParseCatalogLotNumber(name, number))
                    AddLot(number);
            }
        }
        JBDirectoryList templates;
        GetUserDirectoryList(kDirLotTemplates, &templates, 1, 0, static_cast<JBWord>(-1));
        for (const std::string& templateFolder : templates)
            for (const std::string& name : BaseNames(WithSeparator(templateFolder), "*_Permanent.package"))
                LoadEntry(static_cast<int32_t>(LocalGroup(system, name)), name, true);
    }

    bool AddFromNeighbourhood(int32_t lotId) override {
        cIQHNeighborhood* lots = LotManager();
        cIQHLot* lot = lots ? lots->GetLot(lotId) : nullptr;
        if (!lot)
            return false;
        cXKString name;
        int32_t number = 0;
        if (!FindFreeNumber(name, number) || !SaveLot(lot, name.CStr()) || !AddLot(number))
            return false;
        PostCatalogChanged();
        return true;
    }

    bool Install(bool permanent, bool skipResidents, int32_t index, bool skipFamilySteps, cIJBUnknown** lot,
                 JBWord residentData) override {
        if (lot)
            *lot = nullptr;
        cIQHPersistSystem* system = GetPersistSystem();
        cIQHAppService* app = GetAppService();
        cIQHNeighborhood* lots = LotManager();
        cIQHNeighborhoodManager* state = app ? app->GetNeighborhoodManager() : nullptr;
        if (!system || !lots || !state)
            return false;
        // Held: installing a catalog lot drops its entry from the list.
        cJBRefPtr<cIQHLotCatalogEntry> entry(GetEntry(permanent, index));
        if (!entry)
            return false;
        auto newLot = Create<cIQHLot>(kQHCLSID_cQHLot, kJBIID_cIQHLot);
        if (!newLot)
            return false;
        const uint32_t sourceGroup = permanent ? static_cast<uint32_t>(entry->GetNumber())
                                               : LocalGroup(system, QHCatalogLotName(entry->GetNumber()));
        const int32_t lotId = lots->NextFreeLotNumber();
        cXKString fileName;
        lots->FormatLotName(fileName, lotId, state->GetCurrentNeighborhood());
        newLot->SetId(lotId);
        newLot->SetFileName(fileName);

        cXKString folder;
        if (!GetUserDirectory(kQHDirNeighbourhoodLots, &folder, 1, 0, static_cast<JBWord>(-1)))
            return false;
        const std::string name(fileName.CStr(), fileName.Length());
        cJBRefPtr<cIQHPersistDBSegment> package = OpenPackage(system, WithSeparator(folder.CStr()), name);
        if (!package)
            return false;
        const JBSegmentList edited{cJBRefPtr<cIJBPersistDBSegment>(package->GetSegment())};
        system->BeginEditOfSegments(edited);
        const uint32_t newGroup = LocalGroup(system, name);
        // A lot without its records is no lot: the catalog keeps the entry
        // and its residents' packages.
        if (!CopyCatalogLot(system, lots, package->GetSegment(), sourceGroup, newGroup, lotId)) {
            system->DiscardEditOfSegments(edited);
            return false;
        }
        if (!skipFamilySteps) {
            auto info = Create<cIQHSaveGameInfo>(kQHCLSID_cQHSaveGameInfo, kQHIID_cIQHSaveGameInfo);
            if (info) {
                info->Fill();
                info->Save(newGroup, 1);
            }
            if (!permanent && !skipResidents) {
                ImportResidents(system, entry.Get(), package.Get(), newGroup, residentData);
                RemoveLot(entry->GetNumber(), false);
                PostCatalogChanged();
            }
        }
        system->CommitEditOfSegments(edited, true);
        if (lot)
            *lot = newLot.Detach();
        return true;
    }

    bool WriteLotContents(int32_t lotId, uint32_t sourceGroup, uint32_t targetGroup,
                          cIJBPersistDBSegment* target) override {
        cIQHPersistSystem* system = GetPersistSystem();
        auto remap = Create<cIQHGroupRemapTable>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHGroupRemapTable);
        if (!system || !target || !remap)
            return false;
        remap->SetGroupMapping(sourceGroup, targetGroup);
        bool result = true;
        cIQHNeighborhood* lots = LotManager();
        cIQHLot* lot = lots ? lots->GetLot(lotId) : nullptr;
        cIQHLotDescription* description = lot ? lot->GetDescription() : nullptr;
        if (description) {
            JBSegmentList sources;
            system->GetGroupSegments(LocalGroup(system, lot->GetName() ? lot->GetName() : ""), sources);
            system->LockSegmentList();
            for (const auto& source : sources)
                result = system->CopySegmentRecords(target, source.Get(), remap->GetKeyMapper(), nullptr) && result;
            system->UnlockSegmentList();

            cXKString path;
            auto file = Create<cIQHResourceFile>(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile);
            cJBRefPtr<cIQHMemoryRecord> record;
            cIJBStreamable* writer = description->GetStreamableInterface();
            if (file && target->GetPath(path) && file->Open(path, 0) == 0 &&
                system->CreateMemoryRecord(kQHIID_cIQHMemoryRecord, record.ReceiveInto()) && record && writer &&
                record->GetOutputStream() && writer->Write(*record->GetOutputStream()))
                system->AddRecordToResourceFile(file.Get(), record.Get(), kQHCLSID_cQHLotDescription, 0, nullptr);

            WriteLotTexts(system, description, targetGroup);
        }
        cIQHInventory* objects = lots ? lots->GetLotRecord(lotId) : nullptr;
        if (objects) {
            cIJBPersistDBRecord* raw = nullptr;
            if (target->OpenRecord({kQHLotObjectRecordType, targetGroup, 1, 0}, &raw, 2) && raw) {
                cJBRefPtr<cIJBPersistDBRecord> record(raw);
                raw->Release();
                cJBRefPtr<cXKOStream> stream = JBQueryRef<cXKOStream>(record.Get(), kJBIID_cXKOStream);
                if (stream && stream->WriteUInt32(kQHLotObjectRecordVersion)) {
                    // The objects read the version from the stream they are in.
                    cQHVersionScope version(*stream, static_cast<int32_t>(kQHLotObjectRecordVersion));
                    result = objects->Write(*stream) && result;
                } else {
                    result = false;
                }
                stream.Reset();
                target->CloseRecord(record.Get());
            } else {
                result = false;
            }
        }
        return result;
    }

    bool WriteFamilyData(int32_t familyId, uint32_t, uint32_t targetGroup, cIJBPersistDBSegment* target,
                         std::vector<int32_t>& ids, std::vector<int32_t>& keptIds) override {
        cIQHFamilyDirectory* families = FamilyManager();
        cIQHFamily* family = families ? families->FindFamily(familyId) : nullptr;
        if (!target || !LotManager() || !family)
            return false;
        if (cIQHUIRoot* root = UIRoot()) {
            cJBRefPtr<cIJBSurface> image;
            if (root->GetFamilyImage(familyId, kJBIID_cIJBSurface, image.ReceiveInto()) && image)
                WriteFamilyPicture(image.Get(), targetGroup, target);
        }
        auto saver = Create<cIQHChildResourceSaver>(kQHCLSID_cQHChildResourceSaver, kJBIID_cIQHChildResourceSaver);
        auto idRecord = Create<cIQHExchangeManifest>(kQHCLSID_cQHExchangeManifest, kJBIID_cIQHExchangeManifest);
        auto valueRecord = Create<cIQHExchangeIdMap>(kQHCLSID_cQHExchangeIdMap, kJBIID_cIQHExchangeIdMap);
        if (!saver || !idRecord || !valueRecord)
            return false;
        valueRecord->AddUnmapped(static_cast<uint32_t>(familyId));
        idRecord->AddExtraId(static_cast<uint32_t>(familyId));
        valueRecord->SetDelegate(target);
        idRecord->SetDelegate(target);
        valueRecord->SetGroupValue(targetGroup);
        idRecord->SetGroupValue(targetGroup);
        cIQHPersonManager* persons = PersonManager();
        for (int32_t i = 0, n = family->GetMemberCount(); i < n; ++i)
            if (cIQHNeighbourPersonData* data = persons ? persons->FindPersonData(family->GetMember(i)) : nullptr)
                idRecord->Select(static_cast<uint32_t>(data->GetNeighbourId()));
        cIQHAppService* app = GetAppService();
        if (auto source = JBQueryRef<cIJBUnknown>(families, kJBIID_cIQHExchangeParticipant))
            valueRecord->AddParticipant(source.Get());
        for (cIJBUnknown* component : {static_cast<cIJBUnknown*>(persons), app ? app->GetComponent26() : nullptr,
                                       app ? app->GetComponent25() : nullptr})
            if (auto source = JBQueryRef<cIJBUnknown>(component, kJBIID_cIQHExchangeParticipant))
                idRecord->AddParticipant(source.Get());
        const bool savedIds = saver->SaveTree(idRecord.Get());
        const bool savedValues = saver->SaveTree(valueRecord.Get());
        std::vector<uint32_t> listed;
        idRecord->GetAll(listed);
        ids.clear();
        for (uint32_t id : listed) {
            ids.push_back(static_cast<int32_t>(id));
            if (idRecord->IsSelected(id))
                keptIds.push_back(static_cast<int32_t>(id));
        }
        return savedIds && savedValues;
    }

    int32_t GetCount(bool permanent) override { return static_cast<int32_t>(List(permanent).size()); }

    cIQHLotCatalogEntry* GetEntry(bool permanent, int32_t index) override {
        EntryList& list = List(permanent);
        if (index < 0 || static_cast<std::size_t>(index) >= list.size())
            return nullptr;
        return list[static_cast<std::size_t>(index)].Get();
    }

    void Remove(cIQHLotCatalogEntry* entry) override {
        if (entry)
            RemoveLot(entry->GetNumber(), true);
    }

    bool FindFreeNumber(cIJBString& name, int32_t& number) override {
        std::string found;
        if (!QHFindFreeCatalogNumber(CatalogFolder(), found, number))
            return false;
        name.SetCStr(found.c_str());
        return true;
    }

    void FormatCharacterName(const cIJBString& lotName, uint32_t personId, cIJBString& out) override {
        out.SetCStr(QHCharacterPackageName(std::string(lotName.CStr(), lotName.Length()), personId).c_str());
    }

    bool ImportFolder(const cIJBString& folder) override {
        const std::string catalog = CatalogFolder();
        if (!catalog.empty())
            QHImportCatalogFolder(WithSeparator(folder.CStr()), catalog);
        return true;
    }

    bool AddLot(int32_t number) {
        cIQHPersistSystem* system = GetPersistSystem();
        if (Listed(number) || !system)
            return false;
        const std::string name = QHCatalogLotName(number);
        JBSegmentList segments;
        system->GetGroupSegments(LocalGroup(system, name), segments);
        if (segments.empty())
            OpenPackage(system, CatalogFolder(), name);
        return LoadEntry(number, name, false);
    }

    bool LoadEntry(int32_t number, const std::string& name, bool permanent) {
        cIQHPersistSystem* system = GetPersistSystem();
        if (Listed(number) || !system)
            return false;
        cJBRefPtr<cIQHLotCatalogEntry> entry(new cQHLotCatalogEntry);
        entry->SetNumber(number);
        const uint32_t group = LocalGroup(system, name);
        auto file = Create<cIQHResourceFile>(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile);
        if (!file || file->Open(cXKString(name.c_str()), 0) != 0)
            return false;
        cJBRefPtr<cXKIStream> stream;
        if (!system->OpenTypedRecord(file.Get(), kQHCLSID_cQHLotDescription, 0, kJBIID_cXKIStream,
                                     stream.ReceiveInto(), nullptr) ||
            !stream)
            return false;
        auto description = Create<cIQHLotDescription>(kQHCLSID_cQHLotDescription, kJBIID_cIQHLotDescription);
        cIJBStreamable* reader = description ? description->GetStreamableInterface() : nullptr;
        if (!reader || !reader->Read(*stream))
            return false;

        cJBRefPtr<cIQHStringTable> texts;
        // Through the STR# factory: the table itself, in the current language.
        if (system->GetResource({kSTR, group, kQHLotTextsInstance, 0}, kJBIID_cIQHStringTable, texts.ReceiveInto(),
                                0, 0) &&
            texts) {
            cXKString text;
            if (texts->GetString(text, 1, kQHCurrentLanguage) && text.Length() != 0)
                description->SetNameString(text);
            if (texts->GetString(text, 2, kQHCurrentLanguage) && text.Length() != 0)
                description->SetDescription(text);
        }
        entry->SetDescription(description.Get());
        EntryList& list = List(permanent);
        entry->SetIndex(static_cast<int32_t>(list.size()));
        list.push_back(entry);

        if (cJBRefPtr<cIQHFamily> family = LoadFamily(system, group)) {
            entry->SetFamily(family.Get());
            cJBRefPtr<cIJBImageResource> picture;
            system->GetResource({kQHFamilyPictureType, group, kQHFamilyPictureInstance, 0}, kJBIID_cIJBImageResource,
                                picture.ReceiveInto(), 0, 0);
            cJBRefPtr<cIJBSurface> image;
            if (picture && picture->QueryImage(kJBIID_cIJBSurface, image.ReceiveInto()) && image)
                entry->SetPicture(image.Get());
        }
        auto simData = Create<cIQHLotSimData>(kQHCLSID_cQHLotSimData, kJBIID_cIQHLotSimData);
        if (auto streamable = JBQueryRef<cIJBStreamable>(simData.Get(), kJBIID_cIJBStreamable))
            if (system->LoadTypedResource(streamable.Get(), file.Get(), 1, nullptr) == 0)
                entry->SetValue(simData->GetValue(0));
        // The thumbnail comes from the user interface, which a headless run
        // does not have.
        if (cIQHUIRoot* root = UIRoot()) {
            cJBRefPtr<cIJBSurface> thumbnail;
            if (root->MakeLotThumbnail(group, description.Get(), kJBIID_cIJBSurface, thumbnail.ReceiveInto()) &&
                thumbnail)
                entry->SetThumbnail(thumbnail.Get());
        }
        return true;
    }

    void RemoveLot(int32_t number, bool deleteFiles) {
        auto found = std::find_if(mLots.begin(), mLots.end(),
                                  [number](const auto& entry) { return entry->GetNumber() == number; });
        if (found == mLots.end())
            return;
        for (auto later = found + 1; later != mLots.end(); ++later)
            (*later)->SetIndex((*later)->GetIndex() - 1);
        cIQHPersistSystem* system = GetPersistSystem();
        if (deleteFiles && system) {
            const std::string name = QHCatalogLotName(number);
            const std::string folder = CatalogFolder();
            for (int32_t id : ResidentIds(system, LocalGroup(system, name))) {
                const std::string character = QHCharacterPackageName(name, static_cast<uint32_t>(id));
                // Opening a package that is not there would create an empty
                // one and leave it behind.
                const std::string path = folder + character + ".package";
                if (!PathExists(cXKString(path.c_str())))
                    continue;
                OpenPackage(system, folder, character);
                // A package segment's path is its file, so that is what the
                // mount test compares.
                if (system->IsFolderMounted(path.c_str(), character.c_str(), kQHSegmentKindPackage))
                    system->DeleteGroupOfFile(cXKString(character.c_str()), true);
            }
            system->DeleteGroupOfFile(cXKString(name.c_str()), true);
        }
        mLots.erase(found);
    }

private:
    EntryList& List(bool permanent) { return permanent ? mPermanent : mLots; }

    // The application service keeps the lot manager's own interface as its
    // component 5.
    static cIQHNeighborhood* LotManager() {
        cIQHAppService* app = GetAppService();
        return app ? static_cast<cIQHNeighborhood*>(app->GetComponent5()) : nullptr;
    }

    // Likewise the family table and the person manager (component 18).
    static cIQHFamilyDirectory* FamilyManager() {
        cIQHAppService* app = GetAppService();
        return app ? static_cast<cIQHFamilyDirectory*>(app->GetFamilyTable()) : nullptr;
    }
    static cIQHPersonManager* PersonManager() {
        cIQHAppService* app = GetAppService();
        return app ? static_cast<cIQHPersonManager*>(app->GetComponent18()) : nullptr;
    }

    // People are object types: the object folder looks them up by GUID and
    // reads them from a package's group.
    static cIQHObjectFolder* PersonLookup() {
        cIQHAppService* app = GetAppService();
        auto folder = JBQueryRef<cIQHObjectFolder>(app ? app->GetObjectFolder() : nullptr, kJBIID_cIQHObjectFolder);
        // The application service holds the folder.
        return folder.Get();
    }

    // Writes the lot into a new catalog package: its records, its texts and
    // objects, the save information and, with its family, one character
    // package per resident that leaves the neighbourhood with it.
    bool SaveLot(cIQHLot* lot, const std::string& name) {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        lot->GetDescription();
        const int32_t lotId = lot->GetId();
        cIQHFamilyDirectory* families = FamilyManager();
        cIQHFamily* family = families ? families->FindFamilyByLot(lotId) : nullptr;
        EnsureFolder();
        const std::string folder = CatalogFolder();
        cJBRefPtr<cIQHPersistDBSegment> package;
        if (!folder.empty())
            package = OpenPackage(system, folder, name);
        if (!package)
            return false;
        cIJBPersistDBSegment* segment = package->GetSegment();
        const JBSegmentList edited{cJBRefPtr<cIJBPersistDBSegment>(segment)};
        system->BeginEditOfSegments(edited);
        const uint32_t sourceGroup = LocalGroup(system, lot->GetName() ? lot->GetName() : "");
        const uint32_t newGroup = LocalGroup(system, name);
        WriteLotContents(lotId, sourceGroup, newGroup, segment);
        system->DeleteResource({kQHLotMarkerType, newGroup, 2, 0});
        auto info = Create<cIQHSaveGameInfo>(kQHCLSID_cQHSaveGameInfo, kQHIID_cIQHSaveGameInfo);
        if (info)
            info->Fill();
        if (info)
            info->Save(newGroup, 1);
        if (family && !SaveResidents(system, families, family, name, sourceGroup, newGroup, segment, info.Get())) {
            system->DiscardEditOfSegments(edited);
            return false;
        }
        system->CommitEditOfSegments(edited, true);
        system->ReindexSegment(segment);
        return true;
    }

    // The family's part of a save; false (with every character package's
    // edit discarded) when a remap table cannot be made.
    bool SaveResidents(cIQHPersistSystem* system, cIQHFamilyDirectory* families, cIQHFamily* family,
                       const std::string& name, uint32_t sourceGroup, uint32_t newGroup,
                       cIJBPersistDBSegment* segment, cIQHSaveGameInfo* info) {
        const int32_t familyId = family->GetFamilyId();
        std::vector<int32_t> ids;
        std::vector<int32_t> keptIds;
        WriteFamilyData(familyId, sourceGroup, newGroup, segment, ids, keptIds);
        cIQHPersonManager* persons = PersonManager();
        cIQHObjectFolder* lookup = PersonLookup();
        const std::string folder = CatalogFolder();
        std::vector<cJBRefPtr<cIQHNeighbourPersonData>> staying;
        JBSegmentList written;
        for (int32_t id : ids) {
            cIQHNeighbourPersonData* data = persons ? persons->GetPersonData(id, 1) : nullptr;
            if (!data)
                continue;
            const uint32_t personId = data->GetPersonId();
            cIQHObjectType* person = lookup ? lookup->FindByGUID(personId) : nullptr;
            if (!person || person->IsKind2AndNotState1())
                continue;
            const std::string character = QHCharacterPackageName(name, personId);
            cJBRefPtr<cIQHPersistDBSegment> package = OpenPackage(system, folder, character);
            if (!package) {
                LogSkippedPerson("has no character package", personId);
                continue;
            }
            cIJBPersistDBSegment* target = package->GetSegment();
            const JBSegmentList one{cJBRefPtr<cIJBPersistDBSegment>(target)};
            system->BeginEditOfSegments(one);
            cIQHResourceFile* file = person->GetOwner();
            const uint32_t personGroup = file ? file->GetGroup() : 0;
            const uint32_t characterGroup = LocalGroup(system, character);
            auto remap = Create<cIQHGroupRemapTable>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHGroupRemapTable);
            if (!remap) {
                system->DiscardEditOfSegments(one);
                system->DiscardEditOfSegments(written);
                return false;
            }
            remap->SetGroupMapping(personGroup, characterGroup);
            JBSegmentList sources;
            if (file)
                system->GetGroupSegments(personGroup, sources);
            // A person with nothing copied would leave the neighbourhood
            // with an empty package.
            bool copied = !sources.empty();
            system->LockSegmentList();
            for (const auto& source : sources)
                copied = system->CopySegmentRecords(target, source.Get(), remap->GetKeyMapper(), nullptr) && copied;
            system->UnlockSegmentList();
            if (!copied) {
                LogSkippedPerson("could not be copied into its character package", personId);
                system->DiscardEditOfSegments(one);
                continue;
            }
            const int32_t neighbourId = data->GetNeighbourId();
            if (std::find(keptIds.begin(), keptIds.end(), neighbourId) == keptIds.end())
                persons->RemovePersons({neighbourId}, 0);
            if (info)
                info->Save(characterGroup, 1);
            target->Flush();
            system->ReindexSegment(target);
            if (data->GetField(kQHPersonFamilyField) == familyId)
                staying.emplace_back(data);
            written.push_back(one.front());
        }
        for (const auto& data : staying)
            persons->TakePersonData(data.Get(), 1);
        system->CommitEditOfSegments(written, true);
        cIJBPersistResourceManager* manager = GetResourceManager();
        for (const auto& target : written) {
            target->Shutdown();
            if (manager)
                manager->RemoveSegment(target.Get());
        }
        family->SetLotId(0);
        families->RemoveFamily(family);
        return true;
    }

    // The family's picture as an image resource in the target segment.
    static void WriteFamilyPicture(cIJBSurface* image, uint32_t group, cIJBPersistDBSegment* target) {
        cIJBPersistResourceManager* manager = GetResourceManager();
        cIJBResourceFactory* raw = nullptr;
        if (!manager || !manager->GetFactoryForType(kQHFamilyPictureType, &raw) || !raw)
            return;
        cJBRefPtr<cIJBResourceFactory> factory = cJBRefPtr<cIJBResourceFactory>::Adopt(raw);
        cJBRefPtr<cIJBPersistResource> picture;
        if (!factory->CreateResource(kQHFamilyPictureType, kJBIID_cIJBPersistResource, picture.ReceiveInto(), 9,
                                     0) ||
            !picture)
            return;
        const cJBResourceKey key{kQHFamilyPictureType, group, kQHFamilyPictureInstance, 0};
        picture->SetKey(key);
        if (auto holder = JBQueryRef<cIJBImageResource>(picture.Get(), kJBIID_cIJBImageResource))
            holder->SetImage(image);
        cIJBPersistDBRecord* record = nullptr;
        if (!target->OpenRecordCreate(key, &record) || !record)
            return;
        cJBRefPtr<cIJBPersistDBRecord> held = cJBRefPtr<cIJBPersistDBRecord>::Adopt(record);
        if (factory->WriteResource(picture.Get(), record))
            target->CloseRecord(record);
        else
            target->AbortRecord(record);
    }

    // Copies the catalog lot's records into the new lot package (emptied
    // first), marks it installed and hands the lot's stored objects to the
    // lot's object record. False when nothing could be copied.
    static bool CopyCatalogLot(cIQHPersistSystem* system, cIQHNeighborhood* lots, cIJBPersistDBSegment* target,
                               uint32_t sourceGroup, uint32_t newGroup, int32_t lotId) {
        JBResourceKeyList stale;
        target->GetRecordKeys(stale, nullptr);
        for (const cJBResourceKey& key : stale)
            target->DeleteRecord(key);
        auto remap = Create<cIQHGroupRemapTable>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHGroupRemapTable);
        if (!remap)
            return false;
        remap->SetGroupMapping(sourceGroup, newGroup);
        JBSegmentList sources;
        system->GetGroupSegments(sourceGroup, sources);
        bool copied = !sources.empty();
        system->LockSegmentList();
        for (const auto& source : sources)
            copied = system->CopySegmentRecords(target, source.Get(), remap->GetKeyMapper(), nullptr) && copied;
        system->UnlockSegmentList();
        if (!copied)
            return false;

        const cJBResourceKey marker{kQHLotMarkerType, newGroup, 1, 0};
        cIJBPersistDBRecord* raw = nullptr;
        if ((target->OpenRecord(marker, &raw, kJBRecordAccessWrite) && raw) ||
            (target->OpenRecordCreate(marker, &raw) && raw)) {
            cJBRefPtr<cIJBPersistDBRecord> record = cJBRefPtr<cIJBPersistDBRecord>::Adopt(raw);
            record->SetLength(0);
            record->Write("sig", 3);
            target->CloseRecord(record.Get());
        }
        target->Flush();

        const cJBResourceKey objectsKey{kQHLotObjectRecordType, newGroup, 1, 0};
        if (cIQHInventory* objects = lots->GetLotRecord(lotId))
            ReadLotObjects(objects, target, objectsKey);
        // The stored objects belong to the catalog package only; an
        // installed lot keeps them in its object record.
        target->DeleteRecord(objectsKey);
        return true;
    }

    static void ReadLotObjects(cIQHInventory* objects, cIJBPersistDBSegment* target,
                               const cJBResourceKey& key) {
        objects->ClearSingular(false);
        objects->ClearCounted();
        cIJBPersistDBRecord* raw = nullptr;
        if (!target->OpenRecord(key, &raw, kJBRecordAccessRead) || !raw)
            return;
        cJBRefPtr<cIJBPersistDBRecord> record = cJBRefPtr<cIJBPersistDBRecord>::Adopt(raw);
        cJBRefPtr<cXKIStream> stream = JBQueryRef<cXKIStream>(record.Get(), kJBIID_cXKIStream);
        uint32_t version = 0;
        if (stream && stream->ReadUInt32(&version)) {
            cQHVersionScope scope(*stream, static_cast<int32_t>(version));
            auto list = Create<cIQHInventory>(kQHCLSID_cQHInventory, kJBIID_cIQHInventory);
            cIQHObjectFolder* lookup = PersonLookup();
            // Objects of a type this game does not know are left out.
            const auto known = [lookup](cIQHInventoryToken* token) {
                const uint32_t guid = token ? token->GetGuid() : 0;
                return token && (guid == 0 || (lookup && lookup->FindByGUID(guid)));
            };
            if (list && list->Read(*stream)) {
                for (auto it = list->SingularBegin(); it != list->SingularEnd(); ++it)
                    if (known(*it))
                        objects->AddSingularToken(*it);
                for (auto it = list->CountedBegin(); it != list->CountedEnd(); ++it)
                    if (known(*it))
                        objects->AddCountedToken(*it);
            }
        }
        stream.Reset();
        target->CloseRecord(record.Get());
    }

    // Brings the installed lot's residents back from their character
    // packages and takes the records that carried them out of the lot
    // package.
    bool ImportResidents(cIQHPersistSystem* system, cIQHLotCatalogEntry* entry, cIQHPersistDBSegment* package,
                         uint32_t newGroup, JBWord residentData) {
        JBResourceKeyList familyKeys;
        if (system->GetGroupKeysOfType(familyKeys, newGroup, kQHFamilyType) == 0 || familyKeys.empty())
            return true;
        cIQHFamilyDirectory* families = FamilyManager();
        cIQHObjectFolder* lookup = PersonLookup();
        cIQHPersonManager* persons = PersonManager();
        if (!LotManager() || !families || !lookup || !persons)
            return false;
        families->CreateFamily(reinterpret_cast<cIQHFamily**>(residentData), 1);
        const std::string lotName = QHCatalogLotName(entry->GetNumber());
        const std::string folder = CatalogFolder();
        std::vector<cJBResourceKey> carried;
        for (int32_t id : ResidentIds(system, newGroup)) {
            cJBRefPtr<cIQHNeighbourPersonData> data;
            cIQHObjectType* person = lookup->FindByGUID(static_cast<uint32_t>(id));
            if (person && person->IsKind2AndNotState1()) {
                data = cJBRefPtr<cIQHNeighbourPersonData>(persons->FindPersonData(id));
            } else {
                uint32_t replacedGroup = 0;
                if (person) {
                    cIQHResourceFile* file = person->GetOwner();
                    replacedGroup = file ? file->GetGroup() : 0;
                    lookup->RemoveDefinition(person);
                }
                const std::string character = QHCharacterPackageName(lotName, static_cast<uint32_t>(id));
                cJBRefPtr<cIQHPersistDBSegment> characterPackage = OpenPackage(system, folder, character);
                JBObjectTypeSet read;
                if (characterPackage)
                    lookup->LoadGroupObjects(characterPackage->GetDefaultGroup(), &read, true);
                if (cIQHObjectType* imported = read.empty() ? nullptr : *read.begin()) {
                    cIQHNeighbourPersonData* made = nullptr;
                    if (persons->MakePersonData(&made, imported->Field202(), 0, 0, 0) && made)
                        data = cJBRefPtr<cIQHNeighbourPersonData>::Adopt(made);
                    if (cIQHPersonTexts* texts = data ? data->GetTexts() : nullptr) {
                        const char* first = texts->GetPrimaryText();
                        const char* second = texts->GetSecondaryText();
                        const std::string caption =
                            std::string(first ? first : "") + " - " + std::string(second ? second : "");
                        texts->SetCaption(caption.c_str());
                    }
                    lookup->RemoveDefinition(imported);
                    system->DeleteGroupOfFile(cXKString(character.c_str()), true);
                }
                if (person)
                    lookup->LoadGroupObjects(replacedGroup, nullptr, true);
            }
            if (!data)
                continue;
            const cJBResourceKey key{data->GetRecordType(), newGroup, static_cast<uint32_t>(id), 0};
            cJBRefPtr<cIJBUnknown> record;
            if (system->GetResource(key, kQHIID_cIQHPersonRecord, record.ReceiveInto(), 0, 0) && record)
                carried.push_back(key);
        }
        carried.push_back(familyKeys.front());
        carried.push_back({kQHCLSID_cQHExchangeIdMap, newGroup, 1, 0});
        carried.push_back({kQHCLSID_cQHExchangeManifest, newGroup, 1, 0});
        carried.push_back({kQHFamilyPictureType, newGroup, kQHFamilyPictureInstance, 0});
        cIJBPersistDBSegment* target = package->GetSegment();
        cJBRefPtr<cFamilyKeyFilter> filter(new cFamilyKeyFilter);
        JBResourceKeyList filtered;
        target->GetRecordKeys(filtered, filter.Get());
        carried.insert(carried.end(), filtered.begin(), filtered.end());
        cIJBPersistResourceManager* manager = GetResourceManager();
        for (const cJBResourceKey& key : carried) {
            if (manager)
                manager->ReleaseResource(key);
            target->DeleteRecord(key);
        }
        return true;
    }

    // The lot's name and description texts (1 and 2) in the current language
    // under (STR#, group, 0x0A46), into the table there or a new one.
    static void WriteLotTexts(cIQHPersistSystem* system, cIQHLotDescription* description, uint32_t group) {
        const cJBResourceKey key{kSTR, group, kQHLotTextsInstance, 0};
        cJBRefPtr<cIQHStringTable> texts;
        if (!system->GetResource(key, kJBIID_cIQHStringTable, texts.ReceiveInto(), 0, 0) || !texts) {
            texts = Create<cIQHStringTable>(kQHCLSID_cQHStringTable, kJBIID_cIQHStringTable);
            if (!texts)
                return;
            texts->SetTableKey(key);
        }
        const char* name = description->GetName();
        const char* text = description->GetDescription();
        texts->SetString(cXKString(name ? name : ""), 1, kQHCurrentLanguage);
        texts->SetString(cXKString(text ? text : ""), 2, kQHCurrentLanguage);
        texts->Save();
    }

    bool Listed(int32_t number) {
        const auto has = [number](const EntryList& list) {
            return std::any_of(list.begin(), list.end(),
                               [number](const auto& entry) { return entry->GetNumber() == number; });
        };
        return has(mLots) || has(mPermanent);
    }

    // The family of the group's first FAMI record, loaded; null when there is
    // none or it does not load.
    static cJBRefPtr<cIQHFamily> LoadFamily(cIQHPersistSystem* system, uint32_t group) {
        JBResourceKeyList keys;
        if (system->GetGroupKeysOfType(keys, group, kQHFamilyType) == 0 || keys.empty())
            return {};
        auto family = Create<cIQHFamily>(kQHCLSID_cQHFamily, kJBIID_cIQHFamily);
        cIJBPersistResource* resource = family ? family->GetResource() : nullptr;
        cJBRefPtr<cIJBPersistDBSegment> holder;
        if (!resource || !resource->SetKey(keys.front()) ||
            !system->GetBestSegment(keys.front(), kJBIID_cIJBPersistDBSegment, holder.ReceiveInto()) || !holder)
            return {};
        cIJBPersistDBRecord* raw = nullptr;
        if (!holder->OpenRecord(keys.front(), &raw, kJBRecordAccessRead) || !raw)
            return {};
        cJBRefPtr<cIJBPersistDBRecord> record = cJBRefPtr<cIJBPersistDBRecord>::Adopt(raw);
        cJBRefPtr<cXKIStream> stream = JBQueryRef<cXKIStream>(record.Get(), kJBIID_cXKIStream);
        const bool read = stream && family->Read(*stream);
        stream.Reset();
        holder->CloseRecord(record.Get());
        if (!read)
            return {};
        family->LoadNames(static_cast<int32_t>(keys.front().instance));
        return family;
    }

    // The residents of the lot whose packages go with it: the family's
    // members and the ids the lot's neighbour data lists, each once, in
    // ascending order.
    static std::set<int32_t> ResidentIds(cIQHPersistSystem* system, uint32_t group) {
        std::set<int32_t> ids;
        JBResourceKeyList keys;
        if (system->GetGroupKeysOfType(keys, group, kQHFamilyType) == 0 || keys.empty())
            return ids;
        if (auto family = LoadFamily(system, group))
            for (int32_t i = 0, n = family->GetMemberCount(); i < n; ++i)
                ids.insert(family->GetMember(i));
        cJBRefPtr<cIQHPersistDBSegment> holder;
        if (!system->GetBestSegment(keys.front(), kJBIID_cIQHPersistDBSegment, holder.ReceiveInto()) || !holder)
            return ids;
        auto saver = Create<cIQHChildResourceSaver>(kQHCLSID_cQHChildResourceSaver, kJBIID_cIQHChildResourceSaver);
        cJBRefPtr<cIQHExchangeManifest> record;
        if (saver && saver->OpenChild(holder.Get(), kQHCLSID_cQHExchangeManifest, kJBIID_cIQHExchangeManifest,
                                      record.ReceiveInto()) &&
            record) {
            std::vector<uint32_t> listed;
            record->GetAll(listed);
            for (uint32_t id : listed)
                if (const uint32_t mapped = record->LookupFirst(id); mapped != kQHExchangeNone)
                    ids.insert(static_cast<int32_t>(mapped));
        }
        return ids;
    }

    EntryList mLots;
    EntryList mPermanent;
};

}  // namespace

void QHRegisterLotCatalogClass(cJBCOMDirector& director) {
    director.RegisterClassFactory(kQHCLSID_cQHLotCatalog,
                                  []() -> cIJBUnknown* { return static_cast<cIQHLotCatalog*>(new cQHLotCatalog); });
}
