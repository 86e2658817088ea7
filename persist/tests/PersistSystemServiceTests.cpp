#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBVariant.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/framework/h/JBResourceName.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_system_service_tests {

using namespace k2gsystem;

bool Has(const std::vector<std::string>& calls, const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(PersistSystemService, StartsAndStopsThreeTimesThroughTheDirector) {
    Doubles() = sDoubles{true, true, false, 0};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Calls().clear();
        cSystemHost host;
        if (run == 1) {
            std::filesystem::create_directories(host.P("data3/Sys"));
            std::ofstream(host.P("data3/Sys/Version.sig")) << "sig";
        }
        host.Start();
        cQHPersistSystem* system = host.system;

        // One object behind both accessors, in the first band.
        EXPECT_EQ(GetPersistSystem(), static_cast<cIQHPersistSystem*>(system));
        EXPECT_EQ(static_cast<void*>(GetResourceManager()), static_cast<void*>(static_cast<cIQHResourceManager*>(system)));
        EXPECT_EQ(system->GetResourceManager(), GetResourceManager());
        EXPECT_EQ(system->GetServicePriority(), 1750001);
        EXPECT_EQ(system->GetServiceTickPriority(), 1000000);
        EXPECT_EQ(system->GetServiceID(), kJBSID_Persist);
        for (uint32_t iid : {0x656B8EFCu, 0x9AF5E924u, 0x03FA40BFu, 0x2EFE1873u, kJBIID_cIJBSystemService}) {
            void* out = nullptr;
            ASSERT_TRUE(system->QueryInterface(iid, &out)) << std::hex << iid;
            system->Release();
        }
        EXPECT_EQ(GetPersistenceDirector()->GetDirectorID(), 0xA4FBE888u);
        EXPECT_EQ(system->HasVersionSignature(), run == 1);

        // Classes through the component object: the director's own, and a
        // child's. A class asked for an interface it lacks leaves nothing.
        for (uint32_t classId : {kQHCLSID_cQHPersistDBSegmentPackedFile, kQHCLSID_cQHPersistDBSegmentDirectoryFiles}) {
            void* game = nullptr;
            ASSERT_TRUE(GetCOM()->GetClassObject(classId, kJBIID_cIQHPersistDBSegment, &game));
            static_cast<cIQHPersistDBSegment*>(game)->Release();
            void* none = nullptr;
            EXPECT_FALSE(GetCOM()->GetClassObject(classId, 0x7E57FFFF, &none));
            EXPECT_EQ(none, nullptr);
        }
        for (uint32_t classId : {kQHCLSID_cQHMemoryRecord, kQHCLSID_cQHResourceKeyList,
                                 kQHCLSID_cQHTypedResourceFactory, kJBCLSID_cJBDBSegmentPackedFile}) {
            void* object = nullptr;
            ASSERT_TRUE(GetCOM()->GetClassObject(classId, kJBIID_cIJBUnknown, &object)) << std::hex << classId;
            static_cast<cIJBUnknown*>(object)->Release();
        }

        // Factories of the game's types; those of missing subsystems fail.
        cIJBResourceFactory* factory = nullptr;
        EXPECT_TRUE(system->GetFactoryForType(FourCC("OBJD"), &factory));
        factory->Release();
        EXPECT_FALSE(system->GetFactoryForType(FourCC("TTAB"), &factory));

        // Tick and idle lists.
        cJBRefPtr<cRecordingListener> listener(new cRecordingListener);
        system->AddListener(listener.Get());
        host.FrameWork()->SetIdleInterval(1);
        host.FrameWork()->Idle();
        EXPECT_TRUE(Has(Calls(), "loader Tick"));
        EXPECT_EQ(listener->events, (std::vector<std::string>{"0:0", "9:0", "10:0"}));

        host.Stop();
        // Shut-down: the loader stops when it begins, listeners hear the end,
        // and the groups cache is written.
        ASSERT_TRUE(Has(Calls(), "loader Start"));
        EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "loader Stop"), 1);
        EXPECT_EQ(listener->events.back(), "1:0");
        EXPECT_TRUE(std::filesystem::exists(host.P("user/Groups.cache")));
        EXPECT_EQ(GetPersistSystem(), nullptr);
    }
    Doubles() = sDoubles{};
}

TEST(PersistSystemService, GroupIdsOfNamesAndSegments) {
    cSystemHost host;
    host.Start();
    cQHPersistSystem* system = host.system;
    struct Case {
        const char* name;
        uint32_t id;
    };
    const Case cases[] = {
        {"uitext", 0x7FA7DC7C},
        {"Tutorial", 0x7FC66556},
        {"TUTORIAL", 0x7FC66556},
        {"tutorial.package", 0x7FC66556},
        {"vav", 0x7F549C7F},          // stored as given, not hashed
        {"vav_shared", 0x7F2128D7},
        {"new", 0x6F000001},
        {"other.string.package", 0x6F000002},
        {"NEW.files", 0x6F000001},
        {"other", 0x6F000002},  // a second extension keeps the name one key
    };
    for (const Case& c : cases) {
        EXPECT_EQ(system->GetLocalGroupId(c.name), c.id) << c.name;
        EXPECT_EQ(system->GetGroupId(c.name), c.id) << c.name;
    }
    EXPECT_EQ(system->GetLocalGroupIdOfString(cXKString("Uitext")), 0x7FA7DC7Cu);
    // Hashing always hashes: the two named groups with other ids differ.
    EXPECT_EQ(system->HashGroupName("vav"), 0x7FD5D1AAu);
    EXPECT_EQ(system->HashGroupName("VAV_Shared.package"), 0x7F9FAE8Eu);
    EXPECT_EQ(system->HashGroupName("uitext"), 0x7FA7DC7Cu);

    // Of a segment: its file name without folder and extension.
    WritePackage(host.P("data0/Tutorial.package"), {{Key(1, 2, 3), "x"}});
    ASSERT_TRUE(system->MountPackageFile(cXKString(host.P("data0/Tutorial.package").c_str())));
    EXPECT_EQ(system->HashGroupNameOfSegment(host.Mounted("Tutorial.package")), 0x7FC66556u);
    // Scene-graph names find the persistence system's names.
    EXPECT_EQ(NamedGroupId("Tutorial"), 0x7FC66556u);
}

TEST(PersistSystemService, ListenersHearTheEventsOfLoadsAndPurges) {
    cSystemHost host;
    host.Start();
    cQHPersistSystem* system = host.system;
    const uint32_t objd = FourCC("OBJD");
    WritePackage(host.P("user/things.package"), {{Key(objd, 0x6F000001, 1), "not a definition"}});
    ASSERT_TRUE(system->MountPackageFile(cXKString(host.P("user/things.package").c_str())));

    cJBRefPtr<cRecordingListener> listener(new cRecordingListener);
    system->AddListener(listener.Get());
    cIJBPersistResource* resource = nullptr;
    system->GetResource(Key(objd, 0x6F000001, 1), kJBIID_cIJBPersistResource, reinterpret_cast<void**>(&resource),
                        0, 0);
    if (resource)
        resource->Release();
    cIJBPersistDBRecord* record = nullptr;
    ASSERT_TRUE(system->OpenRecord(Key(objd, 0x6F000001, 1), &record, false));
    system->CloseRecord(Key(objd, 0x6F000001, 1), record);
    system->PurgeGameCaches();
    system->TrimCaches();
    const std::string o = std::to_string(objd);
    EXPECT_EQ(listener->events,
              (std::vector<std::string>{"0:0", "6:" + o, "8:" + o, "2:" + o, "3:" + o, "4:" + o, "5:" + o, "9:0",
                                        "10:0", "9:0", "10:0"}));

    // Removing a listener that is not in the list still tells it; a second
    // listener added from a callback is kept.
    cJBRefPtr<cRecordingListener> stranger(new cRecordingListener);
    system->RemoveListener(stranger.Get());
    EXPECT_EQ(stranger->events, (std::vector<std::string>{"1:0"}));
    system->RemoveListener(listener.Get());
    EXPECT_EQ(listener->events.back(), "1:0");
    listener->events.clear();
    system->PurgeGameCaches();
    EXPECT_TRUE(listener->events.empty());
}

TEST(PersistSystemService, StampTablesNeedACacheSegmentAndAStampedRecord) {
    cSystemHost host;
    host.Start();
    cQHPersistSystem* system = host.system;
    const cJBResourceKey key = Key(FourCC("BHAV"), 0x6F000001, 7);
    WritePackage(host.P("user/stamps.package"), {{key, "tree"}});
    ASSERT_TRUE(system->MountPackageFile(cXKString(host.P("user/stamps.package").c_str())));
    cJBVariant value(int32_t{42});
    cIJBVariant* out = nullptr;
    // Without a cache segment nothing is kept.
    EXPECT_FALSE(system->SetStampTableEntry(9, key, value));
    EXPECT_FALSE(system->GetStampTableEntry(9, key, &out));

    WritePackage(host.P("user/cache.package"), {});
    cJBRefPtr<cJBDBSegmentPackedFile> cache(new cJBDBSegmentPackedFile);
    cache->Init();
    cache->SetPath(cXKString(host.P("user/cache.package").c_str()));
    ASSERT_TRUE(cache->Open(true, true));
    system->SetCacheSegment(cache.Get());
    EXPECT_FALSE(system->GetStampTableEntry(9, key, &out));  // no record of table 9 yet
    EXPECT_TRUE(system->SetStampTableEntry(9, key, value));
    ASSERT_TRUE(system->GetStampTableEntry(9, key, &out));
    int32_t number = 0;
    EXPECT_TRUE(out->GetValSint32(number));
    EXPECT_EQ(number, 42);
    out->Release();
    out = nullptr;
    EXPECT_FALSE(system->SetStampTableEntry(9, Key(1, 2, 3), value));  // no record: no stamp

    // The tick writes the table into the cache segment, where a new run
    // reads it.
    system->OnTick(1);
    const cJBResourceKey tableKey = Key(0xAD1A6720, 0, 9);
    EXPECT_TRUE(cache->HasRecord(tableKey));
    system->SetCacheSegment(nullptr);
    host.Stop();
    cache->Close();

    host.Start();
    ASSERT_TRUE(host.system->MountPackageFile(cXKString(host.P("user/stamps.package").c_str())));
    ASSERT_TRUE(cache->Open(true, true));
    host.system->SetCacheSegment(cache.Get());
    ASSERT_TRUE(host.system->GetStampTableEntry(9, key, &out));
    EXPECT_TRUE(out->GetValSint32(number));
    EXPECT_EQ(number, 42);
    out->Release();
    host.system->SetCacheSegment(nullptr);
    cache->Close();
    cache->Shutdown();
}

TEST(PersistSystemService, SpecLoaderOperationsForwardOrFallBack) {
    const cJBResourceKey key = Key(FourCC("OBJD"), 0x6F000001, 10);
    for (bool withLoader : {true, false}) {
        SCOPED_TRACE(withLoader);
        Doubles() = sDoubles{withLoader, false, false, 0, !withLoader};
        Calls().clear();
        cSystemHost host;
        host.Start();
        cQHPersistSystem* system = host.system;
        EXPECT_TRUE(system->RequestBackground(key, 5, 60000, true, false));
        bool found = false;
        void* out = nullptr;
        EXPECT_EQ(system->TakeBackground(key, kJBIID_cIJBPersistResource, &out, &found), withLoader);
        EXPECT_EQ(found, withLoader);
        EXPECT_EQ(system->IsBackgroundAvailable(key), withLoader);
        EXPECT_EQ(system->IsBackgroundQueued(key), withLoader);
        system->NotifySegmentRemoval();
        const std::vector<std::string> forwarded = {"loader Start",       "loader Request 10 10 5 60000 60000",
                                                    "loader Take",        "loader IsAvailable",
                                                    "loader IsQueued",    "loader Clear"};
        EXPECT_EQ(Calls(), withLoader ? forwarded : std::vector<std::string>{});
    }
    Doubles() = sDoubles{};
}

TEST(PersistSystemService, RegisteredObjectsAreHeldAndToldOfRemovedSegments) {
    cSystemHost host;
    host.Start();
    cQHPersistSystem* system = host.system;
    cJBRefPtr<cFakeTracker> tracker(new cFakeTracker);
    cJBRefPtr<cFakeTracker> other(new cFakeTracker);
    system->RegisterObject(3, tracker.Get());
    EXPECT_EQ(system->GetRegisteredObject(3), static_cast<cIJBUnknown*>(tracker.Get()));
    EXPECT_EQ(tracker->GetRefCount(), 2u);
    system->RegisterObject(4, other.Get());
    system->RegisterObject(4, nullptr);
    EXPECT_EQ(system->GetRegisteredObject(4), nullptr);
    EXPECT_EQ(other->GetRefCount(), 1u);

    WritePackage(host.P("user/Family.package"), {{Key(1, 2, 3), "x"}});
    ASSERT_TRUE(system->MountPackageFile(cXKString(host.P("user/Family.package").c_str())));
    ASSERT_TRUE(system->RemoveSegment(host.Mounted("Family.package")));
    EXPECT_EQ(tracker->removedGroups, (std::vector<uint32_t>{system->GetLocalGroupId("family")}));

    system->SetAutoFlushInterval(250);
    EXPECT_EQ(system->GetAutoFlushInterval(), 250u);
    host.Stop();
    EXPECT_EQ(tracker->GetRefCount(), 1u);  // shut-down let go
}

}  // namespace persist_system_service_tests
