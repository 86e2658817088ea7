// Describe texts of the primitives other components execute, and the debug
// window's command formatter. Without text lists references read
// "owner <n> <index>" and names fall back as the texts say.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "framework/text/h/JBString.h"
#include "simulator/primitives/h/QHDebugCommand.h"
#include "simulator/primitives/source/QHDescribeTexts.h"

namespace describetexttests {

using Bytes = std::array<uint8_t, 16>;

std::string Describe(uint16_t opcode, const Bytes& bytes, const char* before = "") {
    cXKString out(before);
    EXPECT_TRUE(QHDescribeMorePrimitive(nullptr, nullptr, opcode, bytes.data(), out, 0x1000));
    return out.CStr();
}

TEST(DescribeTexts, OperandTable) {
    struct Case {
        uint16_t opcode;
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {105, {3, 0, 0, 0, 0, 0, 0, 1, 0}, "(anim id 3, name: ??? affecting owner 0 1, Private Event Tree: No Event Tree)"},
        {105, {3, 0, 0x09, 0, 0, 0, 0, 0, 0, 1, 0x80},
         "(anim id 3, name: ??? affecting owner 0 0, SemiGlobal Event Tree: No Event Tree, Interruptible, Flipped, "
         "Not Hurryable)"},
        {106, {1, 0, 0, 0, 0, 0, 0x81, 2, 0, 0, 0, 0, 2},
         "(anim id 1 from Adult list, name: ???, Global Event Tree: No Event Tree ,IK Object owner 0 0, high "
         "priority)"},
        {108, {0, 0, 0, 0, 0, 0, 0, 12, 1}, "(Unknown Type affecting owner 0 0, Priority Low)"},
        {111, {0, 3, 0, 0, 0, 0, 0, 0, 0xFF},
         "( Changing Light on object in owner 0 0, Targeting all lights on Object, Fade duration in Temp 1, Intensity "
         "in Temp 0)"},
        {111, {0, 0, 0, 0, 0, 30, 0, 50, 2},
         "( Changing Light on object in owner 0 0, Targeting light ???, Fading over a duration of  30 ticks, "
         "Intensity of  50 percent)"},
        {110, {1, 0, 0, 0, 10, 20}, "(STOP, turn towards speed of 20 degrees per second, turn away speed of 40 "
                                    "degrees per second)"},
        {120, {1, 0, 0, 0, 0}, "(RayTrace From Object in owner 0 0 using  point at 3/4 height of object. into the "
                               "world. Object hit stored in Temp 0.)"},
        {3, {0x28, 0, 0, 0}, "( Find the best interaction for Mood, and Energy.)"},
        {3, {0x00, 0x04, 0, 0}, "( Find the best interaction for and UNUSED MOTIVE!?!?.)"},
        {3, {0, 0, 0, 0x0A}, "( Find the best interaction for the N current worst motives. Only test objects in room "
                             "held in temp 0. Find Nested Interactions Only.)"},
        {17, {0, 0, 0, 0, 1}, "(Handle Sub Queue Interactions)"},
        {37, {}, "(me with stack obj.)"},
        {45, {4, 0, 2, 0, 1}, "(global: #4, no failure trees)"},
        {114, {3, 0, 0}, "(Push group #2 onto Stack ,getting group from Private.)"},
        {114, {1, 0, 0}, "(Pop last entry from Stack.)"},
        {117, {5, 0}, " ((Set Age to Adult))"},
        {117, {9, 0}, " ((Set Age to Young Adult))"},
        {117, {0, 1}, " ((Expect Age in Temp 0))"},
        {121, {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}, "(Rebuild current outfit on kyn in owner 0 2)"},
        {19, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0xEF, 0xBE, 0xAD, 0xDE},
         "(age in owner 25 0, gender in owner 25 0, skin color inowner 25 0, Using external guid for Thumbnail "
         "Outfit from unknown[DEADBEEF])"},
        {36, {0, 0, 0, 0, 0, 9, 0, 0x20, 0, 0, 0, 0, 1}, "(Text Notification Stop , Getting Text Notification ID "
                                                        "from temp 2, TNS System Type)"},
        {34, {6, 0, 0, 0, 0, 0}, "(Disable All Controls  in window ??" "?)"},
        {115, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}, "((Open Animation Ticker) "},
        {50, {0, 0, 0x80, 0, 0, 0, 0, 0, 0, 1, 0, 0, 3, 0},
         "(Interaction Icon Change Mode, Using object ID in owner 0 3, Getting icon index into model table from "
         "temp 1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.opcode, c.bytes), c.expected) << "opcode " << c.opcode;
}

TEST(DescribeTexts, PickUpDropsTheNameWrittenBefore) {
    Bytes bytes{};
    bytes[10] = 2;
    bytes[11] = bytes[12] = bytes[13] = bytes[14] = 0xFF;
    EXPECT_EQ(Describe(116, bytes, "Pick Up "), "        (Drop object onto Floor , object anim : none, grasp anim : none)");
    cXKString out;
    EXPECT_FALSE(QHDescribeMorePrimitive(nullptr, nullptr, 200, bytes.data(), out, 0));
}

TEST(DebugCommand, FormatsOnlyIntegerConversions) {
    const int32_t values[4] = {42, -1, 65, 0};
    struct Case {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"set %d %i", "set 42 -1"},
        {"%u %x %X %o", "42 ffffffff 41 0"},
        {"%o %X", "52 FFFFFFFF"},
        {"%05d|%-4d|%+d", "00042|-1  |+65"},
        {"%ld %lld %hhd", "42 -1 65"},
        {"%d %d %c%c!", "42 -1 A!"},  // the fourth value is 0 and writes nothing
        {"%s %n %p %f %d", "%s %n %p %f 42"},  // copied literally, no value consumed
        {"%*d", "%*d"},
        {"100%% %d", "100% 42"},
        {"%d %d %d %d %d", "42 -1 65 0 %d"},
        {"%2000000d", "%2000000d"},
        {"%.3d", "042"},
        {"end %", "end %"},
        {"%l", "%l"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QHFormatDebugCommand(c.format, std::strlen(c.format), values), c.expected) << c.format;
    EXPECT_EQ(QHQuoteCheatLabel("a\"b#c\r\nd$e"), "a'b c  d$$e");
}

}  // namespace describetexttests
