// Describe routines of the primitives that the scene object, the person and
// the handler table execute. They only format operand bytes; nothing here
// evaluates an operand.
#include "simulator/primitives/source/QHDescribeTexts.h"

#include <cstring>
#include <iterator>

#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHDescribeWriter.h"

namespace {

using qhdescribe::cWriter;
using qhdescribe::DefinitionName;
using qhdescribe::kTextGroup;

struct sAnimationList {
    int8_t kind;
    const char* text;
    uint32_t list;
};
constexpr sAnimationList kAnimationLists[] = {
    {-128, "Global list", 129}, {-127, "Adult list", 129}, {-126, "Child list", 130},
    {-125, "Social Interaction list", 131}, {-119, "Toddler list", 137}, {-118, "Teen list", 138},
    {-117, "Elder list", 139}, {-116, "Cat list", 140}, {-115, "Dog list", 141},
    {-111, "Baby list", 145}, {-103, "Puppy list", 153}, {-102, "Kitten list", 154},
};

sAnimationList AnimationList(uint8_t kind) {
    for (const sAnimationList& entry : kAnimationLists)
        if (entry.kind == static_cast<int8_t>(kind))
            return entry;
    return {0, "Object list", 134};
}

void Priority(cWriter& w, uint8_t value) {
    if (value == 0)
        w << ", low priority";
    else if (value == 1)
        w << ", medium priority";
    else if (value == 2)
        w << ", high priority";
}

void PointText(cWriter& w, uint8_t kind, uint8_t slot) {
    if (kind == 0) {
        w << " point at 3/4 height of object.";
        return;
    }
    w << (kind == 1 ? " targeting slot" : kind == 2 ? " routing slot" : " containment slot");
    w.Format(", slot number %d.", slot);
}

// The name of the object definition with a GUID, or null.


// The text groups a node's texts come from: the definition's own, its
// semi-global file's (none without that file) and the global group.
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;
enum eGroup { kPrivate, kSemiGlobal, kGlobal };

bool GroupText(cIQHObjectType* context, eGroup group, uint32_t list, int32_t entry, cXKString& out) {
    out.SetCStr("");
    if (entry < 0)
        return false;
    uint32_t id = kGlobalGroup;
    if (group != kGlobal) {
        if (!context || (group == kSemiGlobal && !context->GetSecondOwner()))
            return false;
        id = group == kSemiGlobal ? context->GetSecondGroup() : context->GetGroup();
    }
    return cWriter::Text(list, static_cast<uint32_t>(entry), id, out);
}

// Cuts a text after 48 code points, never inside a UTF-8 sequence.
void AppendCut(cWriter& w, const cXKString& text) {
    const char* data = text.Data();
    const uint32_t length = text.Length();
    uint32_t at = 0;
    int32_t points = 0;
    while (at < length && points < 48) {
        ++at;
        while (at < length && (static_cast<uint8_t>(data[at]) & 0xC0) == 0x80)
            ++at;
        ++points;
    }
    w.Out().AppendChars(data, at);
    if (at < length)
        w << "...";
}

void ShowDialog(cWriter& w, cIQHObjectType* context) {
    static const char* const kKinds[] = {"message: ",
                                         "choice: ",
                                         "tri choice: ",
                                         "text entry: ",
                                         "tutorial: ",
                                         "Phone Services ",
                                         "Phone Invite ",
                                         "Phone Party ",
                                         "Text Notification ",
                                         "Text Notification Stop ",
                                         "Text Notification Modify ",
                                         "Magazine Rack ",
                                         "Jewelry Rack ",
                                         "VideoGame Selection ",
                                         "Food Selection ",
                                         "Phone Special Services ",
                                         "Clothing Purchase ",
                                         "Clothing Selection ",
                                         "Tutorial Tasks ",
                                         "ListSelect Dialog ",
                                         "Clothing Try On ",
                                         nullptr,
                                         "Tutorial Next ",
                                         "Set Baby Name ",
                                         "Aspirations ",
                                         "Tutorial Next Modal",
                                         "Set Major ",
                                         "Resurrectonomitron ",
                                         "Fire Forget Append ",
                                         "Move Grave To Lot ",
                                         "Visit Another Lot ",
                                         "Dating Services ",
                                         "Manage Groups ",
                                         "Phone Groups ",
                                         "Set Turn On/Off's ",
                                         nullptr,
                                         "Hire Employees "};
    static const char* const kTypes[] = {", TNS Kyn Type", ", TNS System Type", ", TNS System Dialog Type",
                                         ", TNS Birthday Type", ", TNS Kyn (about Object ID in Temp 1) Type"};
    const uint8_t kind = w.Byte(5);
    const uint8_t flags = w.Byte(8);
    const int32_t temp = (w.Byte(7) >> 4) & 7;
    w << "(";
    if (kind == 2) {
        w.Ref(8, static_cast<int16_t>(temp)) << " := ";
    }
    if (kind < std::size(kKinds) && kKinds[kind]) {
        w << kKinds[kind];
    } else {
        cXKString name;
        if (cWriter::Text(217, kind + 1u, kTextGroup, name))
            w.Put(name);
        else
            w.Format("\"%d\"", kind);
    }
    switch (kind) {
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 20: w << ")"; return;
    case 9:
        w.Format(", Getting Text Notification ID from temp %d", temp);
        if (w.Byte(12) == 0)
            w << ", TNS Kyn Type";
        else if (w.Byte(12) == 1)
            w << ", TNS System Type";
        w << ")";
        return;
    case 14:
        w.Format("passing through data starting with local var %d", w.Byte(11)) << ")";
        return;
    default: break;
    }
    if (flags & 2) {
        w << ", expecting message Index in temp 0";
    } else {
        const eGroup group = (flags & 1) ? kSemiGlobal : (flags & 0x40) ? kGlobal : kPrivate;
        w << (group == kSemiGlobal ? "from Semiglobal :" : group == kGlobal ? "from Global :" : "from Private :");
        cXKString text;
        if (GroupText(context, group, 301, static_cast<uint16_t>(w.At(13)), text))
            AppendCut(w, text);
        else
            w << "string error";
    }
    if (kind == 8 || kind == 10) {
        if (w.Byte(12) < std::size(kTypes))
            w << kTypes[w.Byte(12)];
        w.Format(kind == 10 ? ", priority %d, timeout %d, getting Text ID in temp %d"
                            : ", priority %d, timeout %d, putting Text ID in temp %d",
                 w.Byte(9) + 1, w.Byte(10), temp);
    } else {
        w.Flags({{2, ", expecting Yes button Index in temp 0"}, {3, ", expecting No button Index in temp 0"},
                 {4, ", expecting Title Index in temp 0"}, {5, ", expecting Cancel Index in temp 0"}},
                8);
        if (w.Bit(7, 7) || w.Bit(7, 0)) {
            const int32_t set = (w.Bit(7, 7) ? 3 : 1) + (w.Bit(7, 0) ? 1 : 0);
            w << ", ";
            cXKString name;
            if (cWriter::Text(237, static_cast<uint32_t>(set), kTextGroup, name))
                w.Put(name);
            else
                w.Format("\"%d\"", set - 1);
        }
    }
    const int32_t icon = (w.Byte(7) >> 1) & 7;
    if (kind != 22 && kind != 25 && icon != 1) {
        w << ", icon: ";
        cXKString name;
        if (icon == 4) {
            if (GroupText(context, kPrivate, 301, w.Byte(1), name))
                w.Put(name);
            else
                w.Format("name %d", w.Byte(1));
        } else if (icon == 3) {
            w.Format("#%d", w.Byte(1) + 5000);
        } else {
            w.Entry(244, icon, icon);
        }
    }
    w << ")";
}

void UIControl(cWriter& w, cIQHObjectType* context) {
    static const char* const kActions[] = {"Press Control ",
                                           "Disable Control ",
                                           "Enable Control ",
                                           "Play Effect on Control ",
                                           "Set Event tree on Control ",
                                           "Reset State on All Controls ",
                                           "Disable All Controls ",
                                           "Reset event trees on All Controls ",
                                           "Set Event Tree on TNS node ",
                                           "Set Control Visible ",
                                           "Set Control Hidden "};
    const uint8_t action = w.Byte(0);
    const uint8_t flags = w.Byte(5);
    auto text = [&](int32_t entryAt, bool global, bool semi) {
        cXKString out;
        GroupText(context, global ? kGlobal : semi ? kSemiGlobal : kPrivate, 150, w.At(entryAt) + 1, out);
        if (out.Length())
            w.Put(out);
        else
            w << "???";
    };
    w << "(";
    if (action < std::size(kActions))
        w << kActions[action];
    if (action != 5 && action != 6 && action != 7 && action != 8)
        text(3, flags & 4, flags & 8);
    if (action != 8) {
        w << " in window ";
        text(1, flags & 1, flags & 2);
        if (action == 3) {
            w << (w.At(6) != 0 ? " Starting Effect " : " Stopping Effect ");
            text(1, flags & 1, flags & 2);
        }
    }
    if (action == 4 || action == 8) {
        const uint8_t scope = w.Byte(10);
        w << (scope == 0   ? " Using Private Event Tree: "
              : scope == 1 ? " Using SemiGlobal Event Tree: "
                           : " Using Global Event Tree: ");
        w.TreeName(w.At(8));
        if (action == 8) {
            w << ", Getting TNS ID from ";
            w.Ref(w.Byte(13), w.At(11));
        }
    }
    w << ")";
}

void InteractionString(cWriter& w, cIQHObjectType* context) {
    const uint8_t flags = w.Byte(2);
    w << "(";
    if (w.Byte(9) != 0) {
        w << "Interaction Icon Change Mode";
        if (flags & 0x20) {
            w << ", Using external guid for Thumbnail Outfit from ";
            cXKString name;
            if (flags & 0x40)
                w << "GUID in temp2/3";
            else if (DefinitionName(w.Guid(5), name))
                w.Put(name);
            else
                w.Format("unknown[%08lX]", static_cast<unsigned long>(w.Guid(5)));
        } else {
            w << ", Using object ID in ";
            w.Ref(w.Byte(11), w.At(12));
        }
        if (flags & 0x80)
            w << ", Getting icon index into model table from temp 1";
        else
            w.Format(", Using index of %d", w.Byte(10));
    } else {
        w << "Add / Change Interaction string Mode, ";
        if (w.Bit(3, 0))
            w << "Disabled (Propagating), ";
        else if (w.Bit(3, 1))
            w << "Disabled (NonPropagating), ";
        if (flags & 0x10) {
            w << "Getting index from temp 0";
            w << ((flags & 4)   ? ", getting string from globals"
                  : (flags & 8) ? ", getting string from semiglobals"
                                : ", getting string from privates");
        } else {
            const int32_t entry = static_cast<uint16_t>(w.At(14));
            cXKString text;
            if (flags & 4) {
                if (GroupText(context, kGlobal, 302, entry, text))
                    w.Put(text) << " from global";
                else
                    w << "???";
            } else if (flags & 8) {
                if (GroupText(context, kSemiGlobal, 302, entry, text))
                    w.Put(text) << " from Semiglobal";
                else
                    w << "???";
            } else if (GroupText(context, kPrivate, 302, entry, text)) {
                w.Put(text);
            } else if (GroupText(context, kSemiGlobal, 302, entry, text)) {
                w.Put(text) << " from Semiglobal";
            } else if (GroupText(context, kGlobal, 302, entry, text)) {
                w.Put(text) << " from global";
            } else {
                w << "???";
            }
        }
    }
    w << ")";
}

void DebugWindow(cWriter& w, cIQHObjectType* context) {
    static const char* const kNames[] = {nullptr,
                                         "Toggle Window Open//Close) ",
                                         "Open Animation Ticker) ",
                                         "Show Slots) ",
                                         "Show Bones) ",
                                         "Toggle Anim Info to Debug Window) ",
                                         nullptr,
                                         "Dump Happy Log) "};
    const uint8_t type = w.Byte(13);
    const uint8_t flags = w.Byte(14);
    auto command = [&] {
        cXKString text;
        const eGroup group = (flags & 2) ? kGlobal
                             : ((flags & 1) && context && context->GetSecondOwner()) ? kSemiGlobal
                                                                                     : kPrivate;
        GroupText(context, group, 306, static_cast<int8_t>(w.Byte(12)), text);
        w.Put(text);
    };
    w << "((";
    if (type == 0) {
        command();
        for (int32_t n = 0; n < 4; ++n) {
            w.Format(", param %d: ", n);
            w.RefAt(3 * n);
        }
        w << ") ";
    } else if (type == 6) {
        w << "Perform Cheat ";
        command();
        w << ") ";
    } else if (type < std::size(kNames)) {
        w << kNames[type];
    }
}

void Animations(cWriter& w, uint16_t opcode) {
    switch (opcode) {
    case 105:
        w << "(";
        w.AnimId() << ", name: ";
        w.Animation(134, w.Word(0)) << " affecting ";
        w.RefAt(6).EventTree(w.Byte(9), w.Word(2));
        w.Flags({{3, ", Interruptible"}, {0, ", Flipped"}, {4, ", Start at tag in Temp 0"},
                 {5, ", Loop Count in Temp 1"}, {7, ", No Blend in"}, {6, ", No Blend out"},
                 {1, ", Anim Speed in Temp2"}},
                2);
        w.Flags({{0, ", Flip Flag in Temp 3"}, {2, ", Sync to calling objects Anim"},
                 {3, ", Align blend out with to calling objects Anim"}, {7, ", Not Hurryable"}},
                10);
        w << ")";
        return;
    case 106: {
        const sAnimationList list = AnimationList(w.Byte(6));
        w << "(";
        w.AnimId() << " from " << list.text << ", name: ";
        w.Animation(list.list, w.Word(0)).EventTree(w.Byte(7), w.Word(2));
        w.Flags({{3, ", Interruptible"}, {0, ", Flipped"}, {5, ", Trans to Idle"}, {7, ", No Blend in"},
                 {6, ", No Blend out"}, {4, ", Start at tag in Temp 0"}, {1, ", Anim Speed in Temp 2"}},
                2);
        w.Flags({{0, ", Flip Flag in Temp 3"}, {1, ", Synching Anim to last Anim Run"},
                 {4, ", Using Controlling Object as Anim Source"}, {5, ", Not Hurryable"}},
                8);
        w << " ,IK Object ";
        w.RefAt(9);
        Priority(w, w.Byte(12));
        w << ")";
        return;
    }
    case 107: {
        const sAnimationList list = AnimationList(w.Byte(9));
        w << "(";
        w.AnimId() << " from " << list.text << ", name: ";
        w.Animation(list.list, w.Word(0)) << " affecting ";
        w.RefAt(6).EventTree(w.Byte(14), w.Word(2));
        w.Flags({{3, ", Interruptible"}, {0, ", Flipped"}, {7, ", No Blend in"}, {6, ", No Blend out"},
                 {4, ", Start at tag in Temp 0"}, {5, ", Loop Count in Temp 1"}, {1, ", Anim Speed in Temp 2"}},
                2);
        w.Flags({{0, ", Flip Flag in Temp 3"}, {4, ", Sync to calling objects Anim"},
                 {5, ", Align blend out with to calling objects Anim"}, {6, ", Using tree owners anim list"}},
                15);
        w.Flags({{0, ", Not Hurryable"}}, 12);
        Priority(w, w.Byte(11));
        w << ")";
        return;
    }
    case 108: {
        static const char* const kWhat[] = {nullptr,
                                            "All Overlay animations",
                                            "All Full Body Animations",
                                            "All Animations",
                                            "Carry Poses",
                                            "Idle Animations",
                                            "Gesture Animations",
                                            "Reaction Animations",
                                            "Normal Animations",
                                            "Facial Animations",
                                            "Facial Idle Animations",
                                            "Receptivity Animations"};
        w << "(";
        const uint8_t what = w.Byte(7);
        if (what == 0) {
            const sAnimationList list = AnimationList(w.Byte(6));
            w.AnimId() << " from " << list.text << ", name: ";
            w.Animation(list.list, w.Word(0));
        } else {
            w << (what < 12 ? kWhat[what] : "Unknown Type");
        }
        w << " affecting ";
        w.RefAt(3);
        w.Flags({{0, ", Flipped"}, {1, ", blended Out"}, {5, ", short blended Out"}, {3, ", Flip Flag in Temp 3"},
                 {6, ", Stopping normal AND flipped anims"}},
                2);
        const uint8_t priority = w.Byte(8);
        w << ", Priority " << (priority == 0 ? "Any" : priority == 1 ? "Low" : priority == 2 ? "Medium" : "High")
          << ")";
        return;
    }
    default: return;
    }
}

void LookAt(cWriter& w) {
    w << "(";
    if (w.Bit(0, 0)) {
        w << "STOP";
    } else {
        w.EventTree(w.Byte(11), w.At(9), false);
        if (w.Bit(0, 7)) {
            w << " Targeting Camera ";
        } else {
            w << " Targeting ID in ";
            w.RefAt(1);
        }
        w << " using ";
        const uint8_t kind = w.Byte(14);
        if (kind == 0) {
            w << "default 3/4 height";
        } else {
            w << (kind == 1 ? " targeting slot" : kind == 2 ? " routing slot" : " containment slot");
            w.Format(" number %d", w.Byte(8));
        }
        w.Flags({{2, ", including Spine"}, {4, ", using duration in temp 0"}, {1, ", no early exit"}}, 0);
    }
    if (w.Bit(0, 3))
        w << ", using turnTowardsSpeed in temp 1";
    else
        w.Format(", turn towards speed of %d degrees per second", w.Byte(4) * 2);
    if (w.Bit(15, 1))
        w << ", using turnAwaySpeed in temp 1";
    else if (w.Bit(15, 0))
        w << ", using turnAwaySpeed in temp 2";
    else
        w.Format(", turn away speed of %d degrees per second", w.Byte(5) * 2);
    w.Flags({{5, ", ignoring Room"}, {6, ", ignoring Frustrum"}}, 0);
    w.Flags({{2, ", Not Hurryable"}}, 15);
    w << ")";
}

void Light(cWriter& w) {
    w << "(" << " Changing Light on object in ";
    w.RefAt(2);
    if (w.Byte(8) == 0xFF) {
        w << ", Targeting all lights on Object";
    } else {
        w << ", Targeting light ";
        cXKString name;
        if (w.Context() && cWriter::Text(142, w.Byte(8) + 1u, w.Context()->GetGroup(), name))
            w.Put(name);
        else
            w << "???";
    }
    if (w.Bit(1, 0))
        w << ", Fade duration in Temp 1,";
    else
        w.Format(", Fading over a duration of  %d", static_cast<uint16_t>(w.At(5))) << " ticks,";
    if (w.Bit(1, 1))
        w << " Intensity in Temp 0";
    else
        w.Format(" Intensity of  %d", w.Byte(7)) << " percent";
    w << ")";
}

void RayTrace(cWriter& w) {
    w << "(RayTrace From Object in ";
    w.RefAt(1) << " using ";
    PointText(w, w.Byte(4), w.Byte(5));
    if (w.Byte(0) != 0) {
        w << " into the world. Object hit stored in Temp 0.";
    } else {
        w << " To Object in ";
        w.RefAt(8) << " using ";
        PointText(w, w.Byte(11), w.Byte(12));
    }
    w.Flags({{0, " Windows Ignored."}}, 15);
    w << ")";
}

void FindBest(cWriter& w) {
    static const char* const kMotives[16] = {"Shopping", nullptr, nullptr, "Mood", "Meta Mood", "Energy",
                                             "Comfort", "Hunger Food", "Hygiene", "Bladder", nullptr, "Alertness",
                                             nullptr, "Environment", "Social-Public", "Fun"};
    const auto mask = static_cast<uint16_t>(w.Word(0));
    w << "( Find the best interaction for ";
    if (mask == 0) {
        w << "the N current worst motives.";
    } else {
        int32_t highest = 15;
        while (!(mask & (1 << highest)))
            --highest;
        bool first = true;
        for (int32_t bit = 0; bit <= highest; ++bit) {
            if (!(mask & (1 << bit)))
                continue;
            if (!first)
                w << ", ";
            first = false;
            if (bit == highest)
                w << "and ";
            w << (kMotives[bit] ? kMotives[bit] : "UNUSED MOTIVE!?!?");
        }
        w << ".";
        if (w.Bit(3, 0))
            w << "Choose remaining motives from the worst.";
    }
    if (w.Bit(3, 1)) {
        w << " Only test objects in room held in temp 0";
        if (w.Bit(3, 2))
            w << ", including Out Of World Objects";
        w << ".";
    }
    if (w.Bit(3, 3)) {
        w << " Find Nested Interactions Only";
        if (w.Bit(3, 4))
            w << " and only on current Interaction object";
        w << ".";
    }
    w << ")";
}

void CreatePerson(cWriter& w) {
    if (w.Bit(9, 0)) {
        w << (w.Bit(9, 1) ? "(Creating Baby using Neighbor ID in " : "(Creating Baby using ID in ");
        w.RefAt(6) << (w.Bit(9, 2) ? " as parent 1 and Neighor ID in " : " as parent 1 and ID in ");
        w.RefAt(3) << " as parent 2";
    } else {
        w << "(age in ";
        w.Ref(25, w.Byte(1)) << ", gender in ";
        w.Ref(25, w.Byte(2)) << ", skin color in";
        w.Ref(25, w.Byte(0));
    }
    if (w.Bit(9, 3))
        w << ", Getting data from object with GUID in temp0/1";
    else if (w.Bit(9, 4))
        w << ", Getting data from object with GUID in temp Token";
    if (w.Bit(9, 5))
        w << ", Getting character from Bin";
    if (w.Bit(9, 6)) {
        w << ", Using external guid for Thumbnail Outfit from ";
        cXKString name;
        if (w.Bit(9, 7))
            w << "GUID in temp2/3";
        else if (DefinitionName(w.Guid(10), name))
            w.Put(name);
        else
            w.Format("unknown[%08lX]", static_cast<unsigned long>(w.Guid(10)));
    }
    w << ")";
}

void ChangeOutfit(cWriter& w) {
    if (w.Bit(0, 4)) {
        w << "(Rebuild current outfit on kyn in ";
        w.RefAt(9);
        w << ")";
        return;
    }
    w << "(Change Outfit on kyn in ";
    w.RefAt(9);
    if (w.Bit(0, 0)) {
        w << " using Stack Object";
    } else if (w.Bit(0, 1)) {
        cXKString name;
        w << " using GUID of ";
        if (DefinitionName(w.Guid(4), name))
            w.Put(name);
        else
            w << " Selector of missing object";
    } else {
        w << (w.Bit(0, 6) ? " using GUID in temp0/1" : " using that kyns outfits");
    }
    w << " as source, using outfit ";
    if (w.Bit(0, 2)) {
        w << "index from ";
        w.RefAt(1);
    } else {
        w.Entry(250, w.Byte(8), w.Byte(8));
    }
    w.Flags({{5, ", clearing GUID pointers in person data fields"}, {3, ", writing changes to the .iff"}}, 0);
    w << ")";
}

void PickUp(cWriter& w) {
    // This text stands alone: the name written before it is dropped.
    w.Out().SetCStr("");
    w << "        (";
    const uint8_t mode = w.Byte(10);
    if (mode == 2) {
        w << "Drop object onto Floor ";
    } else {
        w << (mode == 1 ? "Drop onto Object in " : "Pick up Object in ");
        w.RefAt(3);
        if (mode == 1) {
            if (w.Bit(9, 0))
                w << ", using slot # in temp 0";
            else
                w.Format(",using slot number %d", w.Byte(6));
        }
    }
    w << ", object anim : ";
    if (w.At(13) == -1) {
        w << "none";
    } else {
        w.Animation(134, w.At(13));
        if (w.Bit(9, 2))
            w << ", using Kyn age as filter on object Anim";
    }
    w << ", grasp anim : ";
    if (w.At(11) == -1)
        w << "none";
    else
        w.Animation(129, w.At(11));
    w.Flags({{1, ", expecting handedness in temp 3"}}, 9);
    w << ")";
}

void PersonAndHandlers(cWriter& w, uint16_t opcode) {
    switch (opcode) {
    case 3: FindBest(w); return;
    case 17:
        w << "(";
        if (w.Bit(4, 0)) {
            w << "Handle Sub Queue Interactions";
        } else {
            w << "for ticks in ";
            w.Ref(9, w.Word(0)) << (w.Word(1) != 0 ? ", allow push" : ", do not allow push");
        }
        w << ")";
        return;
    case 19: CreatePerson(w); return;
    case 22: {
        w << "(";
        cXKString text;
        if (w.Word(0) >= 0 && cWriter::Text(216, w.Word(0) + 1u, kTextGroup, text))
            w.Put(text);
        else
            w.Format("type %d ", w.Word(0));
        w << ")";
        return;
    }
    case 27: {
        const auto first = static_cast<int8_t>(w.Byte(2));
        const auto second = static_cast<int8_t>(w.Byte(3));
        w << "(";
        w.Entry(130, first + 2, first + 2) << ", ";
        w.Entry(131, second + 2, second + 2);
        w.Flags({{1, ", no failure trees"}, {2, ", allow different altitudes"}}, 6);
        w << ")";
        return;
    }
    case 29:
        w << "(";
        if (w.Bit(3, 0)) {
            w << "clear all";
        } else {
            w.Ref(14, w.Byte(2)) << " += ";
            w.Ref(w.Byte(0), w.Word(2)) << " per hr, stop at ";
            w.Ref(w.Byte(1), w.Word(3));
        }
        w.Flags({{1, ", Auto Clearing the Person Data Motive Decay value"}}, 3);
        w << ")";
        return;
    case 30:
        w << "(";
        w.Entry(510, w.Word(0), w.Word(0)) << ")";
        return;
    case 37: w << "(me with stack obj.)"; return;
    case 45: {
        w << "(";
        const int16_t slot = w.Word(0);
        switch (w.Word(1)) {
        case 0:
            w << "in ";
            w.Ref(9, slot);
            break;
        case 1:
            if (w.Bit(4, 1))
                w << "From Slot index in Temp 0";
            else
                w.Format("#%d", slot);
            break;
        case 2: w.Format("global: #%d", slot); break;
        case 3:
            w << "in ";
            w.Ref(25, slot);
            break;
        default: w.Format("??? %d", slot); break;
        }
        w.Flags({{0, ", no failure trees"}, {2, ", ignoring dest obj footprint"}, {3, ", allow different altitudes"}},
                4);
        w << ")";
        return;
    }
    case 114: {
        const auto action = static_cast<uint16_t>(w.Word(0));
        w << "(";
        if (action == 0) {
            w << "Pop all entries from Stack.";
        } else if (action == 1) {
            w << "Pop last entry from Stack.";
        } else {
            w.Format("Push group #%d onto Stack", action - 1) << " ,getting group from ";
            w << (w.Bit(2, 2) ? "Global." : w.Bit(2, 1) ? "SemiGlobal." : "Private.");
        }
        w << ")";
        return;
    }
    case 116: PickUp(w); return;
    case 117: {
        static const char* const kAges[] = {"Adult", "Child", "Toddler", "Teen", "Elder", "Adult",
                                            "Adult", "Baby",  "Adult",   "Young Adult"};
        w << " ((";
        if (w.Bit(1, 0))
            w << "Expect Age in Temp 0";
        else
            w << "Set Age to " << (w.Byte(0) < 10 ? kAges[w.Byte(0)] : "Adult");
        w << "))";
        return;
    }
    case 121: ChangeOutfit(w); return;
    case 125: {
        w << "( Follow Kyn in ";
        w.RefAt(0) << ", output result to "
                   << (w.Byte(5) != 0 ? " stack object's object array: " : " my object array: ");
        const int16_t array = w.At(6);
        cXKString name;
        if (w.Context() && w.Context()->GetDefinition() && array >= 0 &&
            cWriter::Text(280, array + 1u, w.Context()->GetGroup(), name))
            w.Put(name);
        else
            w.Format("%d", array);
        w << ")";
        return;
    }
    default: return;
    }
}

}  // namespace

bool QHDescribeMorePrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                             cIJBString& out, int16_t treeId) {
    cWriter w(context, namer, bytes, out, treeId);
    switch (opcode) {
    case 105:
    case 106:
    case 107:
    case 108: Animations(w, opcode); return true;
    case 110: LookAt(w); return true;
    case 111: Light(w); return true;
    case 120: RayTrace(w); return true;
    case 34: UIControl(w, context); return true;
    case 36: ShowDialog(w, context); return true;
    case 50: InteractionString(w, context); return true;
    case 115: DebugWindow(w, context); return true;
    case 3:
    case 17:
    case 19:
    case 22:
    case 27:
    case 29:
    case 30:
    case 37:
    case 45:
    case 114:
    case 116:
    case 117:
    case 121:
    case 125: PersonAndHandlers(w, opcode); return true;
    default: return false;
    }
}
