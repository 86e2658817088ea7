#include <gtest/gtest.h>

#include <cstdint>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHTypedResource.h"
#include "persist/game/source/QHObjectFolderClass.h"
#include "persist/tests/PersistSystemTestSupport.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeTable.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/BehaviourTestSupport.h"

namespace objecttypetests {

using behaviourtests::Make;

struct sType {
    cJBRefPtr<cIQHObjectType> type;
    cJBRefPtr<cIQHObjectDefinition> definition;
};

// A type with a definition whose fields are set from pairs.
sType NewType(std::initializer_list<std::pair<int32_t, int32_t>> fields = {}) {
    sType t{Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType),
            Make<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition)};
    for (auto [index, value] : fields)
        t.definition->SetField(index, value);
    t.type->SetDefinition(t.definition.Get());
    return t;
}

TEST(ObjectType, IdentityKeyNameAndGroups) {
    auto type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    cIJBPersistResource* part = type->GetResourcePart();
    EXPECT_EQ(part->GetType(), kQHCLSID_cQHObjectType);
    EXPECT_EQ(part->GetInstance(), 0xFFFFFFFFu);
    type->SetInstance(-2);
    EXPECT_EQ(part->GetInstance(), 0xFFFFFFFEu);
    EXPECT_EQ(type->GetInstance(), -2);
    cJBRefPtr<cIQHObjectType> back;
    ASSERT_TRUE(part->QueryInterface(kJBIID_cIQHObjectType, back.ReceiveInto()));
    EXPECT_EQ(back.Get(), type.Get());

    type->SetOwner(0x7F000010, nullptr);
    auto other = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    EXPECT_FALSE(type->IsSameGroup(other.Get()));
    other->SetOwner(0x7F000010, nullptr);
    EXPECT_TRUE(type->IsSameGroup(other.Get()));
    EXPECT_FALSE(type->IsSameGroup(nullptr));
    EXPECT_EQ(type->GetInteger(), -1);

    auto t = NewType();
    t.type->SetName("Lamp");
    cXKString name;
    t.definition->GetName(name);
    EXPECT_STREQ(name.CStr(), "Lamp");
    EXPECT_STREQ(t.type->GetNameChars(), "Lamp");
    // A type without a description or owner describes itself as empty.
    t.type->GetDescription(name);
    EXPECT_STREQ(name.CStr(), "");
    t.type->SetDescription(cXKString("bright"));
    t.type->GetDescription(name);
    EXPECT_STREQ(name.CStr(), "bright");
}

TEST(ObjectType, DefinitionQueriesWithAndWithoutADefinition) {
    auto bare = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    int32_t code = 99;
    EXPECT_EQ(bare->GetBuildCategory(code), -1);
    EXPECT_EQ(code, 99);
    EXPECT_EQ(bare->Field99(), 0);
    EXPECT_EQ(bare->Field202(), 0u);
    EXPECT_EQ(bare->QueryKind(0), 0);
    EXPECT_EQ(bare->GetTableId(), 0);
    EXPECT_FALSE(bare->IsMultiTilePart());
    EXPECT_EQ(bare->GetInteractionTable(false), nullptr);
    EXPECT_EQ(bare->ClassifyObject(nullptr), kQHObjectClassUnknown);
    EXPECT_EQ(bare->ClassifyObject(bare.Get()), kQHObjectClassUnknown);

    auto t = NewType({{99, 5}, {202, 0x1234}, {204, 0x10005}, {9, 2}, {10, 1}, {11, 0x0102}});
    EXPECT_EQ(t.type->Field99(), 5);
    EXPECT_EQ(t.type->Field202(), 0x1234u);
    EXPECT_EQ(t.type->Field204(), 5);  // the low 16 bits of the 32-bit field
    EXPECT_TRUE(t.type->IsKind2Or17());
    EXPECT_TRUE(t.type->IsKind2AndNotState1());
    t.type->SetState(1);
    EXPECT_FALSE(t.type->IsKind2AndNotState1());
    EXPECT_TRUE(t.type->IsMultiTilePart());
    t.definition->SetField(11, -1);
    EXPECT_FALSE(t.type->IsMultiTilePart());  // the master

    // Table ids: negative ones other than -1 give 0, and -1 without a
    // related type too.
    for (auto [field7, id] : {std::pair{12, 12}, std::pair{-1, 0}, std::pair{-5, 0}}) {
        t.definition->SetField(7, field7);
        EXPECT_EQ(t.type->GetTableId(), id) << field7;
    }
    EXPECT_EQ(t.type->GetInteractionTable(true), nullptr);
}

TEST(ObjectType, BuildCategoriesAndKinds) {
    const struct {
        int32_t a, b, result, code;
    } builds[] = {{1, 8, 7, 145},  {1, 32, 10, 145}, {1, 256, 5, 200}, {1, 512, 6, 200}, {8, 1, 11, 145},
                  {8, 2, 12, 145}, {8, 4, 12, 145},  {8, 8, 13, 145},  {8, 16, 7, 200},  {8, 256, 8, 200},
                  {1, 4, -1, 145}, {0, 0, -1, 145},  {8, 32, -1, 145}};
    for (auto c : builds) {
        auto t = NewType({{69, c.a}, {74, c.b}});
        int32_t code = 0;
        EXPECT_EQ(t.type->GetBuildCategory(code), c.result) << c.a << "/" << c.b;
        EXPECT_EQ(code, c.code) << c.a << "/" << c.b;
    }
    auto t = NewType({{82, 7}, {88, -3}, {89, 0x81}, {17, 0x20}});
    const struct {
        int32_t kind, value;
    } kinds[] = {{0, 7}, {6, -3}, {7, 1}, {8, 0}, {13, 0}, {14, 0}, {19, 1}, {20, 1}, {21, 0}, {-1, 0}};
    for (auto k : kinds)
        EXPECT_EQ(t.type->QueryKind(k.kind), k.value) << k.kind;
}

TEST(ObjectType, UsesKeepTheLoadedPartsUntilTheLastUserGoes) {
    auto type = Make<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
    cJBRefPtr<cIJBUnknown> texts(QHCreateCatalogTexts());
    // Without a definition the catalog text is only what was set.
    type->SetCatalogText(texts.Get());
    EXPECT_NE(type->GetCatalogText(), nullptr);
    EXPECT_EQ(type->AddUse(), 1);
    type->SetKeep(true);
    EXPECT_EQ(type->ReleaseUse(), 0);
    EXPECT_TRUE(type->IsInUse());
    EXPECT_NE(type->GetCatalogText(), nullptr);  // kept: not unloaded
    type->SetKeep(false);
    EXPECT_FALSE(type->IsInUse());
    EXPECT_EQ(type->GetCatalogText(), nullptr);  // unloaded now
    // Releasing below zero stays at zero.
    type->SetCatalogText(texts.Get());
    EXPECT_EQ(type->ReleaseUse(), 0);
    EXPECT_EQ(type->GetCatalogText(), nullptr);
}

TEST(ObjectType, OnlyTemplatesCountTheirUses) {
    for (int32_t kind : {16, 4}) {
        auto t = NewType({{9, kind}, {44, 3}});
        t.type->BumpDefinitionCounter();
        EXPECT_EQ(t.definition->GetFieldValue(44), kind == 16 ? 4 : 3);
    }
}

TEST(ObjectType, InteractionTablesComeFromTheSimulatorSystemByGroup) {
    behaviourtests::cSimHost host;
    host.Start();
    auto table = Make<cIQHTreeTable>(&QHCreateTreeTable, kJBIID_cIQHTreeTable);
    // Nothing under the tree provider's group (none here: 0); the semi-global
    // group has the table.
    host.system->Put(behaviourtests::Key(0x54544142, 0x7F000020, 0xFFFFFF85), table.Get());
    auto t = NewType({{7, static_cast<int16_t>(0xFF85)}});
    EXPECT_EQ(t.type->GetTableId(), 0);  // a negative id other than -1
    t.definition->SetField(7, 0x85);
    t.type->SetSecondOwner(0x7F000020, nullptr);
    host.system->Put(behaviourtests::Key(0x54544142, 0x7F000020, 0x85), table.Get());
    EXPECT_EQ(t.type->GetInteractionTable(true), table.Get());
    EXPECT_TRUE(t.type->HasInteractionTable());
    EXPECT_FALSE(t.type->TableFlag());
    table->SetDirty(1);
    EXPECT_TRUE(t.type->TableFlag());
    t.type->SetInteractionTable(nullptr);
    EXPECT_FALSE(t.type->HasInteractionTable());
    t.type.Reset();
    host.Stop();
}

// Through the persistence system: tables and slots in the type's package.
class ObjectTypeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        host.Start();
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        ASSERT_TRUE(host.system->RegisterFactory(kQHCLSID_cQHTypedResourceFactory, kQHTypeOBJf, nullptr));
        file = Open("user/Lamp.package", 1);
    }
    void TearDown() override {
        QHSetVMComponents(sQHVMComponents{});
        file.Reset();
        host.Stop();
    }
    cJBRefPtr<cIQHResourceFile> Open(const std::string& path, uint32_t mode) {
        cJBRefPtr<cIQHResourceFile> f;
        EXPECT_TRUE(GetCOM()->GetClassObject(kQHCLSID_cQHResourceFile, kJBIID_cIQHResourceFile, f.ReceiveInto()));
        f->Open(cXKString(host.P(path).c_str()), mode);
        return f;
    }
    // A type of the package, its trees looked up there too.
    sType InPackage(cIQHResourceFile* package, int16_t instance, std::initializer_list<std::pair<int32_t, int32_t>> fields) {
        sType t = NewType(fields);
        t.type->SetOwner(package->GetGroup(), package);
        t.type->SetInstance(instance);
        auto finder = Make<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        finder->Init(0, nullptr, nullptr, package, nullptr);
        t.type->SetTreeProvider(finder.Get());
        return t;
    }

    k2gsystem::cSystemHost host;
    cJBRefPtr<cIQHResourceFile> file;
};

TEST_F(ObjectTypeFiles, AMissingFunctionTableIsMadeStoredAndFoundAgain) {
    sType lamp = InPackage(file.Get(), 12, {});
    auto* table = static_cast<cIQHObjectFunctionTable*>(lamp.type->GetFunctionTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(lamp.type->GetFunctionTable(), table);
    table->EntryAt(0)->SetActionTree(0x1001);
    // The entry trees: entry 1 names no tree, so it is 0 without asking.
    EXPECT_EQ(lamp.type->EntryTree1(), 0);
    EXPECT_NE(lamp.type->EntryTree0(), -1);

    // Another type of the same instance finds the stored table.
    sType again = InPackage(file.Get(), 12, {});
    EXPECT_NE(again.type->GetFunctionTable(), nullptr);

    // A package that takes nothing still leaves the type its new table.
    cJBRefPtr<cIQHResourceFile> shut = Open("user/Missing.package", 2);
    sType stuck = InPackage(shut.Get(), 3, {});
    EXPECT_NE(stuck.type->GetFunctionTable(), nullptr);
    // Without a package to look in, nothing is made.
    sType lost = NewType();
    EXPECT_EQ(lost.type->GetFunctionTable(), nullptr);
}

TEST_F(ObjectTypeFiles, SlotResourcesAreLoadedOnceAndCachedEvenWhenEmpty) {
    sType lamp = InPackage(file.Get(), 12, {});
    cJBRefPtr<cIQHSlotResource> first, second;
    ASSERT_TRUE(lamp.type->GetSlotResource(100, kJBIID_cIQHSlotResource, first.ReceiveInto()));
    ASSERT_TRUE(lamp.type->GetSlotResource(100, kJBIID_cIQHSlotResource, second.ReceiveInto()));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_TRUE(first->GetRecords().empty());
    cJBResourceKey key;
    first->GetResourcePart()->GetKey(key);
    EXPECT_EQ(key.type, kQHCLSID_cQHSlotResource);
    EXPECT_EQ(key.group, file->GetGroup());
    EXPECT_EQ(key.instance, 100u);
    // Unloading empties the cache; the resource manager still has it.
    lamp.type->Unload();
    cJBRefPtr<cIQHSlotResource> third;
    ASSERT_TRUE(lamp.type->GetSlotResource(100, kJBIID_cIQHSlotResource, third.ReceiveInto()));
    EXPECT_EQ(third.Get(), first.Get());
}

TEST_F(ObjectTypeFiles, CatalogTextsFallBackToTheName) {
    sType lamp = InPackage(file.Get(), 12, {{41, 5}});
    lamp.type->SetName("Lamp");
    cXKString text;
    ASSERT_TRUE(lamp.type->CopyCatalogText(text));
    EXPECT_STREQ(text.CStr(), "*Lamp");
    ASSERT_TRUE(lamp.type->CatalogTextQuery1(text));
    EXPECT_STREQ(text.CStr(), "*Lamp");
    ASSERT_TRUE(lamp.type->CatalogTextQuery4(text));
    EXPECT_STREQ(text.CStr(), "*Lamp");
    EXPECT_NE(lamp.type->GetCatalogText(), nullptr);
}

TEST_F(ObjectTypeFiles, PersonsTakeTheirTemplatesTableId) {
    cJBRefPtr<cQHObjectFolder> folder(new cQHObjectFolder);
    folder->MarkLoaded();
    sType pattern = InPackage(file.Get(), 1, {{202, 0x510}, {9, 16}, {7, 0x88}});
    sType person = InPackage(file.Get(), 2, {{202, 0x511}, {9, 2}, {7, -1}, {203, 0x510}});
    ASSERT_TRUE(folder->FileType(pattern.type.Get(), nullptr));
    ASSERT_TRUE(folder->FileType(person.type.Get(), nullptr));
    static cIJBUnknown* registry;
    registry = static_cast<cIQHObjectFolder*>(folder.Get());
    sQHVMComponents components;
    components.definitionRegistry = [] { return registry; };
    QHSetVMComponents(components);
    EXPECT_EQ(person.type->GetRelatedType(), pattern.type.Get());
    EXPECT_EQ(person.type->GetTableId(), 0x88);
    EXPECT_EQ(person.type->CatalogLookup(), static_cast<cIJBUnknown*>(pattern.type.Get()));
    EXPECT_EQ(pattern.type->GetRelatedType(), nullptr);
    folder->Shutdown();
}

}  // namespace objecttypetests
