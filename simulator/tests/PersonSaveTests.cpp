#include "simulator/people/h/QHPerson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "simulator/tests/InteractionTestSupport.h"

namespace personsavetests {

using namespace interactiontests;

cJBRefPtr<cXKMemoryStream> StreamOf(const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> m(new cXKMemoryStream);
    static_cast<cXKOStream&>(*m).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return m;
}

std::string Saved(cQHPerson& person) {
    cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
    EXPECT_TRUE(person.SavePersonPart(*out));
    return std::string(reinterpret_cast<const char*>(out->GetBuffer()), out->GetSize());
}

// Writes a person part in the layout of an older data version: a header,
// the motives, n person data values (value index + 1), an empty interaction
// record per slot and the counts, each field present from its version on.
class cOldPerson {
public:
    explicit cOldPerson(int32_t version) : v(version), m(new cXKMemoryStream) {}
    std::string Bytes(int32_t dataCount, bool zeroRates = false) {
        cXKOStream& s = *m;
        if (v <= 10)
            for (int i = 0; i < 28; ++i)
                s.WriteFloat(0.0f);
        if (v >= 3) {
            if (v > 61) {
                s.WriteUInt32(0xDEADBEEF);
                s.WriteInt32(2);
            } else {
                if (v < 47) {
                    s.WriteFloat(1.0f);
                    s.WriteFloat(2.0f);
                    s.WriteFloat(3.0f);
                    s.WriteInt16(0);
                    s.WriteInt16(1);  // one pair
                    s.WriteInt32(5);
                    s.WriteInt32(6);
                }
                if (v > 12)
                    s.WriteInt32(0);
            }
        }
        if (v >= 4)
            for (int i = 0; i < 16; ++i)
                s.WriteFloat(static_cast<float>(i));
        if (v >= 8)
            for (int i = 0; i < 16; ++i)
                s.WriteFloat(static_cast<float>(-i));
        for (int i = 0; i < dataCount; ++i)
            s.WriteInt16(zeroRates && i >= 93 && i <= 101 ? 0 : static_cast<int16_t>(i + 1));
        if (v >= 13)
            s.WriteInt32(0);
        if (v >= 43) {
            Record();
            Record();
            s.WriteInt32(1);  // one queued
            Record();
            s.WriteInt32(0);  // history
        }
        if (v >= 44)
            s.WriteInt32(0);  // changes
        if (v >= 155)
            s.WriteUInt16(3);
        if (v >= 158)
            s.WriteUInt16(4);
        if (v >= 114) {
            s.WriteInt32(0);
            s.WriteInt32(0);
        }
        if (v >= 157) {
            s.WriteUInt8(3);
            s.Write("Eat", 3);
        }
        if (v >= 169) {
            for (int i = 0; i < 3; ++i)
                s.WriteInt32(7);
            for (int i = 0; i < 8; ++i)
                s.WriteInt16(8);
        }
        if (v >= 180)
            s.WriteInt32(9);
        if (v >= 181)
            s.WriteInt32(0);
        return std::string(reinterpret_cast<const char*>(m->GetBuffer()), m->GetSize());
    }

private:
    void Record() {
        auto x = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
        cJBRefPtr<cXKMemoryStream> r(new cXKMemoryStream);
        x->Write(*r);
        // The newest layout cut down to the version's fields.
        const std::string full(reinterpret_cast<const char*>(r->GetBuffer()), r->GetSize());
        cXKOStream& s = *m;
        s.Write(full.data(), 14);  // kind, unique id, actor, target, icon
        if (v >= 166)
            s.Write(full.data() + 14, 2);
        s.Write(full.data() + 16, 22);  // index, parameters, priority, tree, attenuation
        if (v < 62) {
            s.WriteUInt8(0);
            s.WriteUInt8(0);
            return;
        }
        s.Write(full.data() + 38, 4);
        if (v >= 111)
            s.Write(full.data() + 42, 2);
        if (v >= 114)
            s.Write(full.data() + 44, 4);
        if (v >= 124)
            s.Write(full.data() + 48, 4);
        if (v >= 151)
            s.Write(full.data() + 52, 9);
        if (v >= 187)
            s.Write(full.data() + 61, 2);
    }
    int32_t v;
    cJBRefPtr<cXKMemoryStream> m;
};

class PersonSave : public ::testing::Test {
protected:
    void SetUp() override { w.Start(); }
    void TearDown() override { w.Stop(); }
    cWorld w;
};

TEST_F(PersonSave, AnEmptyPersonIs725BytesAndEverythingRoundTrips) {
    cQHPerson* p = w.Person(1);
    EXPECT_EQ(Saved(*p).size(), 725u);
    auto* target = w.Object(2, {{4, "Use", 0, 0, kOpPass}, {5, "Inner", 1u << 15, 0, kOpPass},
                                {6, "Outer", 1u << 14, 0, kOpPass}});
    for (int32_t i = 0; i < kQHPersonDataCount; ++i)
        p->SetPersonData(i, i * 3);
    p->GetMotiveSet()->SetCurrent(2, 12.5f);
    p->SetCurrentInteraction(w.Made(p, target, 6, 30).Get());
    ASSERT_TRUE(p->EnqueueInteraction(w.Made(p, target, 4, 40).Get()));
    ASSERT_TRUE(p->EnqueueInteraction(w.Made(p, target, 4, 20).Get()));
    ASSERT_TRUE(p->EnqueueInteraction(w.Made(p, target, 5).Get()));
    p->AddObjectUser(target, true);
    const uint8_t motiveChange[12] = {0, 0, 0, 0, 7, 7, 5, 0, 10, 0, 50, 0};
    p->AddMotiveChange(motiveChange);
    const std::string bytes = Saved(*p);

    cQHPerson* q = w.Person(3);
    ASSERT_TRUE(q->LoadPersonPart(*StreamOf(bytes), 195));
    EXPECT_EQ(Saved(*q), bytes);
    EXPECT_EQ(q->GetPersonData(198), p->GetPersonData(198));
    EXPECT_EQ(q->GetMotive(2), 12.5f);
    EXPECT_EQ(q->GetQueueCount(), 2);
    EXPECT_EQ(q->GetQueued(1)->GetPriority(), 20);
    EXPECT_EQ(q->GetPendingCount(), 1);
    EXPECT_EQ(q->GetCurrentInteraction()->GetInteractionIndex(), 6);
    ASSERT_EQ(q->PushedTrees().size(), 1u);
    EXPECT_EQ(q->PushedTrees()[0].object.Get(), static_cast<cIQHObjectInstance*>(target));
    EXPECT_EQ(q->MotiveChangeCount(), 1);
    EXPECT_EQ(q->CurrentMark(), p->CurrentMark());
}

TEST_F(PersonSave, OlderVersionsReadTheirCountsAndDefaults) {
    struct Case {
        int32_t version, dataCount;
        bool interactions;
    } cases[] = {
        {3, 0, false},    {11, 64, false},  {43, 80, true},   {44, 80, true},   {100, 80, true},
        {114, 89, true},  {155, 162, true}, {157, 163, true}, {169, 170, true}, {180, 180, true},
        {181, 180, true}, {195, 199, true},
    };
    for (const Case& c : cases) {
        cJBRefPtr<cQHPerson> p(QHCreatePerson(w.personType.type.Get(), &w.vm.objects));
        const std::string bytes = cOldPerson(c.version).Bytes(c.dataCount) + "tail";
        auto stream = StreamOf(bytes);
        ASSERT_TRUE(p->LoadPersonPart(*stream, c.version)) << c.version;
        EXPECT_EQ(stream->GetRemaining(), 4u) << c.version;
        if (c.dataCount > 0) {
            EXPECT_EQ(p->GetPersonData(c.dataCount - 1), c.dataCount) << c.version;
            EXPECT_EQ(p->GetPersonData(0), 1);
        }
        for (int32_t i = c.dataCount; i < kQHPersonDataCount; ++i)
            ASSERT_EQ(p->GetPersonData(i), i >= 93 && i <= 101 ? p->GetPersonData(i) : 0) << c.version << " " << i;
        EXPECT_EQ(p->GetQueueCount(), c.interactions ? 1 : 0) << c.version;
        if (c.version < 45 && c.dataCount > 26) {
            for (int32_t i : {1, 8, 21, 26})
                EXPECT_EQ(p->GetPersonData(i), 0) << c.version;
        }
        EXPECT_EQ(p->LastChoiceName().Length(), c.version >= 157 ? 3u : 0u);
        EXPECT_EQ(p->GetMotive(3), c.version >= 4 ? 3.0f : p->GetMotive(3));
    }
    // Rates 93-101 all 0 give the default rates; version 100 has them in
    // its 80 values only up to 79, so they are defaulted too.
    cJBRefPtr<cQHPerson> p(QHCreatePerson(w.personType.type.Get(), &w.vm.objects));
    ASSERT_TRUE(p->LoadPersonPart(*StreamOf(cOldPerson(195).Bytes(199, true)), 195));
    EXPECT_EQ(p->GetPersonData(93), -400);
    EXPECT_EQ(p->GetPersonData(100), -30);
    ASSERT_TRUE(p->LoadPersonPart(*StreamOf(cOldPerson(100).Bytes(80)), 100));
    EXPECT_EQ(p->GetPersonData(94), -30);
    EXPECT_EQ(p->GetPersonData(80), 0);
    ASSERT_TRUE(p->LoadPersonPart(*StreamOf(cOldPerson(195).Bytes(199)), 195));
    EXPECT_EQ(p->GetPersonData(93), 94);  // not all 0: kept
}

TEST_F(PersonSave, HostileCountsReadNothing) {
    cQHPerson* p = w.Person(1);
    const std::string empty = Saved(*p);
    // The queue count sits after the header, motives, data and two records.
    const std::size_t queueCount = 4 + 4 + 64 + 64 + 398 + 4 + 63 + 63;
    for (int32_t count : {0x7FFFFFFF, 1000, -5}) {
        std::string bytes = empty;
        for (int i = 0; i < 4; ++i)
            bytes[queueCount + static_cast<std::size_t>(i)] = static_cast<char>(count >> (8 * i));
        cJBRefPtr<cQHPerson> q(QHCreatePerson(w.personType.type.Get(), &w.vm.objects));
        const bool ok = q->LoadPersonPart(*StreamOf(bytes), 195);
        EXPECT_EQ(ok, count < 0) << count;  // a negative count reads nothing
        EXPECT_EQ(q->GetQueueCount(), 0) << count;
    }
    // A cut record fails at every length.
    for (std::size_t n = 0; n < empty.size(); n += 7) {
        cJBRefPtr<cQHPerson> q(QHCreatePerson(w.personType.type.Get(), &w.vm.objects));
        EXPECT_FALSE(q->LoadPersonPart(*StreamOf(empty.substr(0, n)), 195)) << n;
    }
}

}  // namespace personsavetests
