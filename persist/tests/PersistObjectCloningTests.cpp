#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/framework/h/JBRawDataResource.h"
#include "persist/game/h/QHObjectCloning.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistDBSegment.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"
#include "persist/tests/PersistSystemTestSupport.h"

namespace persist_object_cloning_tests {

using k2gfolder::ObjdBytes;
using k2gfolder::sObjd;
using k2gsystem::Key;
using k2gsystem::WritePackage;

// The groups of the source packages (named groups, so the packages keep
// them as stored).
constexpr uint32_t kChair = 0x7F00C001;
constexpr uint32_t kDesk = 0x7F00D001;
constexpr uint32_t kLamp = 0x7F00E001;
constexpr uint32_t kSofa = 0x7F00F001;
constexpr uint32_t kRawType = 0x7E570D01;

// A TREE resource (and, in these tests, an OBJf): its GUID, read and
// written as one 32-bit word.
class cTestTree final : public cJBPersistResource, public cIQHTreeGuid, public cIJBStreamable {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTreeGuid*>(this), iid, out, {kJBIID_cIQHTreeGuid}) ||
               JBAnswerInterface(static_cast<cIJBStreamable*>(this), iid, out, {kJBIID_cIJBStreamable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    void SetGuid(uint32_t g) override { guid = g; }
    bool Write(cXKOStream& stream) override { return stream.WriteUInt32(guid); }
    bool Read(cXKIStream& stream) override { return stream.ReadUInt32(&guid); }
    uint32_t GetClassId() override { return kQHTypeTREE; }
    uint32_t guid = 0;

private:
    ~cTestTree() override = default;
};

std::string TreeBytes(uint32_t guid) { return std::string(reinterpret_cast<const char*>(&guid), 4); }

class PersistObjectCloning : public ::testing::Test {
protected:
    void SetUp() override {
        k2gfolder::RegisterFolderDoubles(*k2gsystem::GetDoublesDirector());
        // OBJf records are one word as well.
        for (uint32_t type : {kQHTypeTREE, kQHTypeOBJf})
            k2gsystem::GetDoublesDirector()->RegisterClassFactory(
                type, []() -> cIJBUnknown* { return static_cast<cIQHTreeGuid*>(new cTestTree); });
    }
    // Mounts the objects folder with the packages written so far.
    void Start() {
        host.Start();
        ASSERT_TRUE(host.system->MountContent(kQHMountObjects));
        ASSERT_TRUE(host.system->RegisterFactory(kJBCLSID_cJBRawDataResourceFactory, kRawType, nullptr));
    }
    void Write(const std::string& rel, const std::map<cJBResourceKey, std::string>& records) {
        std::filesystem::create_directories(std::filesystem::path(host.P(rel)).parent_path());
        WritePackage(host.P(rel), records);
    }
    uint32_t Group(const char* name) { return host.system->GetLocalGroupId(name); }
    // A type standing for instance of the group.
    cJBRefPtr<cIQHObjectType> Type(uint32_t group, int16_t instance) {
        cJBRefPtr<cIQHObjectType> type(static_cast<cIQHObjectType*>(new k2gfolder::cFakeType));
        type->SetOwner(group, nullptr);
        type->SetInstance(instance);
        return type;
    }
    cJBRefPtr<cIQHObjectDefinition> Objd(const cJBResourceKey& key) {
        cJBRefPtr<cIQHObjectDefinition> out;
        host.system->LoadResourceUncached(key, kJBIID_cIQHObjectDefinition, out.ReceiveInto(), 0, 0);
        return out;
    }
    static std::string Name(cIQHObjectDefinition* objd) {
        cXKString name;
        objd->GetName(name);
        return name.CStr();
    }
    uint32_t Field(cIQHObjectDefinition* objd, int32_t field) { return static_cast<uint32_t>(objd->GetFieldValue(field)); }
    bool Clone(cIQHObjectType* type, const char* name, cJBRefPtr<cIQHPersistDBSegment>& out, uint32_t guid = 0) {
        const cXKString display("Seat");
        return QHClonePackage(kJBIID_cIQHPersistDBSegment, out.ReceiveInto(), kQHMountClassUserData, type,
                              cXKString(host.P("user/Clones").c_str()), cXKString(name), &display, false, true, guid);
    }

    k2gsystem::cSystemHost host;
};

TEST_F(PersistObjectCloning, PackagesCopyUnderNewNamesWithNewGuids) {
    // The lead tile of a multi-tile object (field 63 set, no tile position).
    cJBRefPtr<k2gfolder::cFakeObjd> lead(new k2gfolder::cFakeObjd);
    lead->name = "Chair";
    lead->SetField(kQHFieldGuid, 0x100);
    lead->SetField(kQHFieldObjectType, 4);
    lead->SetField(kQHFieldMultiTileGroup, 1);
    lead->SetField(kQHFieldTilePosition, -1);
    lead->SetField(kQHFieldMultiTileLead, 1);
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    lead->Write(*stream);
    const std::string leadBytes(reinterpret_cast<const char*>(stream->GetBuffer()), stream->GetSize());
    sObjd part{"Chair", 0x101, 16};
    part.multiTileGroup = 1;
    part.tilePosition = 0x0102;
    Write("data0/Res/Objects/Chair.package", {{Key(kQHTypeOBJD, kChair, 1), leadBytes},
                                              {Key(kQHTypeOBJD, kChair, 2), ObjdBytes(part)},
                                              {Key(kQHTypeTREE, kChair, 1), TreeBytes(0x100)},
                                              {Key(kQHTypeNREF, kChair, 1), "names"},
                                              {Key(kRawType, kChair, 5), "raw"},
                                              {Key(kRawType, 0x7E57AAAA, 5), "another group"}});
    Write("data0/Res/Objects/Chair.string.package", {{Key(kRawType, kChair, 9), "texts"}});
    Start();
    const uint32_t chair = kChair;

    cJBRefPtr<cIQHPersistDBSegment> out;
    ASSERT_TRUE(Clone(Type(chair, 1).Get(), "MyChair", out));
    ASSERT_TRUE(out);
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Clones/MyChair.package")));
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Clones/MyChair.string.package")));
    const uint32_t mine = Group("MyChair");
    EXPECT_EQ(out->GetDefaultGroup(), mine);

    cJBRefPtr<cIQHObjectDefinition> first = Objd(Key(kQHTypeOBJD, mine, 1));
    cJBRefPtr<cIQHObjectDefinition> second = Objd(Key(kQHTypeOBJD, mine, 2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Name(first.Get()), "Seat - Lead");
    EXPECT_EQ(Name(second.Get()), "Seat - 1, 2");
    EXPECT_NE(Field(first.Get(), kQHFieldGuid), 0u);
    EXPECT_NE(Field(first.Get(), kQHFieldGuid), Field(second.Get(), kQHFieldGuid));
    EXPECT_EQ(Field(first.Get(), kQHFieldSubstitute), Field(first.Get(), kQHFieldGuid));
    EXPECT_EQ(Field(first.Get(), kQHFieldTemplateGuid), 0x100u);  // kept origin
    EXPECT_EQ(Field(second.Get(), kQHFieldTemplateGuid), 0x101u);
    EXPECT_EQ(Field(first.Get(), kQHFieldContentPacks), 16u);  // type 4 is marked
    EXPECT_EQ(Field(second.Get(), kQHFieldObjectType), 2u);    // type 16 becomes 2
    cJBRefPtr<cIJBPersistResource> tree;
    ASSERT_TRUE(host.system->LoadResourceUncached(Key(kQHTypeTREE, mine, 1), kJBIID_cIJBPersistResource,
                                                  tree.ReceiveInto(), 0, 0));
    auto* copiedTree = dynamic_cast<cTestTree*>(tree.Get());
    ASSERT_NE(copiedTree, nullptr);
    EXPECT_EQ(copiedTree->guid, Field(first.Get(), kQHFieldGuid));  // every TREE gets the first GUID
    EXPECT_FALSE(host.system->HasRecord(Key(kQHTypeNREF, mine, 1)));
    EXPECT_EQ(k2gsystem::ReadText(*out->GetSegment(), Key(kRawType, mine, 5)), "raw");
    EXPECT_FALSE(host.system->HasRecord(Key(kRawType, 0x7E57AAAA, 5)) &&
                 out->GetSegment()->HasRecord(Key(kRawType, 0x7E57AAAA, 5)));
    EXPECT_TRUE(host.system->HasRecord(Key(kRawType, mine, 9)));
    // The originals are untouched, in memory too.
    cJBRefPtr<cIQHObjectDefinition> original;
    ASSERT_TRUE(host.system->GetResource(Key(kQHTypeOBJD, chair, 1), kJBIID_cIQHObjectDefinition,
                                         original.ReceiveInto(), 0, 0));
    EXPECT_EQ(Name(original.Get()), "Chair");
    EXPECT_EQ(Field(original.Get(), kQHFieldGuid), 0x100u);
}

TEST_F(PersistObjectCloning, SuffixesFollowTheSourceFileNames) {
    // Two packages without a '.' in their names, and a group held only by a
    // ".string" package.
    Write("data0/Res/Objects/Desk.package", {{Key(kRawType, kDesk, 1), "a"}});
    Write("data0/Res/Objects/More/Desk.package", {{Key(kRawType, kDesk, 2), "b"}});
    Write("data0/Res/Objects/Lamp.string.package", {{Key(kRawType, kLamp, 1), "c"}});
    Start();
    cJBRefPtr<cIQHPersistDBSegment> out;
    ASSERT_TRUE(Clone(Type(kDesk, 1).Get(), "MyDesk", out));
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Clones/MyDesk.package")));
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Clones/MyDesk.1.package")));
    cXKString path;
    out->GetSegment()->GetPath(path);
    EXPECT_NE(std::string(path.CStr()).find("MyDesk.package"), std::string::npos);

    cJBRefPtr<cIQHPersistDBSegment> none;
    EXPECT_FALSE(Clone(Type(kLamp, 1).Get(), "MyLamp", none));
    EXPECT_FALSE(none);
    EXPECT_TRUE(std::filesystem::exists(host.P("user/Clones/MyLamp.string.package")));
}

TEST_F(PersistObjectCloning, DefinitionsCopyUnderTheNextInstanceUnlessTheNameIsTaken) {
    Write("data0/Res/Objects/Sofa.package", {{Key(kQHTypeOBJD, kSofa, 1), ObjdBytes({"Sofa", 0x200, 16})},
                                             {Key(kQHTypeOBJD, kSofa, 3), ObjdBytes({"Couch", 0x201, 4})},
                                             {Key(kQHTypeOBJf, kSofa, 1), TreeBytes(7)}});
    Start();
    const uint32_t sofa = kSofa;
    cJBRefPtr<cIQHObjectType> type = Type(sofa, 1);
    EXPECT_FALSE(QHCloneDefinition(type.Get(), cXKString("Couch")));
    EXPECT_FALSE(host.system->HasRecord(Key(kQHTypeOBJD, sofa, 4)));

    ASSERT_TRUE(QHCloneDefinition(type.Get(), cXKString("Sofa Copy")));
    cJBRefPtr<cIQHObjectDefinition> copy = Objd(Key(kQHTypeOBJD, sofa, 4));
    ASSERT_TRUE(copy);
    EXPECT_EQ(Name(copy.Get()), "Sofa Copy");
    EXPECT_EQ(Field(copy.Get(), kQHFieldTemplateGuid), 0x200u);
    EXPECT_NE(Field(copy.Get(), kQHFieldGuid), 0x200u);
    EXPECT_EQ(Field(copy.Get(), kQHFieldObjectType), 2u);
    EXPECT_TRUE(host.system->HasRecord(Key(kQHTypeOBJf, sofa, 4)));
    // A definition that is not there.
    EXPECT_FALSE(QHCloneDefinition(Type(sofa, 9).Get(), cXKString("Ghost")));
}

}  // namespace persist_object_cloning_tests
