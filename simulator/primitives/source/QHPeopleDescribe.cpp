// Describe routines of the people, money, message, inventory, script and
// sound primitives. They only format operand bytes; nothing here evaluates
// an operand or changes a service.
#include "simulator/primitives/source/QHPeopleDescribe.h"

#include <cstring>

#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHSoundNameLookup.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHSoundIds.h"
#include "simulator/wants/h/QHWantInterfaces.h"
#include "simulator/wants/h/QHWantServices.h"

namespace {

constexpr uint32_t kTextGroup = 0x7FE59FD0;
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr uint32_t kWhoseMotives = 153;
constexpr uint32_t kMotiveSearches = 165;
constexpr uint32_t kPriorityNames = 224;
constexpr uint32_t kExpenseNames = 240;
constexpr uint32_t kRelationshipVariables = 258;
constexpr uint32_t kSceneNames = 151;

class cText {
public:
    cText(cIQHObjectType* context, const uint8_t* bytes, cIJBString& out, int16_t treeId)
        : mContext(context), mBytes(bytes), mOut(out), mTreeId(treeId) {}

    cText& operator<<(const char* text) {
        mOut.AppendChars(text, static_cast<uint32_t>(std::strlen(text)));
        return *this;
    }
    // The operand of an owner byte with its index in the next two bytes.
    struct Ref {
        int32_t ownerByte;
    };
    cText& operator<<(Ref r) { return RefOf(mBytes[r.ownerByte], At(r.ownerByte + 1)); }
    cText& operator<<(const cIJBString& text) {
        mOut.AppendString(text);
        return *this;
    }
    template <class... A>
    cText& Format(const char* format, A... args) {
        cXKString text;
        text.Format(format, args...);
        return *this << text;
    }
    bool Bit(int32_t n, int32_t bit) const { return (mBytes[n] >> bit) & 1; }
    uint8_t Byte(int32_t n) const { return mBytes[n]; }
    int16_t At(int32_t n) const { return static_cast<int16_t>(mBytes[n] | (mBytes[n + 1] << 8)); }
    int16_t Word(int32_t n) const { return QHOperandWord(mBytes, n); }
    uint32_t Guid(int32_t n) const {
        return static_cast<uint32_t>(mBytes[n]) | (static_cast<uint32_t>(mBytes[n + 1]) << 8) |
               (static_cast<uint32_t>(mBytes[n + 2]) << 16) | (static_cast<uint32_t>(mBytes[n + 3]) << 24);
    }
    cText& RefOf(int32_t owner, int16_t index) {
        QHFormatDataReference(mContext, owner, index, mOut, mTreeId, false);
        return *this;
    }
    static bool Lookup(uint32_t list, int32_t entry, uint32_t group, cXKString& out) {
        if (entry < 0 || entry > 0xFFFF)
            return false;
        out = cXKLocalizedString(list, static_cast<uint32_t>(entry), group);
        return out.Length() != 0;
    }
    // Entry value + 1 of a list of the describer's texts, else the value in
    // double quotes.
    cText& Entry(uint32_t list, int32_t value) {
        cXKString text;
        if (value >= 0 && Lookup(list, value + 1, kTextGroup, text))
            return *this << text;
        return Format("\"%d\"", value);
    }
    cIQHObjectType* Context() const { return mContext; }
    const uint8_t* Bytes() const { return mBytes; }

private:
    cIQHObjectType* mContext;
    const uint8_t* mBytes;
    cIJBString& mOut;
    int16_t mTreeId;
};
using R = cText::Ref;

cIQHObjectType* RegistryType(uint32_t guid) {
    return QHFindDefinitionByGuid(guid);
}

void PushInteraction(cText& t) {
    t << "(";
    if (t.Bit(3, 4))
        t << "getting interaction # from " << R{5} << " of ";
    if (t.Bit(14, 1))
        t << "getting interaction # from results of last FBA call ";
    else
        t.Format("#%d of ", t.Byte(0));
    t.RefOf(t.Bit(3, 1) ? 25 : 9, t.Byte(1));
    t << " onto the stack object's queue, ";
    cXKString priority;
    if (cText::Lookup(kPriorityNames, t.Byte(2) + 1, kTextGroup, priority))
        t << priority;
    else
        t.Format("\"%d\"", t.Byte(2));
    if (t.Bit(3, 0))
        t << ", use icon from ", t.RefOf(25, t.Byte(4));
    else if (t.Bit(14, 2))
        t << ", use Icon from selector GUID in temp4/5";
    if (t.Bit(14, 3))
        t << ", Getting Icon Index from Temp6";
    else
        t.Format(", Icon Index is %d ", t.Byte(15));
    if (t.Bit(3, 2))
        t << ", continue as current";
    if (t.Bit(3, 3))
        t << ", use name";
    if (t.Bit(3, 5))
        t << ", Force run check tree";
    if (t.Bit(14, 0))
        t << ", Passing first 4 params in";
    if (t.Bit(3, 6))
        t << ", Linking to interaction with ID in " << R{8};
    if (t.Bit(3, 7))
        t << ", Returing ID in " << R{11};
    t << ")";
}

void AccessVariableBetween(cText& t, cIQHTreeFinder* namer) {
    t << " (" << "Access var ";
    const int32_t entry = t.Byte(0) + 1;
    cXKString name;
    const bool found = (namer && cText::Lookup(kRelationshipVariables, entry, namer->GetPrivateGroup(), name)) ||
                       (t.Context() && cText::Lookup(kRelationshipVariables, entry, t.Context()->GetGroup(), name)) ||
                       cText::Lookup(kRelationshipVariables, entry, kGlobalGroup, name);
    if (found)
        t << name;
    else
        t.Format("variable %d", t.Byte(0));
    t << " of " << R{2} << " to " << R{5} << ". ";
    t << (t.Bit(1, 2) ? "Get value from " : "Put value into ") << R{8} << ".";
    if (t.Bit(1, 0))
        t << "Fail if too small";
    if (t.Bit(1, 0) && t.Bit(1, 1))
        t << ", ";
    if (t.Bit(1, 1))
        t << "Use Neighbor IDs";
    t << ")";
}

void SatisfyWant(cText& t) {
    cIQHWantDefinition* want = QHGetWantServices().GetWantDefinition(t.Guid(3));
    t << "( Satisfying want ";
    if (want)
        t << want->GetName().c_str();
    t << " on Kyn in " << R{0};
    switch (want ? want->GetObjectType() : -1) {
    case 0: t << " with value " << R{7}; break;
    case 1: t << " with person in " << R{7}; break;
    case 2:
    case 3: t << " with object in " << R{7}; break;
    case 4: t << " with skill " << R{7} << " and level " << R{10}; break;
    case 5: t << " with career " << R{7} << " and level " << R{10}; break;
    default: break;
    }
    t << ")";
}

void ChangeFunds(cText& t) {
    auto amount = [&] {
        if (t.Bit(4, 3)) {
            t << "amount in temp 2 and 3";
            return;
        }
        static constexpr uint8_t kOwnerOfSource[] = {7, 9, 25};
        t.RefOf(t.Byte(0) <= 2 ? kOwnerOfSource[t.Byte(0)] : t.Byte(1), t.Word(1));
    };
    t << "(";
    if (t.Bit(4, 0)) {
        t << "test if ";
        amount();
        t << (t.Bit(4, 1) ? " may be added" : " may be subtracted");
    } else {
        t << (t.Bit(4, 1) ? "add " : "subtract ");
        amount();
    }
    if (!t.Bit(4, 3)) {
        if (t.Bit(4, 2))
            t << " Multiplied by value in Temp2";
        else
            t << " Multiplied by ", t.Format("%d", t.At(7));
    }
    t << " as ", t.Entry(kExpenseNames, t.Byte(6)) << ")";
}

void CameraShowObject(cText& t) {
    t << "(";
    if (t.Bit(4, 0)) {
        t << "show stack obj";
        static const char* const kZooms[] = {"", ", far", ", mid", ", near"};
        if (t.Byte(3) >= 1 && t.Byte(3) <= 3)
            t << kZooms[t.Byte(3)];
        t << " zoom";
        if (!t.Bit(4, 6))
            t << ", slow down";
        if (t.Bit(4, 3))
            t << ", center";
        if (t.Bit(4, 5))
            t << ", using timeout in temp 0";
        else
            t.Format(", using timeout of %d", static_cast<uint16_t>(t.Word(0)));
    } else {
        t << "un-show stack obj";
    }
    t << ")";
}

void SendMessage(cText& t) {
    t << " ((" << "Sending Message ID inside ", t.RefOf(t.Byte(15), t.At(1)) << ", priority ";
    t.Format("%d", t.Byte(8));
    if (t.Bit(4, 1)) {
        t << " Targetting specific target in " << R{5};
    } else {
        static const char* const kGroups[] = {"Selectable Kyns", "Selectable Kyns + Neighbors",
                                              "Selectable Kyns + NPCS", "Neighbors Only", "NPCS Only", "All Kyns"};
        static const char* const kFilters[] = {"In Same Room Only", "On Same Level Only", "On Lot",
                                               "Inside building Only", "OutSide Building Only"};
        t << " Targeting ";
        if (t.Byte(3) < 6)
            t << kGroups[t.Byte(3)];
        t << " using filter ";
        if (t.Byte(0) < 5)
            t << kFilters[t.Byte(0)];
        if (t.Byte(0) == 0 && t.Bit(4, 0))
            t << " targeting rooom in " << R{5};
    }
    t << ", getting user data from " << R{9} << ", and " << R{12} << "))";
}

void RunLuaScript(cText& t) {
    const int16_t flags = t.Word(2);
    uint32_t group = kGlobalGroup;
    if (flags & 2)
        group = t.Context() ? t.Context()->GetGroup() : 0;
    else if (flags & 4)
        group = t.Context() ? t.Context()->GetSecondGroup() : 0;
    cXKString name;
    if (group && cText::Lookup(static_cast<uint16_t>(t.Word(0)), t.Word(1), group, name))
        t << name;
    t << " (";
    if (flags & 1) {
        t << ((flags & 2) ? "Private" : (flags & 4) ? "Semi-Global" : "Global") << " - " << "defined in objLua file";
    } else {
        t << "defined in description";
    }
    if (flags & 8) {
        t << ", Passing in params where param 0 = " << R{6} << ", param 1 = " << R{9} << ", param 2 = ";
        t << R{12};
    }
    t << ")";
}

void FindFiveLowest(cText& t) {
    t << "(", t.Entry(kWhoseMotives, t.Word(2)) << " lowest ", t.Entry(kMotiveSearches, t.Word(3));
    t << " into temps 0-4" << ")";
}

const char* KindWord(int32_t kind) {
    static const char* const kKinds[] = {"Global ", "Lot ", "Family ", "Neighbor ", "Game-Wide "};
    return kind >= 0 && kind <= 4 ? kKinds[kind] : "";
}

void ManageInventory(cText& t) {
    const int32_t kind = t.Byte(0) & 7;
    const bool counted = t.Bit(0, 3);
    t << "(" << "Access the " << KindWord(kind) << (counted ? "Counted Inventory" : "Singular Inventory");
    if (kind != 0)
        t << " from ID " << R{1} << ". ";
    else
        t << ". ";
    auto guid = [&] {
        const uint32_t value = t.Guid(5);
        if (value == 0) {
            t << "of GUID from Stack Object";
            return;
        }
        t << "of GUID: ";
        cXKString name;
        cIQHObjectType* type = RegistryType(value);
        if (type && type->GetName(name))
            t << name;
        else
            t << "semi or global file";
    };
    auto category = [&] { t.Format(" with category %d", t.Byte(9)); };
    auto other = [&] {
        const int32_t otherKind = t.Byte(6) & 7;
        t << KindWord(otherKind);
        if (otherKind >= 1 && otherKind <= 3)
            t << "inventory with id " << R{13} << ". ";
        else
            t << "inventory. ";
    };
    auto reversed = [&] { t << (t.Bit(0, 7) ? ", Reversed." : "."); };
    const uint8_t op = t.Byte(4);
    if (counted) {
        switch (op) {
        case 0: t << "Add token ", guid(), category(), t << ". Pull count from " << R{13} << "."; break;
        case 1: t << "Add to token at index from " << R{10} << ". Pull count from " << R{13} << "."; break;
        case 2: t << "Remove token ", guid(), category(), t << ". Pull count from " << R{13} << "."; break;
        case 3: t << "Remove to token at index from " << R{10} << ". Pull count from " << R{13} << "."; break;
        case 4: t << "Remove all tokens ", guid(), category(), t << "."; break;
        case 5: t << "Remove all tokens from token at index from " << R{10} << "."; break;
        case 6: t << "Find the token ", guid(), category(), t << ". Put count into " << R{13} << "."; break;
        case 7: t << "Read token ", guid(), category(), t << " into My Temp Token."; break;
        case 8: t << "read token at index from " << R{10} << " into My Temp Token."; break;
        case 9: t << "Set To Next token ", category(), t << ". Starting at index from " << R{10} << "."; break;
        case 10: t << "Store the count of the tokens in this inventory into " << R{13} << "."; break;
        case 11: t << "\nCopy token at index " << R{10} << " from the ", other(); break;
        default: break;
        }
    } else {
        cXKString filter;
        QHFormatTokenFlags(t.Bytes(), filter);
        switch (op) {
        case 0: t << "Add token ", guid(), t << "."; break;
        case 1: t << "Remove token at index from " << R{10} << "."; break;
        case 2: t << "Remove " << filter << "tokens  ", guid(), t << "."; break;
        case 3:
            t << "Set To Next " << filter << "token ", guid(), t << ". Starting at index from " << R{10};
            reversed();
            break;
        case 4:
            t << "Push property on token at index from " << R{10} << ". Get property value from " << R{13};
            t << ".";
            break;
        case 5:
            t << "Pop property off token at index from " << R{10} << ". Put property value into " << R{13};
            t << ".";
            break;
        case 6: t << "Read token into My Temp Token at index from " << R{10} << "."; break;
        case 7:
            t << "Get property from token in My Temp Token at index from " << R{10};
            t << ". Put property value into " << R{13} << ".";
            break;
        case 9: t << "Save My Temp Token back to the location it was loaded from."; break;
        case 10: t << "Store the count of the tokens in this inventory into " << R{13} << "."; break;
        case 12:
            t << "Set To Next " << filter << "token. Starting at index from " << R{10};
            reversed();
            break;
        case 13: t << "Store the count of the " << filter << "tokens in this inventory into " << R{13} << "."; break;
        case 14:
            t << "\nToken Index " << R{6} << ", Property " << R{10} << " Assign to: " << R{13} << ".";
            break;
        case 15:
            t << "\n" << R{13} << " Assign to: Token Index " << R{6} << ", Property " << R{10} << ".";
            break;
        case 16: t << "\nAdd Token And Instance Info of Stack Object."; break;
        case 17: t << "\nCreate Object from Token at Index."; break;
        case 18: t << "\nCopy token at index " << R{10} << " from the ", other(); break;
        case 19: t << "\nAdd Token And Instance Info of Stack Object excluding contained objects."; break;
        default: break;
        }
    }
    t << ")";
}

void PlaySound(cText& t, cIQHTreeFinder* namer) {
    const bool stop = t.Bit(4, 6);
    t << "(" << (stop ? "Stop Sound " : "Play Sound ");
    cXKString name;
    if (!QHFindSoundName(namer, t.Word(0), name))
        t.Format("%d", t.Word(0));
    else
        t << name;
    if (t.Bit(4, 1))
        t << ", with stack obj as source";
    if (!stop) {
        if (t.Bit(4, 4))
            t << ", auto vary";
        const auto factor = static_cast<uint16_t>(t.Word(1));
        const double rate = factor == 0 ? 1.0 : factor / 256.0;
        if (rate != 1.0)
            t.Format(", sampled at %f", rate);
        if (t.Byte(5) != 0)
            t.Format(", volume %d", t.Byte(5));
    }
    t << ")";
}

void Cinematic(cText& t, cIQHTreeFinder* namer) {
    if (t.Bit(5, 4)) {
        t << "(Using scene name index found in " << R{6};
    } else {
        t << "(Using Scene ";
        cXKString name;
        if (QHFindSceneName(namer, t.Byte(5), static_cast<uint16_t>(t.Word(0)), name))
            t << name;
    }
    t << ", Using array found in objID in " << R{9};
    if (t.Bit(5, 0))
        t << ", Flip Cinematic Anims Horizontally";
    if (t.Bit(5, 1))
        t << ", Pass in Flip Cinematic Anims Horizontally value in temp 0";
    if (t.Bit(5, 2))
        t << ", Start Animations Now";
    if (t.Bit(5, 3))
        t << ", Show Entire House";
    t << ")";
}

}  // namespace

void QHFormatTokenFlags(const uint8_t* bytes, cIJBString& out) {
    out.AssignString(cXKString());
    if (!bytes)
        return;
    const int32_t mask = (bytes[9] >> 2) & 0x1F;
    auto append = [&out](const char* text) { out.AppendChars(text, static_cast<uint32_t>(std::strlen(text))); };
    if (mask & 1)
        append((bytes[0] & 0x10) ? "visible " : "hidden ");
    if (mask & 2)
        append((bytes[0] & 0x20) ? "memory " : "non-memory ");
    if (mask & 8)
        append((bytes[9] & 1) ? "shopping " : "non-shopping ");
}

bool QHDescribePeoplePrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode,
                               const uint8_t* bytes, cIJBString& out, int16_t treeId) {
    cText t(context, bytes, out, treeId);
    switch (opcode) {
    case 13: PushInteraction(t); return true;
    case 23: PlaySound(t, namer); return true;
    case 25: ChangeFunds(t); return true;
    case 26: AccessVariableBetween(t, namer); return true;
    case 33: FindFiveLowest(t); return true;
    case 35: CameraShowObject(t); return true;
    case 48: t << "(" << (t.Word(0) != 0 ? "of stack object" : "of me") << ")"; return true;
    case 51: ManageInventory(t); return true;
    case 119: SendMessage(t); return true;
    case 123: Cinematic(t, namer); return true;
    case 124: SatisfyWant(t); return true;
    case 126: RunLuaScript(t); return true;
    default: return false;
    }
}
