#pragma once
// Helpers of the persistence system tests: a directory service over a
// temporary tree (game data of content locations 0 and 3, the user data
// folder, downloads), a framework started with the persistence library's
// real director, packages written with the package writer, and small doubles
// of the classes the persistence system calls (spec loader, string
// factories, string-table view, resource file, tracker, listener).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocale.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/QHStringPool.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "testsupport/K2GTestSupport.h"

namespace k2gsystem {


constexpr uint32_t FourCC(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) | (uint32_t(uint8_t(t[2])) << 8) |
           uint8_t(t[3]);
}

inline cJBResourceKey Key(uint32_t type, uint32_t group, uint32_t instance, uint32_t high = 0) {
    return cJBResourceKey{type, group, instance, high};
}

// ---------------------------------------------------------------- directories

// Every id has general folders and, optionally, language folders; the game
// data root has one folder per content location.
class cFakeDirectories final : public cJBUnknownImplOf<cIQHDirectories> {
public:
    struct Entry {
        std::vector<std::string> general;
        std::vector<std::string> language;
    };
    std::map<uint32_t, Entry> entries;
    std::map<int, std::string> roots;
    // Folders that depend on the data-set mask asked for, by id and mask; an
    // id listed here has no folder for any other mask.
    std::map<std::pair<uint32_t, uint32_t>, std::string> masked;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHDirectories*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHDirectories});
    }
    bool SetDirectory(uint32_t, JBWord, const char*, bool, JBWord) override { return false; }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord, JBWord skipOverrides, JBWord mask) override {
        if (!out)
            return false;
        out->SetCStr("");
        for (auto& [idAndMask, folder] : masked)
            if (idAndMask.first == id) {
                auto it = masked.find({id, static_cast<uint32_t>(mask)});
                if (it == masked.end())
                    return false;
                out->SetCStr(it->second.c_str());
                return true;
            }
        if (id == kQHDirGameData) {
            for (auto& [location, root] : roots)
                if (static_cast<uint32_t>(mask) & (1u << location)) {
                    out->SetCStr(root.c_str());
                    return true;
                }
            return false;
        }
        const std::vector<std::string>& list = Pick(id, skipOverrides != 0);
        if (list.empty())
            return false;
        out->SetCStr(list.front().c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, JBWord skipOverrides, JBWord) override {
        if (!out)
            return false;
        out->clear();
        const std::vector<std::string>& list = Pick(id, skipOverrides != 0);
        out->assign(list.begin(), list.end());
        return !list.empty();
    }
    bool HasDirectory(uint32_t id) override {
        auto it = entries.find(id);
        return it != entries.end() && !it->second.language.empty();
    }

private:
    const std::vector<std::string>& Pick(uint32_t id, bool general) {
        static const std::vector<std::string> kNone;
        auto it = entries.find(id);
        if (it == entries.end())
            return kNone;
        return general || it->second.language.empty() ? it->second.general : it->second.language;
    }
};

class cGameApplication final : public cTestApplication {
public:
    explicit cGameApplication(cFakeDirectories* directories) : mDirectories(directories) {
        registerPathsService = false;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHDirectories)
            return mDirectories->QueryInterface(iid, out);
        return cTestApplication::QueryInterface(iid, out);
    }

private:
    cJBRefPtr<cFakeDirectories> mDirectories;
};

// ---------------------------------------------------------------- doubles

// What the doubles were asked, in order.
inline std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
// The doubles are created only while a test wants them (the program
// director outlives every test of the binary).
struct sDoubles {
    bool specLoader = false;
    bool stringFactories = false;
    bool tableView = false;
    int32_t viewLoadCode = 0;
    // Claims the spec loader's class without making one: the system runs
    // without a loader instead of with the real one.
    bool noSpecLoader = false;
};
inline sDoubles& Doubles() {
    static sDoubles doubles;
    return doubles;
}

class cFakeSpecLoader final : public cJBUnknownImplOf<cIQHPersistSpecLoader> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPersistSpecLoader*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPersistSpecLoader});
    }
    bool Start() override { return Log("Start"); }
    bool Stop() override { return Log("Stop"); }
    bool Request(const cJBResourceKey& key, bool isPrivate, bool dependency, uint32_t priority, uint32_t maxWait,
                 uint32_t keep) override {
        return Log("Request " + std::to_string(key.instance) + " " + std::to_string(isPrivate) +
                   std::to_string(dependency) + " " + std::to_string(priority) + " " + std::to_string(maxWait) +
                   " " + std::to_string(keep));
    }
    bool Cancel(const cJBResourceKey&) override { return Log("Cancel"); }
    bool IsAvailable(const cJBResourceKey&) override { return Log("IsAvailable"); }
    bool IsQueued(const cJBResourceKey&) override { return Log("IsQueued"); }
    bool Take(const cJBResourceKey&, uint32_t, void**, uint32_t, uint32_t, bool* found) override {
        if (found)
            *found = true;
        return Log("Take");
    }
    bool Tick() override { return Log("Tick"); }
    void Clear() override { Log("Clear"); }
    bool GetStatistics(uint32_t counters[4]) override {
        for (int i = 0; i < 4; ++i)
            counters[i] = 0;
        return true;
    }

private:
    static bool Log(const std::string& call) {
        Calls().push_back("loader " + call);
        return true;
    }
};

class cFakeStringFactory final : public cJBUnknownImplOf<cIQHStringFactory> {
public:
    explicit cFakeStringFactory(const char* name) : mName(name) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHStringFactory*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHStringFactory});
    }
    bool Reserved3(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) override { return false; }
    bool Reserved4(JBWord, JBWord, JBWord, JBWord, JBWord, JBWord) override { return false; }
    bool Reserved5(JBWord, JBWord) override { return false; }
    bool Reserved6(JBWord, JBWord) override { return false; }
    bool CreateString(const cJBResourceKey& key, uint32_t, void**, uint32_t language, uint32_t) override {
        Calls().push_back(mName + " CreateString " + std::to_string(key.instance) + " " + std::to_string(language));
        return true;
    }
    bool DoCreateString(const cJBResourceKey& key, uint32_t, void**, uint32_t, uint32_t) override {
        Calls().push_back(mName + " DoCreateString " + std::to_string(key.instance));
        return true;
    }

private:
    std::string mName;
};

// A string-table view whose Load answers the code the test chose.
class cFakeTableView final : public cJBPersistResource, public cIQHStringTableView {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHStringTableView*>(this), iid, out, {kJBIID_cIQHStringTableView}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    bool Clone(cIQHStringTableView**) override { return false; }
    int32_t Load(uint32_t group, uint32_t tableId) override {
        Calls().push_back("view Load " + std::to_string(tableId));
        mKey = Key(kQHCLSID_cQHStringTableView, group, tableId);
        return Doubles().viewLoadCode;
    }
    int32_t Bind(cIQHResourceFile*, uint32_t) override { return 0; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetTableId() override { return mKey.instance; }
    const cIJBString* GetStringRef(uint32_t) override { return nullptr; }
    bool GetString(cIJBString&, uint32_t) override { return false; }
    bool GetComment(cIJBString&, uint32_t) override { return false; }
    uint32_t GetCount() override { return 0; }
    void LowerCase() override {}
    bool IsLowerCased() override { return false; }
    cIJBPersistResource* GetResource() override { return this; }
    bool UsesCurrentLanguage() override { return false; }

private:
    ~cFakeTableView() override = default;
};

inline cJBCOMDirector* GetDoublesDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57D0B1) {
            // The common director offers the pool in the program.
            JBRegisterStringPoolClass(*this);
            RegisterClassCallback(kQHCLSID_cQHPersistSpecLoader, [](uint32_t iid, void** out) -> bool {
                if (Doubles().specLoader) {
                    cJBRefPtr<cFakeSpecLoader> loader(new cFakeSpecLoader);
                    return loader->QueryInterface(iid, out);
                }
                if (!Doubles().noSpecLoader)
                    return false;
                *out = nullptr;
                return true;
            });
            RegisterClassFactory(kQHCLSID_cQHTableStringFactory, []() -> cIJBUnknown* {
                return Doubles().stringFactories ? static_cast<cIQHStringFactory*>(new cFakeStringFactory("strings"))
                                                 : nullptr;
            });
            RegisterClassFactory(kQHCLSID_cQHTableCommentFactory, []() -> cIJBUnknown* {
                return Doubles().stringFactories ? static_cast<cIQHStringFactory*>(new cFakeStringFactory("comments"))
                                                 : nullptr;
            });
            RegisterClassFactory(kQHCLSID_cQHStringTableView, []() -> cIJBUnknown* {
                return Doubles().tableView ? static_cast<cIQHStringTableView*>(new cFakeTableView) : nullptr;
            });
        }
    };
    static cDirector director;
    return &director;
}

// Records the events it receives: "code:type".
class cRecordingListener final : public cJBUnknownImplOf<cIQHPersistListener> {
public:
    void OnResourceEvent(int32_t event, const cJBResourceKey* key) override {
        events.push_back(std::to_string(event) + ":" + std::to_string(key ? key->type : 0xDEAD));
    }
    std::vector<std::string> events;
};

class cFakeTracker final : public cJBUnknownImplOf<cIQHResourceTracker> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceTracker*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHResourceTracker});
    }
    bool Load(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool Add(cIJBPersistResource*, uint32_t, uint32_t, uint32_t) override { return false; }
    bool Remove(const cJBResourceKey&) override { return false; }
    bool Delete(const cJBResourceKey&) override { return false; }
    bool Query(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool Has(const cJBResourceKey&) override { return false; }
    bool RemoveGroup(uint32_t group) override {
        removedGroups.push_back(group);
        return true;
    }
    bool SetFlags(const cJBResourceKey&, uint32_t) override { return false; }
    bool GetFlags(const cJBResourceKey&, uint32_t&) override { return false; }
    bool SetCategories(const cJBResourceKey&, uint32_t) override { return false; }
    bool GetCategories(const cJBResourceKey&, uint32_t&) override { return false; }
    bool SaveChanged(bool, uint32_t) override { return false; }
    bool Clear() override { return true; }
    bool ReleaseCategory(uint32_t) override { return false; }
    std::vector<uint32_t> removedGroups;
};

// A resource file of one group whose records live in a map; WriteResource
// and SaveResource answer the codes the test chose.
class cFakeResourceFile final : public cJBUnknownImplOf<cIQHResourceFile> {
public:
    explicit cFakeResourceFile(uint32_t group) : mGroup(group) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceFile*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHResourceFile});
    }
    int32_t CreateFile(const cIJBString&) override { return -1; }
    int32_t DeleteFile(const cIJBString&) override { return -98; }
    int32_t OpenGroup(uint32_t, uint32_t) override { return 0; }
    int32_t Open(const cIJBString&, uint32_t) override { return 0; }
    int32_t Reopen() override { return 0; }
    int32_t Close(bool) override { return 0; }
    bool IsWritable() override { return true; }
    uint32_t GetKind() override { return 0; }
    uint32_t GetGroup() override { return mGroup; }
    int32_t GetFilePath(cIJBString&) override { return -98; }
    void GetPathWithoutExtension(cIJBString&) override {}
    int32_t GetName(cIJBString&) override { return -98; }
    void SetName(const char*) override {}
    bool IsOpen() override { return true; }
    bool OpenResource(const cJBResourceKey& key, cIQHMemoryRecord** out) override {
        return OpenResourceById(key.type, static_cast<uint16_t>(key.instance), out);
    }
    bool OpenResourceById(uint32_t type, uint16_t id, cIQHMemoryRecord** out) override {
        auto it = records.find({type, id});
        if (it == records.end())
            return false;
        cJBRefPtr<cIQHMemoryRecord> record;
        cIJBUnknown* made = QHCreateMemoryRecord();
        made->AddRef();
        made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
        made->Release();
        record->Write(it->second.data(), static_cast<uint32_t>(it->second.size()));
        record->SetPosition(0);
        *out = record.Detach();
        return true;
    }
    bool GetResourceName(uint32_t, uint16_t, cIJBString&) override { return false; }
    bool OpenResourceByName(uint32_t, const cIJBString&, cIQHMemoryRecord**) override { return false; }
    bool GetResourceId(uint32_t, const cIJBString&, uint16_t&) override { return false; }
    void GetResourceNameOf(cIQHMemoryRecord*, cIJBString&) override {}
    int32_t GetResourceIdOf(cIQHMemoryRecord*, uint16_t&) override { return 0; }
    int32_t GetResourceTypeOf(cIQHMemoryRecord*, uint32_t&) override { return 0; }
    void MakeUniqueName(uint32_t, cIJBString&) override {}
    int32_t WriteResource(cIQHMemoryRecord* data, uint32_t type, uint16_t id, const cIJBString& name,
                          uint32_t) override {
        calls.push_back("write " + std::to_string(type) + " " + std::to_string(id) + " '" + name.CStr() + "'");
        if (writeCode == 0)
            records[{type, id}] = std::vector<uint8_t>(data->GetPayload(), data->GetPayload() + data->GetPayloadSize());
        return writeCode;
    }
    int32_t SaveResource(cIQHMemoryRecord*) override {
        calls.push_back("save");
        return saveCode;
    }
    int32_t DeleteResource(cIQHMemoryRecord*) override {
        calls.push_back("delete");
        return 0;
    }
    int32_t BindResource(cIQHMemoryRecord*, uint32_t, uint16_t, const cIJBString&, bool) override { return 0; }

    std::map<std::pair<uint32_t, uint16_t>, std::vector<uint8_t>> records;
    std::vector<std::string> calls;
    int32_t writeCode = 0;
    int32_t saveCode = 0;

private:
    uint32_t mGroup;
};

// A typed resource: one 32-bit value, its class id the resource type.
class cTypedValue final : public cJBUnknownImplOf<cIJBStreamable> {
public:
    explicit cTypedValue(uint32_t type, uint32_t value = 0) : mType(type), value(value) {}
    bool Write(cXKOStream& stream) override { return !failWrite && stream.WriteUInt32(value); }
    bool Read(cXKIStream& stream) override { return stream.ReadUInt32(&value); }
    uint32_t GetClassId() override { return mType; }
    uint32_t mType;
    uint32_t value;
    bool failWrite = false;
};

// ---------------------------------------------------------------- packages

// Writes a package file holding the records (made or replaced).
inline void WritePackage(const std::string& path, const std::map<cJBResourceKey, std::string>& records,
                         bool compress = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary).flush();
    cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
    package->Init();
    package->SetPath(cXKString(path.c_str()));
    ASSERT_TRUE(package->Open(true, true)) << path;
    if (compress)
        package->SetCompressAll(true);
    for (const auto& [key, bytes] : records)
        ASSERT_TRUE(package->WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(package->Flush());
    package->Close();
    package->Shutdown();
}

// A memory record holding the bytes, as a resource file writes one.
inline cJBRefPtr<cIQHMemoryRecord> MemoryRecordOf(const std::string& bytes) {
    cJBRefPtr<cIQHMemoryRecord> record;
    cIJBUnknown* made = QHCreateMemoryRecord();
    made->AddRef();
    made->QueryInterface(kQHIID_cIQHMemoryRecord, record.ReceiveInto());
    made->Release();
    record->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return record;
}

inline std::string ReadText(cIJBPersistDBSegment& segment, const cJBResourceKey& key) {
    const int32_t size = segment.GetRecordSize(key);
    if (size < 0)
        return "<none>";
    std::string text(static_cast<std::size_t>(size), '\0');
    uint32_t n = static_cast<uint32_t>(size);
    segment.ReadRecord(key, text.data(), n);
    text.resize(n);
    return text;
}

// ---------------------------------------------------------------- the host

// A framework started with the persistence library's director and the
// doubles' director, over a tree of folders in a temporary folder:
//   data0/        game data of content location 0 (Sys/, Res/...)
//   data3/        game data of content location 3
//   user/         the user data folder (Neighborhoods/, Groups.cache)
//   downloads/
class cSystemHost {
public:
    cSystemHost() : mRoot("persistsystem") {
        directories = cJBRefPtr<cFakeDirectories>(new cFakeDirectories);
        directories->roots[0] = P("data0/");
        directories->roots[3] = P("data3/");
        Set(kQHDirUserData, {P("user/")});
        Set(kQHDirGroupsCache, {P("user/Groups.cache")});
        Set(kQHDirUserNeighborhoods, {P("user/Neighborhoods/")});
        Set(kQHDirDownloads, {P("downloads/")});
        Set(kQHDirSys, {P("data0/Sys/"), P("data3/Sys/")});
        Set(kQHDirObjects, {P("data0/Res/Objects/")});
        Set(kQHDirCatalog, {P("data0/Res/Catalog/")});
        Set(kQHDirBins, {P("data0/Res/Catalog/Bins/")});
        Set(kQHDirSkins, {P("data0/Res/Catalog/Skins/")});
        Set(kQHDirMaterials, {P("data0/Res/Materials/")});
        Set(kQHDir3D, {P("data0/Res/Kyns3D/"), P("data3/Res/3D/")});
        Set(kQHDirText, {P("data0/Res/Text/")});
        std::filesystem::create_directories(P("user"));
        std::filesystem::create_directories(P("data0/Sys"));
    }
    ~cSystemHost() { Stop(); }
    cSystemHost(const cSystemHost&) = delete;
    cSystemHost& operator=(const cSystemHost&) = delete;

    std::string P(const std::string& rel) const { return mRoot.P(rel); }
    void Set(uint32_t id, std::vector<std::string> general, std::vector<std::string> language = {}) {
        directories->entries[id] = {std::move(general), std::move(language)};
    }

    void Start(const char* commandLine = "game.exe") {
        ASSERT_EQ(mFrameWork, nullptr);
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        cJBRefPtr<cGameApplication> app(new cGameApplication(directories.Get()));
        app->onCall = [this](cTestApplication&, const std::string& hook) {
            if (hook == "StartDirectors") {
                GetProgramDirector()->AddDirector(GetDoublesDirector());
                if (extraDirector)
                    GetProgramDirector()->AddDirector(extraDirector);
                GetProgramDirector()->AddDirector(GetPersistenceDirector());
                GetPersistenceDirector()->OnStart(GetCOM());
            }
        };
        cIJBApplication* iface = nullptr;
        ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        SetGlobalApp(iface);
        iface->Release();
        ASSERT_TRUE(FrameWorkStartUp(cJBCommandLine(commandLine), false));
        system = dynamic_cast<cQHPersistSystem*>(GetPersistSystem());
        ASSERT_NE(system, nullptr);
    }
    void Stop() {
        if (!mFrameWork)
            return;
        system = nullptr;
        FrameWorkShutDown();
        delete mFrameWork;
        mFrameWork = nullptr;
        SetGlobalFrameWork(nullptr);
    }
    cJBFrameWork* FrameWork() const { return mFrameWork; }

    // Registers a locale service: it decides the current language.
    bool RegisterLocale() {
        cIJBSystemService* locale = nullptr;
        if (!JBCreateLocaleService()->QueryInterface(kJBIID_cIJBSystemService, reinterpret_cast<void**>(&locale)))
            return false;
        const bool registered = mFrameWork->RegisterService(locale);
        locale->Release();
        return registered;
    }

    // The mounted segment whose path ends in tail, or null.
    cIJBPersistDBSegment* Mounted(const std::string& tail) {
        for (uint32_t i = 0; i < system->GetSegmentCount(); ++i) {
            cIJBPersistDBSegment* segment = system->GetSegmentByIndex(i);
            cXKString path;
            segment->GetPath(path);
            const std::string text = path.CStr();
            if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                return segment;
        }
        return nullptr;
    }
    // The paths of the base's segment order, each cut to what follows the
    // temporary folder.
    std::vector<std::string> Order() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < system->GetSegmentCount(); ++i) {
            cXKString path;
            system->GetSegmentByIndex(i)->GetPath(path);
            std::string text = path.CStr();
            out.push_back(text.size() > mRoot.Path().size() ? text.substr(mRoot.Path().size() + 1) : text);
        }
        return out;
    }

    cJBRefPtr<cFakeDirectories> directories;
    cQHPersistSystem* system = nullptr;
    // Classes a test offers besides the doubles (a director of static life).
    cJBCOMDirector* extraDirector = nullptr;

private:
    k2gtest::TempFolder mRoot;
    cJBFrameWork* mFrameWork = nullptr;
};

}  // namespace k2gsystem
