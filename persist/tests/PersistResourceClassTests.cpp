// The resource classes of the persistence library as the running program
// reaches them: by class id through the component object, and resources of
// their types loaded through the persistence service from records.

#include <gtest/gtest.h>

#include <string>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/maths/h/JBSurface.h"
#include "framework/system/h/XKCursor.h"
#include "persist/framework/h/JBObjectGraph.h"
#include "persist/framework/h/JBPersistDirectoryWatcher.h"
#include "persist/framework/h/JBPersistDirectors.h"
#include "persist/framework/h/XKCursorResource.h"
#include "persist/framework/h/XKImageFileCodec.h"
#include "persist/framework/h/XKImageResource.h"
#include "persist/framework/h/XKTokenStream.h"
#include "persist/framework/h/XKWinKeyAccelerator.h"
#include "persist/tests/PersistFolderTestSupport.h"
#include "persist/tests/PersistImageTestSupport.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_resource_class_tests {

using namespace k2gpersist;

constexpr uint32_t kSettingsType = 0x7E5B0001;

// A token resource whose class id is its type.
class cSettings final : public cJBPersistResource, public cIJBTokenSerializable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBTokenSerializable*>(this), iid, out,
                                 {kJBIID_cIJBTokenSerializable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    bool ReadTokens(cIJBTokenStream* stream) override { return stream->GetSint32({3, kJBTokenSint32, 1}, volume, 0); }
    bool WriteTokens(cIJBTokenStream* stream) override { return stream->SetSint32({3, kJBTokenSint32, 1}, volume, 0); }
    bool PrefersText() override { return true; }
    int32_t volume = 0;
};

cIJBUnknown* CreateSettings() { return static_cast<cIJBPersistResource*>(new cSettings); }

class cSettingsDirector final : public cJBCOMDirector {
public:
    cSettingsDirector() { RegisterClassFactory(kSettingsType, &CreateSettings); }
    uint32_t GetDirectorID() override { return 0x7E5BD1D1; }
};

cSettingsDirector* SettingsDirector() {
    static cSettingsDirector director;
    return &director;
}

TEST(PersistResourceClasses, TheDirectorsMakeEveryClassAndTheServiceLoadsTheirResources) {
    // The program's directors: the framework's classes (images among them)
    // and the persistence library's.
    GetProgramDirector()->AddDirector(GetFrameWorkClassDirector());
    GetProgramDirector()->AddDirector(GetPersistDirectorA());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        cJBFrameWork* framework = StartPersistFrameWork(SettingsDirector());
        cIJBPersistResourceManager* manager = GetResourceManager();
        ASSERT_NE(manager, nullptr);

        const struct {
            uint32_t classId;
            uint32_t iid;
        } classes[] = {
            {kJBCLSID_cXKTokenResourceFactory, kJBIID_cIJBResourceFactory},
            {kJBCLSID_cXKWinKeyAcceleratorFactory, kJBIID_cIJBResourceFactory},
            {kJBCLSID_cJBObjectGraphCollector, kJBIID_cIJBObjectLinkCollector},
            {kJBCLSID_cJBObjectGraphReader, kJBIID_cIJBObjectReadStream},
            {kJBCLSID_cJBObjectGraphWriter, kJBIID_cIJBObjectWriteStream},
            {kJBCLSID_cJBPersistDirectoryWatcher, kJBIID_cIJBPersistDirectoryWatcher},
            {kJBCLSID_cXKImageResourceFactory, kJBIID_cIJBImageCodec},
            {kJBCLSID_cXKImageFileCodec, kJBIID_cIJBImageFileCodec},
            {kJBCLSID_cXKCursor, kJBIID_cXKCursor},
            {kJBCLSID_cXKCursorResourceFactory, kJBIID_cIJBCursorLoader},
        };
        for (const auto& c : classes) {
            void* object = nullptr;
            ASSERT_TRUE(GetCOM()->GetClassObject(c.classId, c.iid, &object)) << std::hex << c.classId;
            static_cast<cIJBUnknown*>(object)->Release();
        }

        // Resources of each kind through their factories' class ids.
        ASSERT_TRUE(manager->RegisterFactory(kJBCLSID_cXKTokenResourceFactory, kSettingsType, nullptr));
        ASSERT_TRUE(manager->RegisterFactory(kJBCLSID_cXKWinKeyAcceleratorFactory, kJBResourceTypeKeyAccelerators,
                                             nullptr));
        ASSERT_TRUE(manager->RegisterFactory(kJBCLSID_cXKImageResourceFactory, kJBResourceTypeImage, nullptr));
        ASSERT_TRUE(manager->RegisterFactory(kJBCLSID_cXKCursorResourceFactory, kJBResourceTypeCursor, nullptr));
        auto segment = NewSegment();
        segment->stored[Key(kSettingsType, 0, 1)] = BytesOf("TKT1\r\nVolume[ 3, 4, 1 ]= -12, \r\nE[ 1, 3, 1 ]= 0, ");
        segment->stored[Key(kJBResourceTypeKeyAccelerators, 0, 1)] = BytesOf("control s = 0x8001");
        segment->stored[Key(kJBResourceTypeImage, 0, 1)] = k2gimages::Targa(2, 1, 1, 24, 0x20, {0, 0, 0xFF});
        segment->stored[Key(kJBResourceTypeCursor, 0, 1)] = k2gimages::Cursor(k2gimages::CursorSpec{});
        ASSERT_TRUE(manager->AddSegment(segment.Get()));

        cJBRefPtr<cIJBTokenSerializable> settings;
        ASSERT_TRUE(manager->GetResource(Key(kSettingsType, 0, 1), kJBIID_cIJBTokenSerializable,
                                         settings.ReceiveInto(), 0, 0));
        EXPECT_EQ(static_cast<cSettings*>(settings.Get())->volume, -12);
        cJBRefPtr<cIXKWinKeyAcceleratorRes> keys;
        EXPECT_TRUE(manager->GetResource(Key(kJBResourceTypeKeyAccelerators, 0, 1), kJBIID_cIXKWinKeyAcceleratorRes,
                                         keys.ReceiveInto(), 0, 0));
        cJBRefPtr<cIJBImageResource> image;
        ASSERT_TRUE(manager->GetResource(Key(kJBResourceTypeImage, 0, 1), kJBIID_cIJBImageResource,
                                         image.ReceiveInto(), 0, 0));
        cJBRefPtr<cIJBSurface> pixels = cJBRefPtr<cIJBSurface>::Adopt(image->GetImage());
        EXPECT_EQ(pixels->GetWidth(), 1);
        cJBRefPtr<cIJBCursorResource> cursor;
        EXPECT_TRUE(manager->GetResource(Key(kJBResourceTypeCursor, 0, 1), kJBIID_cIJBCursorResource,
                                         cursor.ReceiveInto(), 0, 0));

        // Saved back: the token resource in its text form.
        ASSERT_TRUE(manager->SaveResourceByKey(Key(kSettingsType, 0, 1), segment.Get()));
        EXPECT_EQ(segment->stored[Key(kSettingsType, 0, 1)],
                  BytesOf("TKT1\r\n[ 3, 4, 1 ]= -12, \r\nTK_TKR_End[ 1, 3, 1 ]= 0, "));

        settings.Reset();
        keys.Reset();
        image.Reset();
        pixels.Reset();
        cursor.Reset();
        EXPECT_TRUE(FrameWorkShutDown());
        delete framework;
    }
    EXPECT_EQ(GetPersistDirectorA()->GetDirectorID(), kJBDirectorID_PersistImage);
}

}  // namespace persist_resource_class_tests
