#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHStringTable.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/ObjectRecordFakes.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace objrecordtests {

// Little-endian bytes of the layouts older records have.
struct Bytes {
    std::string s;
    Bytes& I16(int16_t v) { return Raw(&v, 2); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& U32(uint32_t v) { return Raw(&v, 4); }
    Bytes& F32(float v) { return Raw(&v, 4); }
    Bytes& Words(int n, int16_t first) {
        for (int i = 0; i < n; ++i)
            I16(static_cast<int16_t>(first + i));
        return *this;
    }
    Bytes& Text(const std::string& t) {
        s.push_back(static_cast<char>(t.size()));
        s += t;
        return *this;
    }
    Bytes& Raw(const void* p, std::size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// Object data words a record of the version holds (from 11 on).
int DataWords(int v) {
    const int steps[][2] = {{192, 108}, {191, 104}, {188, 103}, {187, 102}, {182, 101}, {179, 99},
                            {178, 98},  {163, 88},  {153, 87},  {152, 86},  {148, 85},  {145, 84},
                            {137, 83},  {134, 80},  {126, 79},  {125, 78}};
    for (const auto& s : steps)
        if (v >= s[0])
            return s[1];
    return 72;
}

// A record of version v as that version's writer laid it out: position
// (x 2, y 1 tiles), level 2, id 12 where stored, ten attributes, two
// semi-attributes, temps 50.., data words 1000.., one object-array row
// (7, 8), one cursor 0, owner value 6, one string "s", second flags 0x11,
// no frames, an empty relationship block and one held object id 4.
std::string OldRecord(int v, int storedRows = 1) {
    Bytes b;
    if (v > 102)
        b.F32(0).F32(0).F32(0).F32(0).F32(1.0f).F32(2.0f);
    else
        b.I32(0).I32(0).I32(0).I32(0).I32(16).I32(32);
    if (v > 24)
        b.I32(2);
    if (v < 47)
        b.I16(12);
    b.I16(1);
    if (v == 55)
        b.I32(0x30);
    else if (v >= 105)
        b.F32(0.5f);
    if (v >= 116)
        b.I32(44);
    if (v >= 134)
        b.I16(3);
    if (v == 0) {
        b.Words(8, 20).Words(8, 50).Words(24, 0).Words(32, 1000);
    } else if (v <= 10) {
        b.Words(8, 20).Words(8, 50).Words(36, 1000);
    } else {
        if (v < 24)
            b.Words(8, 20);
        else
            b.I16(10).Words(10, 20);
        if (v >= 122)
            b.I16(2).Words(2, 90);
        b.Words(8, 50).Words(DataWords(v), 1000);
        if (v >= 102) {
            b.Words(8, 60).U32(0xABCD).U16(1);
            if (v > 193)
                b.I16(5);
            if (v > 179)
                b.I32(0);
            b.U32(0);
        }
    }
    if (v >= 113) {
        b.I16(static_cast<int16_t>(storedRows)).I16(2).I16(7).I16(8);
        for (int r = 1; r < storedRows; ++r)
            b.I16(1).I16(5);
        b.I16(static_cast<int16_t>(storedRows));
        for (int r = 0; r < storedRows; ++r)
            b.I16(0);
    }
    if (v >= 142 && v < 144)
        b.I32(0);
    if (v >= 143)
        b.I32(6);
    if (v >= 129)
        b.I16(1).Text("s");
    b.U16(0x11);
    if (v >= 26)
        b.U32(0).U32(0);
    if (v >= 5) {
        b.U32(0);
        if (v >= 100)
            b.I16(-101).I16(1).I16(4);
        else
            b.I16(2).I16(0).I16(0).I16(9).I16(4);
    }
    if (v >= 27 && v < 104)
        b.I16(1).I16(0);
    if (v >= 147)
        b.I16(0);
    else if (v >= 101)
        b.U32(0).I32(0);
    if (v >= 149)
        b.I16(0);
    if (v >= 150)
        b.U32(0);
    return b.s;
}

class ObjectRecord : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        objfakes::RegisterRecordParts(*objfakes::RecordPartsDirector());
        GetProgramDirector()->AddDirector(GetKynCOMDirector());
        ASSERT_TRUE(com.Init());
        // A director answers from its children before its own classes: under
        // the simulator's director the fake store stands in for the real one.
        GetKynCOMDirector()->AddDirector(objfakes::RecordPartsDirector());
        type = vmbench::NewObjectType(vm, {{58, 8}, {59, 1}, {2, 8}}, nullptr);
    }
    void TearDown() override {
        type = {};
        com.Shutdown();
        vm.Stop();
    }

    cJBRefPtr<cQHObjectInstance> NewObject() {
        return cJBRefPtr<cQHObjectInstance>(new vmbench::cTestObject(type.type.Get(), &vm.objects));
    }
    static std::string Saved(cQHObjectInstance& object) {
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        EXPECT_TRUE(object.Save(*out));
        return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
    }
    static bool Loaded(cQHObjectInstance& object, const std::string& bytes, int32_t version) {
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        cXKIStream& in = *stream;
        cQHVersionScope scope(in, version);
        return object.Load(in);
    }

    vmbench::cVMHost vm;
    cJBCOM com;
    vmbench::sObjectType type;
};

TEST_F(ObjectRecord, WhatIsSavedLoadsBackIntoAFreshObject) {
    auto object = NewObject();
    ASSERT_NE(object->GetStringList(), nullptr);
    object->GetFixedLocation()[0] = 0x18000;
    object->GetFixedLocation()[1] = 0x28000;
    object->SetLevel(2);
    object->SetCustomValue(77);
    object->SetAttribute(3, 9);
    object->SetTemp(2, 5);
    object->SetObjectData(40, 123);
    object->GetExtraWords()[3] = 7;
    object->SetOwnerValue(-5);
    object->ChangeStateFlags2(0x40, true);
    static_cast<cIQHStringTable*>(object->GetStringList())->SetString(cXKString("chosen"), 2, 0);
    static_cast<objfakes::cFakeRelationshipStore*>(
        static_cast<cIQHRelationshipStore*>(object->GetSceneBinding()))->arrays[3] = {1, 2};
    const std::string saved = Saved(*object);

    auto again = NewObject();
    ASSERT_TRUE(Loaded(*again, saved, 197));
    EXPECT_EQ(again->GetFixedLocation()[0], 0x18000);
    EXPECT_EQ(again->GetFixedLocation()[1], 0x28000);
    EXPECT_EQ(again->GetLevel(), 2);
    EXPECT_EQ(again->GetCustomValue(), 77);
    EXPECT_EQ(again->GetAttribute(3), 9);
    EXPECT_EQ(again->GetTemp(2), 5);
    EXPECT_EQ(again->GetObjectData(40), 123);
    EXPECT_EQ(again->GetExtraWords()[3], 7);
    EXPECT_EQ(again->GetOwnerValue(), -5);
    EXPECT_TRUE(again->TestStateFlags2(0x40));
    cXKString text;
    static_cast<cIQHStringTable*>(again->GetStringList())->GetString(text, 2, 0);
    EXPECT_STREQ(text.CStr(), "chosen");
    auto* store = static_cast<objfakes::cFakeRelationshipStore*>(
        static_cast<cIQHRelationshipStore*>(again->GetSceneBinding()));
    EXPECT_EQ(store->arrays[3], (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(Saved(*again), saved);
}

TEST_F(ObjectRecord, EveryOlderLayoutReadsItsFieldsAndDefaults) {
    for (int v : {0, 10, 23, 24, 55, 100, 102, 124, 125, 131, 147, 149, 150, 192, 197}) {
        SCOPED_TRACE(v);
        auto object = NewObject();
        const std::string bytes = OldRecord(v);
        ASSERT_TRUE(Loaded(*object, bytes, v));
        EXPECT_EQ(object->GetFixedLocation()[0], 0x20000);
        EXPECT_EQ(object->GetFixedLocation()[1], 0x10000);
        EXPECT_EQ(object->GetLevel(), v > 24 ? 2 : 1);
        EXPECT_EQ(object->GetObjectData(19), v < 47 ? 12 : 0);
        EXPECT_FLOAT_EQ(object->GetPositionValue(), v >= 105 ? 0.5f : 0.0f);
        if (v == 55) {
            EXPECT_EQ(object->GetStateFlags(), 0x30u);
        }
        EXPECT_EQ(object->GetCustomValue(), v >= 116 ? 44 : -1);
        EXPECT_EQ(object->GetAttributeCount(), v >= 24 ? 10 : 8);
        EXPECT_EQ(object->GetAttribute(7), 27);
        EXPECT_EQ(object->GetSemiAttributeCount(), v >= 122 ? 2 : 0);
        EXPECT_EQ(object->GetTemp(7), 57);
        const int words = v == 0 ? 32 : v <= 10 ? 36 : DataWords(v);
        // Word 71 of the older layouts is reset after reading.
        EXPECT_EQ(object->GetObjectData(words - 2), 1000 + words - 2);
        if (v >= 11 && words < 108) {
            EXPECT_EQ(object->GetObjectData(words), words >= 72 && words <= 75 ? 255 : 0);
        }
        if (v >= 11 && v < 125) {
            EXPECT_EQ(object->GetObjectData(72), 255);
        }
        EXPECT_EQ(object->GetObjectData(57), v < 177 ? 255 : 1057);
        EXPECT_EQ(object->GetExtraWords()[0], v >= 102 ? 60 : 0);
        EXPECT_EQ(object->GetObjectArrayLength(0), v >= 113 ? 2 : 0);
        EXPECT_EQ(object->GetArrayCursor(0), v >= 113 ? 0 : -1);
        EXPECT_EQ(object->GetOwnerValue(), v >= 143 ? 6 : 0);
        EXPECT_EQ(object->TestStateFlags2(0x11), v >= 171);
        EXPECT_EQ(object->GetSlotCount(), v >= 5 ? 1 : 0);
        EXPECT_EQ(object->GetObjectData(9), v >= 13 ? 1009 : 0);
        if (v < 52) {
            EXPECT_EQ(object->GetObjectData(67), v >= 5 ? 1 : 0);
        }
        // Every field was consumed: saving the loaded object works.
        EXPECT_FALSE(Saved(*object).empty());
    }
}

TEST_F(ObjectRecord, StoredCountsNeverGrowTheObjectBeyondTheInput) {
    // Three stored rows and cursors: the object keeps its one row.
    auto object = NewObject();
    ASSERT_TRUE(Loaded(*object, OldRecord(197, 3), 197));
    EXPECT_EQ(object->GetObjectArrayCount(), 1);
    EXPECT_EQ(object->GetObjectArrayLength(0), 2);
    const std::string record = OldRecord(197);

    // A count that claims far more than the record holds fails the load.
    for (std::size_t cut : {std::size_t{10}, record.size() / 2, record.size() - 1}) {
        auto cutObject = NewObject();
        EXPECT_FALSE(Loaded(*cutObject, record.substr(0, cut), 197)) << cut;
        EXPECT_LE(cutObject->GetAttributeCount(), 10);
    }
    Bytes huge;
    huge.F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).I32(1).I16(1).F32(0).I32(0).I16(0).I16(32000).I16(1);
    auto hugeObject = NewObject();
    EXPECT_FALSE(Loaded(*hugeObject, huge.s, 197));
    EXPECT_EQ(hugeObject->GetAttributeCount(), 8);
}

}  // namespace objrecordtests

namespace objslottests {

// An object whose containment slots and container words a test sets.
class cSlotObject final : public cQHObjectInstance {
public:
    using cQHObjectInstance::cQHObjectInstance;
    void AddSlot(float x, float y, float z, int16_t held) {
        cJBRefPtr<cIJBUnknown> made(QHCreateContainmentSlot());
        cIQHContainmentSlot* slot = nullptr;
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHContainmentSlot, reinterpret_cast<void**>(&slot)));
        slot->GetSlot()->SetX(x);
        slot->GetSlot()->SetY(y);
        slot->GetSlot()->SetZ(z);
        slot->SetHeldWord(held);
        mContainerSlots.push_back(slot);
    }
    void HeldBy(int16_t container, int16_t slot) {
        SetObjectData(kQHDataContainerId, container);
        SetObjectData(kQHDataContainerSlot, slot);
    }

protected:
    ~cSlotObject() override = default;
};

class ObjectSlots : public objrecordtests::ObjectRecord {
protected:
    cJBRefPtr<cSlotObject> Put(int16_t id) {
        cJBRefPtr<cSlotObject> object(new cSlotObject(type.type.Get(), &vm.objects));
        object->SetObjectId(id);
        vm.objects.Put(id, object.Get());
        return object;
    }
};

TEST_F(ObjectSlots, HeldObjectsPositionsAndStackedHeights) {
    auto table = Put(1), plate = Put(2), fork = Put(3);
    table->AddSlot(0.5f, 0.25f, 2.0f, 2);
    table->AddSlot(1.0f, 0.0f, 1.0f, 0);
    plate->AddSlot(0.0f, 0.0f, 0.5f, 3);
    plate->HeldBy(1, 0);
    fork->HeldBy(2, 0);

    EXPECT_EQ(table->GetSlotCount(), 2);
    EXPECT_EQ(table->GetObjectInSlot(0), static_cast<cIQHObjectInstance*>(plate.Get()));
    EXPECT_EQ(table->GetObjectInSlot(1), nullptr);
    EXPECT_EQ(table->GetObjectInSlot(2), nullptr);
    EXPECT_EQ(plate->GetObjectInSlot(0), static_cast<cIQHObjectInstance*>(fork.Get()));
    EXPECT_EQ(fork->GetContainer(), static_cast<cIQHObjectInstance*>(plate.Get()));

    cJBVector3 at;
    table->GetSlotLocation(at, 0);
    EXPECT_FLOAT_EQ(at.x, 0.5f);
    EXPECT_FLOAT_EQ(at.y, -0.25f);
    EXPECT_FLOAT_EQ(at.z, 2.0f);
    table->GetSlotOffset(at, 5);
    EXPECT_FLOAT_EQ(at.x + at.y + at.z, 0.0f);

    // The plate's slot stands on the table's.
    EXPECT_FLOAT_EQ(table->GetStackedSlotHeight(0), 2.0f);
    EXPECT_FLOAT_EQ(plate->GetStackedSlotHeight(0), 2.5f);
    EXPECT_FLOAT_EQ(plate->GetStackedSlotHeight(1), 0.0f);

    // A cycle from a damaged save ends after a bounded walk.
    table->HeldBy(3, 0);
    fork->AddSlot(0.0f, 0.0f, 1.0f, 1);
    EXPECT_GT(plate->GetStackedSlotHeight(0), 2.5f);
    table->HeldBy(0, -1);
    for (int16_t id = 1; id <= 3; ++id)
        vm.objects.Put(id, nullptr);
}

}  // namespace objslottests
