#include "simulator/people/h/QHInteraction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/tests/InteractionTestSupport.h"

namespace interactionobjecttests {

using namespace interactiontests;

namespace {

// Writes an interaction record in the layout of a data version.
struct sOldRecord {
    int32_t kind = 1, uniqueId = 77;
    int16_t actor = 1, target = 2, icon = 3, initiating = 4;
    int32_t index = 5;
    int16_t parameters[4] = {6, 7, 8, 9};
    int32_t priority = 40;
    int16_t tree = 300;
    float attenuation = 0.5f;
    uint8_t flagBytes[5] = {1, 1, 1, 0, 1};  // bits 2, 5, 3, 4, 1 below version 62
    uint32_t flags = 0x2A;
    int16_t definitionWord = 12, allowNested = 1, nested = 1;
    uint16_t stamp = 21, link = 22;
    std::string label = "Label";
    int32_t iconIndex = 5;
    uint32_t iconGuid = 0xABCD;
    int16_t checkWord = 33;
};

std::string Write(const sOldRecord& r, int32_t v) {
    cJBRefPtr<cXKMemoryStream> m(new cXKMemoryStream);
    cXKOStream& s = *m;
    s.WriteInt32(r.kind);
    s.WriteInt32(r.uniqueId);
    s.WriteInt16(r.actor);
    s.WriteInt16(r.target);
    s.WriteInt16(r.icon);
    if (v >= 166)
        s.WriteInt16(r.initiating);
    s.WriteInt32(r.index);
    for (int16_t p : r.parameters)
        s.WriteInt16(p);
    s.WriteInt32(r.priority);
    s.WriteInt16(r.tree);
    s.WriteFloat(r.attenuation);
    if (v < 62) {
        s.WriteUInt8(r.flagBytes[0]);
        s.WriteUInt8(r.flagBytes[1]);
        if (r.flagBytes[0]) {
            s.WriteUInt8(r.flagBytes[2]);
            s.WriteUInt8(r.flagBytes[3]);
            if (v >= 60)
                s.WriteUInt8(r.flagBytes[4]);
        }
    } else {
        s.WriteUInt32(r.flags);
        if (v >= 111)
            s.WriteInt16(r.definitionWord);
        if (v >= 114) {
            s.WriteInt16(r.allowNested);
            s.WriteInt16(r.nested);
        }
        if (v >= 124) {
            s.WriteUInt16(r.stamp);
            s.WriteUInt16(r.link);
        }
    }
    if (v >= 151) {
        s.WriteUInt8(static_cast<uint8_t>(r.label.size()));
        s.Write(r.label.data(), static_cast<uint32_t>(r.label.size()));
        s.WriteInt32(r.iconIndex);
        s.WriteUInt32(r.iconGuid);
    }
    if (v >= 187)
        s.WriteInt16(r.checkWord);
    return std::string(reinterpret_cast<const char*>(m->GetBuffer()), m->GetSize());
}

bool ReadAt(cIQHInteraction& x, const std::string& bytes, int32_t v, uint32_t* left = nullptr) {
    cJBRefPtr<cXKMemoryStream> m(new cXKMemoryStream);
    static_cast<cXKOStream&>(*m).Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    cQHVersionScope scope(static_cast<cXKIStream&>(*m), v);
    const bool ok = x.Read(*m);
    if (left)
        *left = m->GetRemaining();
    return ok;
}

cJBRefPtr<cIQHInteraction> New() {
    return cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
}

}  // namespace

class Interaction : public ::testing::Test {
protected:
    void SetUp() override {
        w.Start();
        QHSetInteractionUniqueIdCounter(0);
    }
    void TearDown() override { w.Stop(); }
    cWorld w;
};

TEST_F(Interaction, ReadsEveryOlderLayout) {
    const sOldRecord r;
    struct Case {
        int32_t version;
        int16_t initiating;
        uint32_t flags;
        int16_t definitionWord, nested;
        uint16_t stamp;
        const char* label;
        int16_t checkWord;
    } cases[] = {
        {59, 0, 0x2C, 0, 0, 0, "", 0},   // bits 2, 5, 3; no bit 1 below 60
        {60, 0, 0x2E, 0, 0, 0, "", 0},   // and bit 1
        {61, 0, 0x2E, 0, 0, 0, "", 0},
        {62, 0, 0x2A, 0, 0, 0, "", 0},   // the flags word
        {111, 0, 0x2A, 12, 0, 0, "", 0},
        {114, 0, 0x2A, 12, 1, 0, "", 0},
        {124, 0, 0x2A, 12, 1, 21, "", 0},
        {151, 0, 0x2A, 12, 1, 21, "Label", 0},
        {166, 4, 0x2A, 12, 1, 21, "Label", 0},
        {187, 4, 0x2A, 12, 1, 21, "Label", 33},
    };
    for (const Case& c : cases) {
        auto x = New();
        uint32_t left = 99;
        const std::string bytes = Write(r, c.version);
        ASSERT_TRUE(ReadAt(*x, bytes + "tail", c.version, &left)) << c.version;
        EXPECT_EQ(left, 4u) << c.version;  // exactly the record
        EXPECT_EQ(x->GetKind(), 1);
        EXPECT_EQ(x->GetUniqueId(), 77);
        EXPECT_EQ(x->GetIconObjectId(), 3);
        EXPECT_EQ(x->GetInitiatingObjectId(), c.initiating) << c.version;
        EXPECT_EQ(x->GetInteractionIndex(), 5);
        EXPECT_EQ(x->GetParameters()[3], 9);
        EXPECT_EQ(x->GetPriority(), 40);
        EXPECT_EQ(x->GetTreeId(), 300);
        EXPECT_EQ(x->GetAttenuation(), 0.5f);
        EXPECT_EQ(x->IsInterrupt(), (c.flags & 2) != 0) << c.version;
        EXPECT_EQ(x->IsChecked(), (c.flags & 4) != 0) << c.version;
        EXPECT_EQ(x->IsAvailable(), (c.flags & 8) != 0) << c.version;
        EXPECT_EQ(x->IsJoinCandidate(), (c.flags & 0x20) != 0) << c.version;
        EXPECT_EQ(x->GetDefinitionWord(), c.definitionWord) << c.version;
        EXPECT_EQ(x->GetNested(), c.nested) << c.version;
        EXPECT_EQ(x->GetStamp(), c.stamp) << c.version;
        EXPECT_STREQ(x->GetLabel().CStr(), c.label) << c.version;
        EXPECT_EQ(x->GetCheckWord(), c.checkWord) << c.version;
    }
    EXPECT_EQ(QHInteractionUniqueIdCounter(), 77);  // raised to the loaded id

    // A version-61 record whose first flag byte is 0 holds two flag bytes.
    sOldRecord unchecked;
    unchecked.flagBytes[0] = 0;
    auto x = New();
    uint32_t left = 99;
    ASSERT_TRUE(ReadAt(*x, Write(unchecked, 61) + "tail", 61, &left));
    EXPECT_EQ(left, 4u);
    EXPECT_FALSE(x->IsChecked());
    EXPECT_TRUE(x->IsJoinCandidate());
    // A cut record answers false at every length.
    const std::string whole = Write(r, 195);
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(ReadAt(*New(), whole.substr(0, n), 195)) << n;
}

TEST_F(Interaction, WriteThenReadKeepsEveryField) {
    cQHPerson* actor = w.Person(1);
    auto* target = w.Object(2, {{4, "Sit", 1u << 22, 0, 310, -1, 7, 0x99}});
    auto x = w.Made(actor, target, 4, 40);
    x->SetInitiatingObject(actor);
    x->SetParameters(std::vector<int16_t>{1, 2, 3, 4}.data());
    x->SetLabel(cXKString("Sit Down"));
    x->AssignUniqueId();
    x->TakeStamp();
    x->SetLink(9);
    x->SetCheckWord(5);
    x->SetSortKey(6);  // not saved
    for (auto set : {&cIQHInteraction::SetInterrupt, &cIQHInteraction::SetHidden, &cIQHInteraction::SetCancelled,
                     &cIQHInteraction::SetDynamicB})
        (x.Get()->*set)(true);
    cJBRefPtr<cXKMemoryStream> m(new cXKMemoryStream);
    ASSERT_TRUE(x->Write(*m));
    EXPECT_EQ(m->GetSize(), 71u);  // a fresh record is 63 bytes; this label adds 8
    auto y = New();
    ASSERT_TRUE(y->Read(*m));
    EXPECT_EQ(y->GetActor(), static_cast<cIQHPersonData*>(actor));
    EXPECT_EQ(y->GetTarget(), target);
    EXPECT_EQ(y->GetInitiatingObjectId(), 1);
    EXPECT_EQ(y->GetInteractionIndex(), 4);
    EXPECT_EQ(y->GetPriority(), 40);
    EXPECT_EQ(y->GetTreeId(), 310);
    EXPECT_EQ(y->GetParameters()[2], 3);
    EXPECT_STREQ(y->GetLabel().CStr(), "Sit Down");
    EXPECT_EQ(y->GetUniqueId(), x->GetUniqueId());
    EXPECT_EQ(y->GetStamp(), x->GetStamp());
    EXPECT_EQ(y->GetLink(), 9);
    EXPECT_EQ(y->GetCheckWord(), 5);
    EXPECT_EQ(y->GetSortKey(), 0);
    EXPECT_TRUE(y->IsInterrupt() && y->IsHidden() && y->IsCancelled() && y->GetDynamicB());
    int32_t index = 0;
    uint32_t guid = 0;
    y->GetIcon(&index, &guid);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(guid, 0x99u);

    auto fresh = New();
    cJBRefPtr<cXKMemoryStream> f(new cXKMemoryStream);
    ASSERT_TRUE(fresh->Write(*f));
    EXPECT_EQ(f->GetSize(), 63u);
}

TEST_F(Interaction, InitTakesTheDefinitionAndLabelRules) {
    cQHPerson* actor = w.Person(1);
    auto* target = w.Object(2, {{4, "Play", (1u << 8) | (1u << 14), 0, 310},
                                {5, "Debug Me", 1u << 7, 0, 311},
                                {6, "Nested", 1u << 15, 0, 312}});
    auto x = w.Made(actor, target, 4);
    EXPECT_EQ(x->GetTreeId(), 310);
    EXPECT_TRUE(x->GetTakeWhenBest());
    EXPECT_EQ(x->GetAllowNested(), 1);
    EXPECT_EQ(x->GetIconObjectId(), 2);
    EXPECT_TRUE(x->IsLabelChanged());
    EXPECT_STREQ(x->GetLabel().CStr(), "Play");
    EXPECT_FALSE(x->IsLabelChanged());  // reading clears the mark
    EXPECT_EQ(w.Made(actor, target, 6)->GetNested(), 1);

    // An emptied label is rebuilt, "*" first for a debug definition.
    auto debug = w.Made(actor, target, 5);
    debug->SetLabel(cXKString(""));
    EXPECT_STREQ(debug->GetLabel().CStr(), "*Debug Me");
    // No target: the definition-derived fields are 0 and the label stays.
    auto none = New();
    none->SetLabel(cXKString("kept"));
    none->Init(actor, nullptr, 4, 50, nullptr);
    EXPECT_EQ(none->GetInteractionIndex(), -1);
    EXPECT_EQ(none->GetTreeId(), 0);
    EXPECT_EQ(none->GetDefinition(), nullptr);
    EXPECT_STREQ(none->GetLabel().CStr(), "kept");
}

TEST_F(Interaction, JoinCopiesUseTheJoiningIndex) {
    cQHPerson* actor = w.Person(1);
    cQHPerson* busy = w.Person(3);
    auto* target = w.Object(2, {{4, "Dance", 1u << 1, 0, 310, 8}, {8, "Join Dance", 0, 0, 320},
                                {9, "Alone", 1u << 1, 0, 330, -1}});
    for (auto [index, joined] : {std::pair{4, 8}, std::pair{9, -1}}) {
        busy->SetCurrentInteraction(w.Made(busy, target, index).Get());
        auto join = New();
        join->InitAsJoin(actor, busy);
        EXPECT_EQ(join->GetKind(), 1);
        EXPECT_EQ(join->GetPriority(), 50);
        EXPECT_EQ(join->GetActor(), static_cast<cIQHPersonData*>(actor));
        if (joined < 0) {
            EXPECT_EQ(join->GetTarget(), nullptr);  // no joining index: unusable
            EXPECT_STREQ(join->GetLabel().CStr(), "???");
        } else {
            EXPECT_EQ(join->GetInteractionIndex(), joined);
            EXPECT_EQ(join->GetTreeId(), 320);
            EXPECT_STREQ(join->GetLabel().CStr(), "Join Dance");
        }
    }
}

// A foreign interaction: the copy goes through the getters and keeps its
// own bits 9 to 13.
class cForeign final : public cIQHInteraction {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    uint32_t GetClassId() override { return 0x1234; }
    bool IsEmpty() override { return false; }
    bool InitAsJoin(cIQHPersonData*, cIQHPersonData*) override { return false; }
    bool Init(cIQHPersonData*, cIQHObjectInstance*, int32_t, int32_t, cIQHObjectInstance*) override { return false; }
    void CopyFrom(cIQHInteraction*) override {}
    void ClearObjectIds() override {}
    int32_t GetKind() override { return 1; }
    float GetAttenuation() override { return 0.25f; }
    int16_t GetTreeId() override { return 42; }
    void SetTreeId(int16_t) override {}
    int16_t* GetParameters() override { return parameters; }
    cIQHObjectInstance* GetTarget() override { return nullptr; }
    cIQHPersonData* GetActor() override { return nullptr; }
    int32_t GetInteractionIndex() override { return 3; }
    int16_t GetAllowNested() override { return 1; }
    int16_t GetNested() override { return 0; }
    int16_t GetDefinitionWord() override { return 8; }
    int32_t GetPriority() override { return 30; }
    void NoteValue(int32_t) override {}
    cIQHTreeTableEntry* GetDefinition() override { return nullptr; }
    const cIJBString& GetLabel() override { return label; }
    void SetLabel(const cIJBString&) override {}
    void SetParameters(const int16_t*) override {}
    void AssignUniqueId() override {}
    bool HasUniqueId() override { return true; }
    int32_t GetUniqueId() override { return 91; }
    bool GetTakeWhenBest() override { return true; }
    void SetTakeWhenBest(bool) override {}
    bool IsInterrupt() override { return false; }
    void SetInterrupt(bool) override {}
    bool IsChecked() override { return true; }
    void SetChecked(bool) override {}
    bool IsAvailable() override { return false; }
    void SetAvailable(bool) override {}
    bool IsHidden() override { return true; }
    void SetHidden(bool) override {}
    bool IsJoinCandidate() override { return false; }
    void SetJoinCandidate(bool) override {}
    bool TakesCurrentLabel() override { return false; }
    void SetTakesCurrentLabel(bool) override {}
    bool IsAutonomous() override { return false; }
    void SetAutonomous(bool) override {}
    bool IsAutonomyChecked() override { return false; }
    void SetAutonomyChecked(bool) override {}
    bool IsLabelChanged() override { return false; }
    void SetLabelChanged(bool) override {}
    bool IsCancelled() override { return true; }
    void SetCancelled(bool) override {}
    bool HasCheckMark() override { return false; }
    void SetCheckMark(bool) override {}
    bool GetDynamicA() override { return false; }
    void SetDynamicA(bool) override {}
    bool GetDynamicB() override { return false; }
    void SetDynamicB(bool) override {}
    cIQHObjectInstance* GetInitiatingObject() override { return nullptr; }
    int16_t GetInitiatingObjectId() override { return -1; }
    cIQHObjectInstance* GetIconObject() override { return nullptr; }
    int16_t GetIconObjectId() override { return -1; }
    void SetIconObject(cIQHObjectInstance*) override {}
    void TakeStamp() override {}
    void ReleaseLinkedChain(cIQHPersonData*) override {}
    uint16_t GetStamp() override { return 5; }
    uint16_t GetLink() override { return 6; }
    void SetLink(uint16_t) override {}
    cIQHInteraction* FindByStamp(uint16_t) override { return nullptr; }
    void SetIcon(int32_t, uint32_t) override {}
    void GetIcon(int32_t* index, uint32_t* guid) override {
        *index = 2;
        *guid = 3;
    }
    int16_t GetCheckWord() override { return 4; }
    void SetCheckWord(int16_t) override {}
    int16_t GetSortKey() override { return 9; }
    void SetSortKey(int16_t) override {}
    bool HasIcon() override { return true; }
    void SetInitiatingObject(cIQHObjectInstance*) override {}

    int16_t parameters[4] = {1, 2, 3, 4};
    cXKString label{"Foreign"};
};

TEST_F(Interaction, CopyFromAForeignInteractionKeepsTheHighBits) {
    cForeign foreign;
    auto x = New();
    x->SetCheckMark(true);  // bit 9
    x->SetDynamicA(true);   // bit 12
    x->SetInterrupt(true);  // bit 1: overwritten
    x->CopyFrom(&foreign);
    EXPECT_EQ(x->GetTreeId(), 42);
    EXPECT_EQ(x->GetPriority(), 30);
    EXPECT_EQ(x->GetUniqueId(), 91);
    EXPECT_STREQ(x->GetLabel().CStr(), "Foreign");
    EXPECT_TRUE(x->GetTakeWhenBest() && x->IsChecked() && x->IsHidden() && x->IsCancelled());
    EXPECT_FALSE(x->IsInterrupt());
    EXPECT_TRUE(x->HasCheckMark() && x->GetDynamicA());
    EXPECT_EQ(x->GetSortKey(), 0);  // the sort key is not copied
    EXPECT_EQ(x->GetLink(), 6);
}

TEST_F(Interaction, UniqueIdsAndStampsNeverGiveZero) {
    auto x = New();
    QHSetInteractionUniqueIdCounter(0x7FFFFFFF);
    x->AssignUniqueId();
    EXPECT_EQ(x->GetUniqueId(), 1);
    w.vm.simulator.globals[kQHGlobalSerial] = static_cast<int16_t>(0xFFFF);
    x->TakeStamp();
    EXPECT_EQ(x->GetStamp(), 0xFFFF);
    x->TakeStamp();
    EXPECT_EQ(x->GetStamp(), 1);  // wrapped
}

TEST_F(Interaction, FindByStampAndReleaseLinkedChainWalkThePersons) {
    cQHPerson* a = w.Person(1);
    cQHPerson* b = w.Person(3);
    cQHPerson* c = w.Person(4);
    auto* target = w.Object(2, {{4, "Talk", 0, 0, 310}});
    // a's current -> b's current -> c's queued.
    auto ca = w.Made(a, target, 4);
    auto cb = w.Made(b, target, 4);
    auto qc = w.Made(c, target, 4, 60);
    a->SetCurrentInteraction(ca.Get());
    b->SetCurrentInteraction(cb.Get());
    ASSERT_TRUE(c->EnqueueInteraction(qc.Get()));
    qc->TakeStamp();
    cb->SetLink(qc->GetStamp());
    ca->SetLink(cb->GetStamp());
    EXPECT_EQ(ca->FindByStamp(0), nullptr);
    EXPECT_EQ(ca->FindByStamp(cb->GetStamp()), cb.Get());
    EXPECT_EQ(ca->FindByStamp(qc->GetStamp()), qc.Get());
    ca->ReleaseLinkedChain(a);
    EXPECT_EQ(ca->GetLink(), 0);
    EXPECT_EQ(cb->GetLink(), 0);
    EXPECT_EQ(b->GetPersonData(110), 1);
    EXPECT_EQ(c->GetQueueCount(), 0);  // cancelled by its unique id
    // Linked to its own stamp: only the link is cleared.
    ca->SetLink(ca->GetStamp());
    ca->ReleaseLinkedChain(nullptr);
    EXPECT_EQ(ca->GetLink(), 0);
}

TEST_F(Interaction, ListSortsStablyAroundNulls) {
    cJBRefPtr<cIQHInteractionList> list = cJBRefPtr<cIQHInteractionList>::Adopt(QHCreateInteractionList());
    std::vector<cJBRefPtr<cIQHInteraction>> items;
    const int16_t keys[] = {1, 3, 1, 2};
    const int32_t priorities[] = {10, 10, 30, 20};
    for (int i = 0; i < 4; ++i) {
        items.push_back(New());
        items.back()->SetSortKey(keys[i]);
        items.back()->SetParameters(std::vector<int16_t>{static_cast<int16_t>(i), 0, 0, 0}.data());
        items.back()->Init(nullptr, nullptr, -1, priorities[i], nullptr);
        items.back()->SetSortKey(keys[i]);
        list->Add(items.back().Get());
    }
    auto order = [&] {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < list->Count(); ++i)
            for (int j = 0; j < 4; ++j)
                if (list->Get(i) == items[j].Get())
                    out.push_back(j);
        return out;
    };
    list->Sort(2);
    EXPECT_EQ(order(), (std::vector<int32_t>{0, 1, 2, 3}));
    list->Sort(0);
    EXPECT_EQ(order(), (std::vector<int32_t>{1, 3, 0, 2}));  // equal keys keep their order
    list->Sort(1);
    EXPECT_EQ(order(), (std::vector<int32_t>{2, 3, 1, 0}));
    list->Add(nullptr);
    EXPECT_EQ(list->Count(), 5);
    EXPECT_EQ(list->Get(4), nullptr);
}

}  // namespace interactionobjecttests
