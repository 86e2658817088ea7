#include "persist/game/h/QHLotCatalog.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/game/h/QHGroupRemapTable.h"
#include "persist/game/h/QHLotCatalogFiles.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"

namespace {

constexpr uint32_t kSTR = 0x53545223;  // STR#
// The template folders of the installed game data ("Res/LotTemplates/").
constexpr uint32_t kDirLotTemplates = 0xAC4F3639;
// The version that heads a lot's object record.
constexpr uint32_t kQHLotObjectRecordVersion = 194;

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
// its group already.
void OpenPackage(cIQHPersistSystem* system, const std::string& folder, const std::string& name) {
    cJBRefPtr<cIQHPersistDBSegment> segment;
    system->OpenSegmentWithStrings(kJBIID_cIQHPersistDBSegment, segment.ReceiveInto(), kQHMountClassUserData,
                                   cXKString(folder.c_str()), cXKString(name.c_str()), kQHSegmentKindPackage, true);
}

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

    // Saving and installing whole lots need the neighbourhood's family and
    // person managers; until they exist these fail.
    bool AddFromNeighbourhood(int32_t) override { return false; }
    bool Install(bool, bool, int32_t, bool, cIJBUnknown**, JBWord) override { return false; }

    bool WriteLotContents(int32_t lotId, uint32_t sourceGroup, uint32_t targetGroup,
                          cIJBPersistDBSegment* target) override {
        cIQHPersistSystem* system = GetPersistSystem();
        auto remap = Create<cIQHGroupRemapTable>(kQHCLSID_cQHGroupRemapTable, kJBIID_cIQHGroupRemapTable);
        if (!system || !target || !remap)
            return false;
        remap->SetGroupMapping(sourceGroup, targetGroup);
        bool result = true;
        cIQHLotManager* lots = LotManager();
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
        cIQHLotObjectRecord* objects = lots ? lots->GetLotObjectRecord(lotId) : nullptr;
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

    bool WriteFamilyData(int32_t, uint32_t, uint32_t, cIJBPersistDBSegment*, std::vector<int32_t>&,
                         std::vector<int32_t>&) override {
        return false;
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
    static cIQHLotManager* LotManager() {
        cIQHAppService* app = GetAppService();
        return app ? static_cast<cIQHLotManager*>(app->GetComponent5()) : nullptr;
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
        if (!family || !family->LoadFromKey(keys.front().instance, group))
            return {};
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
                ids.insert(family->GetMemberId(i));
        cJBRefPtr<cIQHPersistDBSegment> holder;
        if (!system->GetBestSegment(keys.front(), kJBIID_cIQHPersistDBSegment, holder.ReceiveInto()) || !holder)
            return ids;
        auto saver = Create<cIQHChildResourceSaver>(kQHCLSID_cQHChildResourceSaver, kJBIID_cIQHChildResourceSaver);
        cJBRefPtr<cIQHNeighbourIdRecord> record;
        if (saver && saver->OpenChild(holder.Get(), kQHCLSID_cQHNeighbourIdRecord, kJBIID_cIQHNeighbourIdRecord,
                                      record.ReceiveInto()) &&
            record) {
            std::vector<int32_t> listed;
            record->ListIds(listed);
            for (int32_t id : listed)
                if (const int32_t mapped = record->MapId(id); mapped != -1)
                    ids.insert(mapped);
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
