#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/glue/h/JBInputBindings.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBConnections.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBRefCount.h"

namespace {

// Records each command with the data it came with, as "command:x,y".
class cCommandTarget final : public cJBAttributeObject {
public:
    bool Query(uint32_t command, JBWord a, JBWord b) override {
        auto* data = reinterpret_cast<const cJBTypedData*>(b);
        std::string text = std::to_string(command);
        if (data && data->GetTypeID() == kJBTypeID_InputAxisData) {
            auto* axis = static_cast<const cJBInputAxisData*>(data);
            text += ":" + std::to_string(axis->x) + "," + std::to_string(axis->y);
        }
        if (a != 0)
            text += " a";
        seen.push_back(text);
        lastData = data;
        return answer;
    }
    std::vector<std::string> seen;
    const cJBTypedData* lastData = nullptr;
    bool answer = true;
};

cJBRefPtr<cIJBInputBindings> NewBindings() {
    cJBRefPtr<cIJBInputBindings> bindings;
    EXPECT_TRUE(GetKernelDirector()->GetClassObject(kJBCLSID_cJBInputBindings, kJBIID_cIJBInputBindings,
                                                    bindings.ReceiveInto()));
    return bindings;
}

// A command id that spells out the event: 1000 + 10 x state + phase.
uint32_t EventCommand(uint32_t state, uint32_t phase) { return 1000 + 10 * state + phase; }

// Binds every state and phase without modifiers to its EventCommand.
void BindAllEvents(cIJBInputBindings& bindings) {
    for (uint32_t state = 0; state < 8; ++state)
        for (uint32_t phase = 1; phase <= 3; ++phase)
            bindings.AddMouseBinding(state, phase, 0, EventCommand(state, phase));
}

TEST(InputBindings, CreatedThroughTheKernelDirectorAndCounted) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    ASSERT_TRUE(bindings);
    void* out = nullptr;
    EXPECT_FALSE(bindings->QueryInterface(kJBIID_cIJBInputBindings, nullptr));
    EXPECT_FALSE(bindings->QueryInterface(0x1234, &out));
    EXPECT_EQ(bindings->AddRef(), 2u);
    EXPECT_EQ(bindings->Release(), 1u);
}

TEST(InputBindings, KeyPhasesAskTheTargetWithACopyOfTheRecord) {
    static_assert(JBKeyBindingKey(65, 2, 2) == 4698);
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    {
        cJBInputAxisData record(11, 22);
        bindings->AddKeyBinding(65, 2, kJBKeyPhaseDown, 7, &record);
        record.x = 99;  // the table keeps its own copy
    }
    cJBInputAxisData other(1, 2);
    bindings->AddKeyBinding(65, 2, kJBKeyPhaseDown, 8, &other);  // already bound: ignored
    bindings->AddKeyBinding(65, 2, kJBKeyPhaseFirstPress, 9, &other);
    bindings->AddKeyBindingRecord(66, 0, kJBKeyPhaseReleased, JBKeyBindingKey(66, 0, 4), 10, &other);
    bindings->AddKeyBinding(67, 0, kJBKeyPhaseDown, 11, nullptr);  // refused

    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{5, 65, 2, 3}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"7:11,22"}));
    EXPECT_NE(target->lastData, static_cast<const cJBTypedData*>(&other));

    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{5, 65, 2, 1}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"9:1,2", "7:11,22"}));

    target->seen.clear();
    target->answer = false;
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{5, 65, 2, 1}, target.Get()));
    EXPECT_EQ(target->seen.size(), 2u);  // both phases asked
    target->answer = true;

    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{6, 66, 0, 0}, target.Get()));
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{6, 65, 2, 0}, target.Get()));  // no release binding
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{4, 65, 2, 0}, target.Get()));
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{5, 67, 0, 0}, target.Get()));
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{5, 65, 2, 3}, nullptr));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"10:1,2"}));
}

TEST(InputBindings, OtherKindsAnswerFalse) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    bindings->AddMouseBinding(kJBMouseAny, kJBMousePhaseMove, kJBMouseAny, 1);
    for (uint32_t kind : {0u, 1u, 2u, 3u, 15u, 100u, 0xA2BF8AD0u})
        EXPECT_FALSE(bindings->DoInput(cJBWinMessage{kind, 5, 5, 0}, target.Get())) << kind;
    EXPECT_TRUE(target->seen.empty());
}

TEST(InputBindings, WildcardsHearEveryEventButOnlyTheExactAnswerCounts) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    bindings->AddMouseBinding(kJBMouseAny, kJBMousePhaseMove, kJBMouseAny, 1);
    bindings->AddMouseBinding(kJBMouseStateNone, kJBMousePhaseMove, kJBMouseAny, 2);
    bindings->AddMouseBinding(kJBMouseAny, kJBMousePhaseMove, 0, 3);
    // A move without buttons from the start state is a move of state 3.
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{13, 5, 6, 0}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1:5,6", "2:5,6", "3:5,6"}));

    bindings->AddMouseBinding(kJBMouseStateNone, kJBMousePhaseMove, 0, 4);
    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{13, 7, 6, 0}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"4:7,6", "1:7,6", "2:7,6", "3:7,6"}));
    // The same record again is no event at all.
    target->seen.clear();
    EXPECT_FALSE(bindings->DoInput(cJBWinMessage{13, 7, 6, 0}, target.Get()));
    EXPECT_TRUE(target->seen.empty());
}

TEST(InputBindings, ButtonsChangeStateThroughEndAndBegin) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    BindAllEvents(*bindings);
    auto feed = [&](uint32_t kind, uint32_t x, uint32_t y, uint32_t word3) {
        target->seen.clear();
        bindings->DoInput(cJBWinMessage{kind, x, y, word3}, target.Get());
        return target->seen;
    };
    using V = std::vector<std::string>;
    // A single press keeps state 3: only the position change is an event.
    EXPECT_EQ(feed(7, 10, 10, 0), V{"1032:10,10"});
    EXPECT_EQ(feed(7, 10, 10, 0), V{});
    // Moving with button 1 held ends state 3 and begins state 0 here.
    EXPECT_EQ(feed(13, 12, 10, 0x100000), (V{"1033:12,10", "1001:12,10"}));
    EXPECT_EQ(feed(13, 13, 10, 0x100000), V{"1002:13,10"});
    // Two buttons, then a modifier, change the state too.
    EXPECT_EQ(feed(13, 13, 11, 0x300000), (V{"1003:13,11", "1071:13,11"}));
    EXPECT_EQ(feed(13, 13, 11, 0x310000), V{"1073:13,11"});  // its begin, with modifier 1, is unbound
    // A release forgets the presses and reads the buttons still held.
    EXPECT_EQ(feed(10, 13, 11, 0), V{"1031:13,11"});
    // A lone press is still state 3; one while button 3 is down is state 5.
    EXPECT_EQ(feed(9, 13, 11, 0), V{});
    EXPECT_EQ(feed(7, 13, 11, 0), (V{"1033:13,11", "1051:13,11"}));
}

TEST(InputBindings, WheelAccumulatesFromTheLastPosition) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    BindAllEvents(*bindings);
    bindings->DoInput(cJBWinMessage{13, 5, 6, 0}, target.Get());
    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{14, 50, 60, 120}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1033:5,6", "1041:0,0", "1042:0,120"}));
    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{14, 50, 60, 120}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1042:0,240"}));
    target->seen.clear();
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{14, 50, 60, 0xFF10}, target.Get()));  // -240
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1042:0,0"}));
    // Leaving the wheel ends it at its last position.
    target->seen.clear();
    bindings->DoInput(cJBWinMessage{13, 8, 9, 0}, target.Get());
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1043:0,0", "1031:8,9"}));

    // An unhandled wheel begin skips the move.
    cJBRefPtr<cIJBInputBindings> fresh = NewBindings();
    BindAllEvents(*fresh);
    target->answer = false;
    target->seen.clear();
    EXPECT_FALSE(fresh->DoInput(cJBWinMessage{14, 0, 0, 120}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"1033:-1,-1", "1041:0,0"}));
}

TEST(InputBindings, ScaleTruncatesTowardZero) {
    cJBRefPtr<cIJBInputBindings> bindings = NewBindings();
    cJBRefPtr<cCommandTarget> target(new cCommandTarget);
    bindings->AddMouseBindingRecord(3, 2, 0, 0.5f, JBMouseBindingKey(3, 2, 0), 5);
    EXPECT_TRUE(bindings->DoInput(cJBWinMessage{13, 3, static_cast<uint32_t>(-3), 0}, target.Get()));
    EXPECT_EQ(target->seen, (std::vector<std::string>{"5:1,-1"}));
}

}  // namespace
