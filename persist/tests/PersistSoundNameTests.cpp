#include "persist/game/h/QHSoundNameLookup.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocale.h"
#include "persist/game/h/QHMemoryRecord.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace soundnametests {

using k2gsystem::cSystemHost;

std::string LE16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
// An entry of the stored form that carries every language: code, text,
// comment.
std::string Entry(const std::string& value) { return std::string("\x01", 1) + value + '\0' + '\0'; }

class SoundNames : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        ASSERT_TRUE(host.RegisterLocale());
        ASSERT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, file.ReceiveInto()));
        ASSERT_EQ(file->Open(cXKString(host.P("user/Sounds.package").c_str()), 1), 0);
    }
    void TearDown() override {
        file.Reset();
        host.Stop();
    }
    void Put(uint32_t type, uint16_t id, const std::string& payload, const char* name) {
        ASSERT_EQ(file->WriteResource(k2gsystem::MemoryRecordOf(payload).Get(), type, id, cXKString(name), 1), 0);
    }

    cSystemHost host;
    cJBRefPtr<cIQHResourceFile> file;
};

TEST_F(SoundNames, TheNamesTableComesBeforeTheSoundResource) {
    Put(kQHTypeSoundResource, 3, "RIFF", "door creak");
    Put(kQHTypeSoundResource, 4, "RIFF", "doorbell");
    cJBRefPtr<cIQHSoundNameLookup> lookup = cJBRefPtr<cIQHSoundNameLookup>::Adopt(QHCreateSoundNameLookup());
    cXKString name;

    // Without a names table, the sound resource's own name.
    ASSERT_TRUE(lookup->Load(file.Get(), 3));
    lookup->GetName(name);
    EXPECT_STREQ(name.CStr(), "door creak");
    EXPECT_EQ(lookup->GetSoundNumber(), 3u);

    // Entry n + 1 of the table names sound n, even when the sound exists.
    Put(kQHTypeSoundNames, kQHSoundNamesInstance,
        LE16(0xFFFD) + LE16(4) + Entry("silence") + Entry("one") + Entry("two") + Entry("three"), "Sound names");
    ASSERT_TRUE(lookup->Load(file.Get(), 3));
    lookup->GetName(name);
    EXPECT_STREQ(name.CStr(), "three");
    ASSERT_TRUE(lookup->Load(file.Get(), 4));  // past the table: the resource
    lookup->GetName(name);
    EXPECT_STREQ(name.CStr(), "doorbell");
    EXPECT_EQ(lookup->GetSoundNumber(), 4u);

    // Neither: false, and the last name and number stay.
    EXPECT_FALSE(lookup->Load(file.Get(), 9));
    lookup->GetName(name);
    EXPECT_STREQ(name.CStr(), "doorbell");
    EXPECT_EQ(lookup->GetSoundNumber(), 4u);
    EXPECT_FALSE(lookup->Load(nullptr, 1));
    EXPECT_FALSE(lookup->Reserved4(0));
    lookup->SetName(cXKString("set"));
    lookup->SetSoundNumber(12);
    lookup->GetName(name);
    EXPECT_STREQ(name.CStr(), "set");
    EXPECT_EQ(lookup->GetSoundNumber(), 12u);
}

}  // namespace soundnametests
