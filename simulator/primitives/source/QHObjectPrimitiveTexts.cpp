// Describe routines of the object primitives: type tests, object trees and
// creation, distance, direction and location finding, Set To Next,
// snapping, removal, object arrays and find best object.
#include "simulator/primitives/source/QHDescribeTexts.h"
#include "simulator/primitives/source/QHDescribeWriter.h"

namespace {

using qhdescribe::cWriter;
using qhdescribe::DefinitionName;

constexpr uint32_t kTokenGuid = 0x4C7CAB2B;

void TestObjectType(cWriter& w) {
    const bool returnMode = w.Bit(7, 2);
    if (returnMode) {
        w << "(Return GUID selected in Temp0/1 ";
    } else {
        w << "(type of ";
        w.Ref(w.Byte(6), w.Word(2)) << " == ";
    }
    const uint32_t guid = w.Guid(0);
    cXKString name;
    if (guid == kTokenGuid)
        w << "the GUID of the temporary inventory token";
    else if (DefinitionName(guid, name))
        w.Put(name);
    else
        w.Format("%d", static_cast<int32_t>(guid));
    if (!returnMode)
        w.Flags({{0, " Checking against original, not current GUID"}, {1, ", incoming ID is a neighbor ID"}}, 7);
    w << ")";
}

void RunObjectTree(cWriter& w) {
    w << "(";
    w.Entry(201, w.Word(0), w.Word(0));
    w.Flags({{0, ", change icon"}, {1, ", passing parameters from calling tree"}, {2, ", running check tree only"}},
            2);
    w << ")";
}

// The other object of distance and direction: an operand, else my data
// word 11.
void OtherObject(cWriter& w, bool fromOperand, int32_t owner, int16_t index) {
    if (fromOperand)
        w.Ref(owner, index);
    else
        w.Ref(3, 11);
}

void Distance(cWriter& w) {
    w << "(";
    w.Ref(8, w.Word(0)) << " := distance from ";
    OtherObject(w, w.Bit(2, 0), w.Byte(3), w.At(4));
    w << " to stack obj";
    if (w.Bit(6, 1))
        w << " in 1/100ths of a tile";
    w << ")";
}

void Direction(cWriter& w) {
    w << "(";
    w.Ref(w.Word(1), w.Word(0)) << " := dir from ";
    OtherObject(w, w.Bit(4, 0), w.Byte(5), w.Word(3));
    w << " to stack obj";
    if (w.Bit(8, 1))
        w << " in degrees";
    w << ")";
}

void RemoveObject(cWriter& w) {
    w << "(";
    w.Entry(156, w.Word(0), w.Word(0));
    if (w.Bit(2, 0))
        w << ", return immediately";
    if (!w.Bit(2, 1))
        w << ", cleanup all";
    w << ")";
}

void ObjectArray(cWriter& w) {
    w << "(" << (w.Byte(2) == 0 ? "My Object Array: " : "Stack Object's Object Array: ");
    const int16_t number = w.At(3);
    cXKString name;
    if (number >= 0 && w.Context() &&
        cWriter::Text(280, static_cast<uint32_t>(number) + 1, w.Context()->GetGroup(), name))
        w.Put(name);
    else
        w.Format("%d", number);
    w << ". Operation: ";
    auto value = [&] { w.RefAt(5); };
    auto iterator = [&] { w.RefAt(8); };
    switch (w.Byte(1)) {
    case 0: w << "Clear contents of array."; break;
    case 1: w << "Return size of array into "; value(); w << "."; break;
    case 2: w << "Resize array to size from "; value(); w << "."; break;
    case 3: w << "Init all elements of the array with value from "; value(); w << "."; break;
    case 4: w << "Insert element to array from "; value(); w << " to the front of the array."; break;
    case 5: w << "Insert element to array from "; value(); w << " to the back of the array."; break;
    case 6:
        w << "Insert element to array from ";
        value();
        w << " to the position indicated by iterator in ";
        iterator();
        w << ".";
        break;
    case 7: w << "Remove front element from array."; break;
    case 8: w << "Remove back element from array."; break;
    case 9: w << "Remove element from array at position given by iterator in "; iterator(); w << "."; break;
    case 10:
        w << "Advance iterator in ";
        iterator();
        w << " to next occurance of element from ";
        value();
        w << ".";
        break;
    case 11: w << "Swap elements of array at iterator "; value(); w << " and iterator "; iterator(); w << "."; break;
    case 12:
    case 13: w << "Sort array into highest to lowest order."; break;
    default: w << "WARNING: unrecognized array operation!"; break;
    }
    w << ")";
}

void DefinitionOrUnknown(cWriter& w, uint32_t guid) {
    cXKString name;
    if (DefinitionName(guid, name))
        w.Put(name);
    else
        w.Format("unknown[%08lX]", static_cast<unsigned long>(guid));
}

void SetToNext(cWriter& w) {
    const uint8_t kind = w.Byte(4) & 0x7F;
    w << "(";
    if (w.Bit(4, 7) && !(w.Byte(5) == 10 && w.Byte(7) == 0)) {
        w.Ref(w.Byte(5), w.Byte(7));
        w << " := next ";
    }
    w.Entry(164, kind, kind);
    if (kind == 4 || kind == 7) {
        w << " ";
        DefinitionOrUnknown(w, w.Guid(0));
    } else if (kind == 9 || kind == 34) {
        w << " ";
        w.Ref(25, w.Byte(6));
    }
    if (w.Bit(8, 1)) {
        w << " where ";
        w.Entry(141, w.At(9), w.At(9));
        w.Format(" := %d", w.At(11));
    }
    if (w.Bit(8, 0))
        w << " [including disabled objects]";
    w << ")";
}

void CreateObject(cWriter& w) {
    w << "(";
    if (w.Bit(5, 2))
        w << "neighbor in stack obj";
    else if (w.Bit(5, 6))
        w << "from GUID in temp Inventory Token";
    else if (w.Bit(5, 7))
        w << "from GUID in temp0/1";
    else
        DefinitionOrUnknown(w, w.Guid(0));
    w << ", place ";
    const uint8_t kind = w.Byte(4);
    if (kind == 4)
        w.Format("in stack objs slot %d ", w.Byte(9));
    else if (kind == 10)
        w.Format("in obj in temp 0's slot %d ", w.Byte(9));
    else
        w.Entry(167, kind, kind);
    if (kind == 8 || kind == 9) {
        w << " ";
        w.Ref(25, w.Byte(6));
    }
    if (w.Bit(5, 1))
        w << ", pass object ids to main";
    else if (w.Bit(5, 4))
        w << ", pass temp 0 to main";
    w.Flags({{0, ", do not duplicate"}, {3, ", fail if tile is non-empty"}}, 5);
    w.Flags({{0, ", Moving in a new Kyn"}, {1, ", copying design mode materials from object in temp5"}}, 10);
    w << ")";
}

void SnapToSlot(cWriter& w) {
    const int16_t mode = w.At(2);
    w << "(";
    w.Entry(207, mode, mode);
    if (mode == 0 || mode == 3 || mode == 4) {
        if (w.Bit(4, 3))
            w << " to slot in temp 0";
        else
            w.Format(" %d", w.At(0));
    }
    if (w.At(8) == 1)
        w << ", from slot in temp 1";
    w.Flags({{1, ", ask person to move"}, {4, ", TEST ONLY"}}, 4);
    w << ")";
}

void SnapInto(cWriter& w) {
    w << "(Snap Object in ";
    w.RefAt(0) << " into Object in ";
    w.RefAt(3);
    if (w.Bit(9, 0))
        w << ", using slot # in temp 0";
    else
        w.Format(",using slot number %d", w.Byte(6));
    w.Flags({{1, ", TEST ONLY"}, {2, ", Reset root bones"}}, 9);
    w << ")";
}

void FindBestObject(cWriter& w) {
    w << "(";
    w.Entry(201, w.Word(0), w.Word(0));
    if (w.Bit(2, 0))
        w << ", Outside Only";
    else if (w.Bit(2, 1))
        w << ", Inside Only";
    else if (w.Bit(2, 2))
        w << ", In Room Only";
    w.Flags({{4, ", In Line Of Site"}, {6, ", Ignoring Lockout"}}, 2);
    if (w.Bit(2, 3)) {
        w << ", Relative to object in ";
        w.RefAt(3);
    }
    w << ")";
}

void FindLocationFor(cWriter& w) {
    static const char* const kFacings[8] = {" N", " NE", " E", " SE", " S", " SW", " W", " NW"};
    const uint8_t kind = w.Byte(0);
    w << "(";
    if (kind != 0)
        w.Entry(239, kind, kind);
    const char* separator = kind != 0 ? ", " : "";
    if (w.Bit(2, 3)) {
        w << separator << "find location for object in ";
        w.RefAt(4) << "relative to object in ";
        w.RefAt(7);
        switch (kind) {
        case 5: w.Format(", routing slot in stack var %d", w.Byte(10)); break;
        case 6: w.Format(", routing slot in local var %d", w.Byte(10)); break;
        case 7: w.Format(", literal routing slot %d", w.Byte(10)); break;
        case 8: w.Format(", global routing slot %d", w.Byte(10)); break;
        default: break;
        }
        w << ", facing";
        for (int32_t bit = 0; bit < 8; ++bit)
            if (!w.Bit(3, bit))
                w << kFacings[bit];
    } else if (w.Bit(2, 0)) {
        w << separator << "start at ";
        w.Ref(25, w.Byte(1));
    }
    if (w.Bit(2, 2))
        w << ", user editable";
    if (!w.Bit(2, 1))
        w << ", prefer empty";
    w.Flags({{4, ", on level ground"}, {5, ", with empty border"}, {6, ", begin in front of refobj"},
             {7, ", with line of site to center"}},
            2);
    w << ")";
}

}  // namespace

bool QHDescribeObjectPrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                               cIJBString& out, int16_t treeId) {
    cWriter w(context, namer, bytes, out, treeId);
    switch (opcode) {
    case 11: Distance(w); return true;
    case 12: Direction(w); return true;
    case 18: RemoveObject(w); return true;
    case 20: RunObjectTree(w); return true;
    case 32: TestObjectType(w); return true;
    case 118: ObjectArray(w); return true;
    case 31: SetToNext(w); return true;
    case 42: CreateObject(w); return true;
    case 46: SnapToSlot(w); return true;
    case 113: SnapInto(w); return true;
    case 14: FindBestObject(w); return true;
    case 16: FindLocationFor(w); return true;
    default: return false;
    }
}
