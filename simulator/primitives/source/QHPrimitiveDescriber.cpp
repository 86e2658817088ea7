// The primitive describer: one line of text per tree node for the listings,
// traces and the editor; the node-info provider of the tree finders; and the
// codecs of the constant references that operands use.
#include "simulator/primitives/h/QHPrimitiveDescriber.h"

#include <cstring>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeLabels.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHDescribeTexts.h"
#include "simulator/primitives/source/QHGlobalDescribe.h"
#include "simulator/primitives/source/QHPeopleDescribe.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

constexpr uint32_t kTextGroup = 0x7FE59FD0;
constexpr uint32_t kGlobalTextGroup = 0x7FD46CD0;
constexpr uint32_t kScopeNames = 128;
constexpr uint32_t kOwnerNames = 132;
constexpr uint32_t kOperatorNames = 136;
constexpr uint32_t kPrimitiveNames = 139;
constexpr uint32_t kLabels157 = 157;
constexpr uint32_t kTargetKinds = 222;
constexpr uint32_t kTreeNameList = 303;
constexpr uint8_t kFlagCacheable = 0x08;
constexpr uint8_t kFlagIgnoreStackObject = 0x10;

// The process-wide definitions whose labels name the variables of me and
// of the stack object.
cIQHObjectType* gMe = nullptr;
cIQHObjectType* gStackObject = nullptr;

void Append(cIJBString& out, const char* text) {
    out.AppendChars(text, static_cast<uint32_t>(std::strlen(text)));
}

bool Text(uint32_t list, uint32_t entry, uint32_t group, cIJBString& out) {
    cXKLocalizedString text(list, entry, group);
    if (text.Length() == 0)
        return false;
    out.AssignString(text);
    return true;
}

// Entry value + 1 of a list, or the value in double quotes.
void AppendListEntry(cIJBString& out, uint32_t list, int32_t value, uint32_t group = kTextGroup) {
    cXKString text;
    if (value >= 0 && Text(list, static_cast<uint32_t>(value + 1), group, text))
        out.AppendString(text);
    else
        out.AppendString(cXKString().Format("\"%d\"", value));
}

bool AllMinusOne(const uint8_t* bytes) {
    for (int32_t n = 0; n < 4; ++n)
        if (QHOperandWord(bytes, n) != -1)
            return false;
    return true;
}

int32_t FirstIdOfScope(int32_t scope) {
    switch (scope) {
    case 0: return 4096;  // private
    case 1: return 8192;  // semi-global
    case 2: return 256;   // global
    default: return -1;
    }
}

int32_t ScopeCode(int16_t treeId) {
    if (treeId >= 8192)
        return 1;
    if (treeId >= 4096)
        return 0;
    if (treeId >= 256)
        return 2;
    return -1;
}

void Hold(cIQHObjectType*& slot, cIQHObjectType* value) {
    if (slot == value)
        return;
    if (value)
        value->AddRef();
    if (slot)
        slot->Release();
    slot = value;
}

cIQHObjectType* ByGuid(uint32_t guid) {
    return QHFindDefinitionByGuid(guid);
}

class cQHPrimitiveDescriber final : public cIQHPrimitiveDescriber {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHPrimitiveDescriber*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHPrimitiveDescriber});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            Hold(mContext, nullptr);
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool SetContext(cIQHObjectType* context) override {
        Hold(mContext, context);
        return true;
    }
    void GetLabel157(int32_t value, cIJBString& out) override { Label(kLabels157, value, out); }
    void GetLabel139(int32_t value, cIJBString& out) override { Label(kPrimitiveNames, value, out); }
    void Describe(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out, int16_t treeId) override;
    void DescribeName(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out) override;
    bool IsPassiveNode(cIQHTreeNode* node) override;
    bool IsWaitingOpcode(cIQHTreeNode* node) override {
        switch (node ? node->GetOpcode() : 0xFFFF) {
        case 0:
        case 17:
        case 20:
        case 22:
        case 27:
        case 28:
        case 30:
        case 35:
        case 36:
        case 45:
        case 106:
        case 116:
        case 125: return true;
        default: return false;
        }
    }
    cIQHObjectType* GetContext() override { return mContext; }
    bool DecodeConstantRef13(int16_t value, int16_t& treeId, int32_t& index) override {
        return QHDecodeConstantRef13(value, treeId, index);
    }
    bool EncodeConstantRef13(int16_t treeId, int32_t index, int16_t& value) override {
        return QHEncodeConstantRef13(treeId, index, value);
    }
    bool DecodeTempRef10(int16_t value, int16_t& treeId, int32_t& temp) override {
        return QHDecodeTempRef10(value, treeId, temp);
    }
    bool EncodeTempRef10(int16_t treeId, int32_t temp, int16_t& value) override {
        return QHEncodeTempRef10(treeId, temp, value);
    }
    uint16_t MapDataField(int32_t owner, int32_t index) override { return QHMapDataField(owner, index); }
    void SetMeObject(uint32_t guid) override { SetGlobal(gMe, guid); }
    void SetStackObject(uint32_t guid) override { SetGlobal(gStackObject, guid); }

private:
    ~cQHPrimitiveDescriber() = default;

    static void Label(uint32_t list, int32_t value, cIJBString& out) {
        if (value < 0 || !Text(list, static_cast<uint32_t>(value + 1), kTextGroup, out))
            out.SetCStr("unknown");
    }
    static void SetGlobal(cIQHObjectType*& slot, uint32_t guid) {
        if (guid == 0) {
            Hold(slot, nullptr);
            return;
        }
        cIQHObjectType* type = ByGuid(guid);
        if (type)
            Hold(slot, type);
    }
    void AppendScope(cIQHTreeFinder* namer, int16_t opcode, cIJBString& out);
    void TreeCallText(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out, int16_t treeId);
    void Routine(cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes, cIJBString& out, int16_t treeId);

    uint32_t mRefCount = 0;
    cIQHObjectType* mContext = nullptr;  // held
};

void cQHPrimitiveDescriber::AppendScope(cIQHTreeFinder* namer, int16_t opcode, cIJBString& out) {
    // The tree-scope service is the namer's own scope of the id.
    static constexpr int32_t kEntryOfScope[] = {0, 2, 1, 3};
    const int32_t scope = namer->ScopeOfId(opcode);
    if (scope < 1 || scope > 3)
        return;
    AppendListEntry(out, kScopeNames, kEntryOfScope[scope] - 1);
}

void cQHPrimitiveDescriber::Describe(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out, int16_t treeId) {
    if (!node)
        return;
    const uint16_t opcode = node->GetOpcode();
    const uint8_t* bytes = node->OperandRecord()->bytes;
    if (opcode != 2) {
        cXKString name;
        if (namer)
            namer->GetTreeName(static_cast<int16_t>(opcode), name);
        out.SetCStr("");
        if (namer)
            AppendScope(namer, static_cast<int16_t>(opcode), out);
        out.AppendString(name);
        out.AppendChars(" ", 1);
    }
    if (!mContext)
        return;
    if (mContext->GetDefinition()) {
        if (opcode > 255)
            TreeCallText(namer, node, out, treeId);
        else if (!AllMinusOne(bytes))
            Routine(namer, opcode, bytes, out, treeId);
    }
    cIQHBehaviorTree* called = namer ? namer->GetTree(static_cast<int16_t>(opcode)) : nullptr;
    if (!called || !(called->GetFlags() & kFlagCacheable))
        return;
    Append(out, " [Cacheable");
    if (called->GetFlags() & kFlagIgnoreStackObject)
        Append(out, ". Ignore stack object in cache key");
    if (const uint8_t mask = called->GetCacheTempsMask()) {
        Append(out, ". Temps:");
        for (int32_t bit = 0; bit < 8; ++bit)
            if (mask & (1 << bit))
                out.AppendString(cXKString().Format(" %d", bit));
    }
    Append(out, "]");
}

void cQHPrimitiveDescriber::TreeCallText(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out,
                                         int16_t treeId) {
    const uint8_t* bytes = node->OperandRecord()->bytes;
    const auto called = static_cast<int16_t>(node->GetOpcode());
    const bool allMinusOne = AllMinusOne(bytes);
    cIQHSimulatorSystem* system = GetKynSystem();
    cIQHResourceFile* source = namer ? namer->SourceForId(called) : nullptr;
    cJBResourceKey key;
    key.type = kQHTypeTPRP;
    key.group = source ? source->GetGroup() : 0;
    key.instance = static_cast<uint32_t>(static_cast<int32_t>(called));
    cIQHTreeLabels* labels = nullptr;
    if (!system || !source ||
        !system->GetResourceObject(key, kJBIID_cIQHTreeLabels, reinterpret_cast<void**>(&labels)) || !labels)
        return;
    cJBRefPtr<cIQHTreeLabels> held = cJBRefPtr<cIQHTreeLabels>::Adopt(labels);
    if (labels->HasDefaultLabels()) {
        if (allMinusOne) {
            Append(out, "(");
            AppendListEntry(out, kScopeNames, 3);
            Append(out, ")");
        } else {
            out.AppendString(cXKString().Format("(stack %d, %d, %d, %d)", QHOperandWord(bytes, 0),
                                                QHOperandWord(bytes, 1), QHOperandWord(bytes, 2),
                                                QHOperandWord(bytes, 3)));
        }
        return;
    }
    cIQHBehaviorTree* holder = namer ? namer->GetTree(treeId) : nullptr;
    const bool modern = holder && holder->GetSignature() >= static_cast<int16_t>(0x8003);
    const uint8_t callFlags = bytes[12];
    bool first = true;
    const int32_t count = labels->GetLabelCount(kQHLabelParameter);
    for (int32_t n = 0; n < count; ++n) {
        if (!labels->IsParameterFlagSet(n))
            continue;
        Append(out, first ? "(with " : ", ");
        first = false;
        cXKString label;
        labels->GetLabel(kQHLabelParameter, n, label);
        out.AppendString(label);
        Append(out, "=");
        if (n >= 4)
            continue;
        if (modern && callFlags != 0xFF && (callFlags & 1))
            QHFormatDataReference(mContext, bytes[3 * n], static_cast<int16_t>(bytes[3 * n + 1] | (bytes[3 * n + 2] << 8)),
                                  out, treeId, false);
        else if (modern && callFlags != 0xFF && (callFlags & 2))
            out.AppendString(cXKString().Format("original param %d", n));
        else if (allMinusOne)
            QHFormatDataReference(mContext, 8, static_cast<int16_t>(n), out, treeId, false);
        else
            out.AppendString(cXKString().Format("%d", QHOperandWord(bytes, n)));
    }
    if (!first)
        Append(out, ")");
}

void cQHPrimitiveDescriber::Routine(cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes, cIJBString& out,
                                    int16_t treeId) {
    auto ref = [&](int32_t owner, int16_t index) { QHFormatDataReference(mContext, owner, index, out, treeId, false); };
    switch (opcode) {
    case 0:
        Append(out, "(for ticks in ");
        ref(9, QHOperandWord(bytes, 0));
        Append(out, ")");
        return;
    case 2: {
        const uint8_t op = bytes[5];
        ref(bytes[6], QHOperandWord(bytes, 0));
        Append(out, " ");
        AppendListEntry(out, kOperatorNames, op);
        Append(out, " ");
        const int16_t right = QHOperandWord(bytes, 1);
        if ((op == 8 || op == 9 || op == 10) && bytes[7] == 7) {
            cXKString flag;
            const uint16_t list = QHMapDataField(bytes[6], QHOperandWord(bytes, 0));
            if (list && right >= 0 && Text(list, static_cast<uint32_t>(right), kTextGroup, flag))
                out.AppendString(flag);
            else
                out.AppendString(cXKString().Format("\"%d\"", right - 1));
        } else {
            ref(bytes[7], right);
        }
        return;
    }
    case 7:
        Append(out, "(");
        AppendListEntry(out, 211, QHOperandWord(bytes, 0));
        Append(out, " ");
        AppendListEntry(out, 212, QHOperandWord(bytes, 1));
        Append(out, ")");
        return;
    case 8:
        Append(out, "(");
        ref(QHOperandWord(bytes, 1), QHOperandWord(bytes, 0));
        Append(out, ":=random from 0 to <");
        ref(QHOperandWord(bytes, 3), QHOperandWord(bytes, 2));
        Append(out, ")");
        return;
    case 10:
        Append(out, "(");
        AppendListEntry(out, 238, bytes[0]);
        Append(out, ")");
        return;
    case 15:
        if (bytes[4] & 1) {
            Append(out, "(IGNORE IN RELEASE)");
            return;
        }
        Append(out, "(if ");
        ref(QHOperandWord(bytes, 1), QHOperandWord(bytes, 0));
        Append(out, "!=0)");
        return;
    case 28: {
        const uint8_t flags = bytes[2];
        cIQHObjectType* owner = mContext;
        uint32_t group = kGlobalTextGroup;
        bool missing = false;
        if (!(flags & 1)) {
            group = owner ? ((flags & 2) ? owner->GetSecondGroup() : owner->GetGroup()) : 0u;
            missing = (flags & 2) && (!namer || !namer->GetSemiGlobalSource());
        }
        cXKString name;
        Append(out, "(");
        if (missing || !Text(kTreeNameList, bytes[4], group, name))
            Append(out, "???");
        else
            out.AppendString(name);
        Append(out, (flags & 4) ? ", true" : ", false");
        Append(out, (flags & 8) ? "true" : "false");
        if (flags & 0x20) {
            Append(out, ", Passing in params from the current tree");
        } else if (flags & 0x10) {
            for (int32_t i = 0; i < 3; ++i) {
                out.AppendString(cXKString().Format(i == 0 ? ", Passing in params where param %d = " : ", param %d = ", i));
                const uint8_t* p = bytes + 6 + 3 * i;
                ref(p[0], static_cast<int16_t>(p[1] | (p[2] << 8)));
            }
        }
        Append(out, ", ");
        AppendListEntry(out, kTargetKinds, bytes[5]);
        Append(out, ")");
        return;
    }
    case 49: Append(out, "(...)"); return;
    case 122: {
        const uint8_t mode = bytes[15];
        const uint8_t flags = bytes[5];
        if (mode == 0)
            Append(out, "( Start Timer");
        else if (mode == 1)
            Append(out, "( Modify Timer");
        else if (mode == 2)
            Append(out, "( Delete Timer");
        if (mode != 2) {
            if (flags & 8)
                Append(out, ", Getting ticks till fire from temp 1");
            else
                out.AppendString(cXKString().Format(", Ticks till fire %d", QHOperandWord(bytes, 0)));
            Append(out, bytes[2] == 0   ? " Using Private Event Tree: "
                           : bytes[2] == 1 ? " Using SemiGlobal Event Tree: "
                                           : " Using Global Event Tree: ");
            const auto tree = static_cast<int16_t>(bytes[3] | (bytes[4] << 8));
            if (tree == 0) {
                Append(out, "No Event Tree");
            } else if (namer) {
                cXKString name;
                namer->GetTreeName(tree, name);
                out.AppendString(name);
            }
            if (flags & 2)
                Append(out, ", Looping");
            if (flags & 1) {
                Append(out, ", using current params as event tree params");
            } else {
                Append(out, ", passing in params found in  ");
                for (int32_t i = 0; i < 3; ++i) {
                    if (i)
                        Append(out, ", ");
                    const uint8_t* p = bytes + 6 + 3 * i;
                    ref(p[0], static_cast<int16_t>(p[1] | (p[2] << 8)));
                }
            }
            if (mode == 1 && (flags & 4))
                Append(out, ", Reset Timer Ticks");
        }
        Append(out, ")");
        return;
    }
    default:
        if (QHDescribeMorePrimitive(mContext, namer, opcode, bytes, out, treeId) ||
            QHDescribeObjectPrimitive(mContext, namer, opcode, bytes, out, treeId) ||
            QHDescribePeoplePrimitive(mContext, namer, opcode, bytes, out, treeId) ||
            QHDescribeGlobalPrimitive(mContext, namer, opcode, bytes, out, treeId))
            return;
        out.AppendString(cXKString().Format("(params %d, %d, %d, %d)", QHOperandWord(bytes, 0),
                                            QHOperandWord(bytes, 1), QHOperandWord(bytes, 2),
                                            QHOperandWord(bytes, 3)));
    }
}

void cQHPrimitiveDescriber::DescribeName(cIQHTreeFinder* namer, cIQHTreeNode* node, cIJBString& out) {
    if (!node || node->GetOpcode() == 2)
        return;
    const uint16_t opcode = node->GetOpcode();
    out.SetCStr("");
    cXKString name;
    if (namer)
        namer->GetTreeName(static_cast<int16_t>(opcode), name);
    const int32_t scope = namer ? namer->ScopeOfId(static_cast<int16_t>(opcode)) : 0;
    if (opcode < 256 || scope == 0) {
        if (opcode == 126) {
            const uint8_t flags = node->OperandRecord()->bytes[4];
            Append(out, (flags & 2) ? "Private " : (flags & 4) ? "Semi-Global " : "Global ");
            out.AppendString(name);
            Append(out, ":");
            return;
        }
        out.AppendString(name);
        return;
    }
    if (scope >= 1 && scope <= 3)
        AppendScope(namer, static_cast<int16_t>(opcode), out);
    else
        out.AppendString(name);
}

bool cQHPrimitiveDescriber::IsPassiveNode(cIQHTreeNode* node) {
    if (!node)
        return false;
    const uint8_t* b = node->OperandRecord()->bytes;
    switch (node->GetOpcode()) {
    case 0:
    case 7:
    case 8:
    case 11:
    case 12:
    case 15:
    case 23:
    case 29:
    case 33:
    case 34:
    case 35:
    case 48:
    case 49:
    case 50:
    case 105:
    case 107:
    case 108:
    case 109:
    case 111:
    case 112:
    case 114:
    case 115:
    case 117:
    case 121:
    case 122: return true;
    case 1:
        switch (QHOperandWord(b, 0)) {
        case 4:
        case 5:
        case 6:
        case 7:
        case 43:
        case 49:
        case 52:
        case 67:
        case 68:
        case 70:
        case 71:
        case 76: return false;
        default: return true;
        }
    case 2:
        switch (b[5]) {
        case 0:
        case 1:
        case 2:
        case 8:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17: return false;
        default: return true;
        }
    case 17: return (b[4] & 1) == 0;
    case 22: return QHOperandWord(b, 0) < 1 || QHOperandWord(b, 0) > 3;
    case 26: return (b[1] & 1) == 0;
    case 36: return b[5] == 0 || b[5] == 3 || b[5] == 4 || b[5] == 8 || (b[7] & 1) != 0;
    case 118: return b[1] != 10;
    default: return false;
    }
}

// The group of the definition that names the variables of an owner: me,
// the stack object or the describe context.
uint32_t LabelGroup(cIQHObjectType* context, cIQHObjectType* chosen, bool semiGlobal) {
    cIQHObjectType* type = chosen ? chosen : context;
    if (!type)
        return 0;
    return semiGlobal ? type->GetSecondGroup() : type->GetGroup();
}

}  // namespace

bool QHDecodeConstantRef13(int16_t value, int16_t& treeId, int32_t& index) {
    const auto v = static_cast<uint16_t>(value);
    const int32_t first = FirstIdOfScope((v >> 13) & 3);
    if (first < 0)
        return false;
    treeId = static_cast<int16_t>(first + ((v >> 7) & 0x3F) + 64 * (v >> 15));
    index = v & 0x7F;
    return true;
}

bool QHEncodeConstantRef13(int16_t treeId, int32_t index, int16_t& value) {
    const int32_t scope = ScopeCode(treeId);
    if (scope < 0)
        return false;
    const int32_t offset = treeId - FirstIdOfScope(scope);
    if (offset > 127 || index > 127 || index < 0)
        return false;
    value = static_cast<int16_t>(((offset * 128) & 0x1FFF) | (index & 0x7F) | (scope * 8192) | ((offset / 64) * 32768));
    return true;
}

bool QHDecodeTempRef10(int16_t value, int16_t& treeId, int32_t& temp) {
    const auto v = static_cast<uint16_t>(value);
    int32_t first;
    if (v < 8192)
        first = 4096;
    else if (v < 16384)
        first = 8192;
    else if (v < 24576)
        first = 256;
    else
        return false;
    treeId = static_cast<int16_t>(first + ((v >> 3) & 0x3FF));
    temp = v & 7;
    return true;
}

bool QHEncodeTempRef10(int16_t treeId, int32_t temp, int16_t& value) {
    const int32_t scope = ScopeCode(treeId);
    if (scope < 0)
        return false;
    const int32_t offset = treeId - FirstIdOfScope(scope);
    if (offset > 1023)
        return false;
    const int32_t scopeBits = scope == 2 ? 16384 : (scope == 1 ? 8192 : 0);
    value = static_cast<int16_t>(((offset * 8) & 0x1FFF) | (temp & 7) | scopeBits);
    return true;
}

uint16_t QHMapDataField(int32_t owner, int32_t index) {
    struct Pair {
        int32_t index;
        uint16_t code;
    };
    auto find = [index](std::initializer_list<Pair> pairs) -> uint16_t {
        for (const Pair& p : pairs)
            if (p.index == index)
                return p.code;
        return 0;
    };
    switch (owner) {
    case 3:
    case 4:
        return find({{5, 208}, {8, 142}, {13, 229}, {103, 229}, {34, 512}, {40, 214}, {42, 202}, {43, 203}, {63, 251},
                     {69, 253}, {82, 270}, {98, 517}});
    case 6: return find({{20, 137}});
    case 18:
    case 19:
    case 30:
    case 32: return find({{30, 178}, {68, 513}, {81, 143}, {84, 518}, {158, 514}, {159, 516}, {174, 255}});
    case 21:
    case 38:
    case 51: return find({{39, 205}, {40, 206}, {210, 137}});
    default: return 0;
    }
}

void QHFormatDataReference(cIQHObjectType* context, int32_t owner, int16_t index, cIJBString& out, int16_t treeId,
                           bool omitOwner) {
    cXKString ownerName;
    if (owner != 7) {
        if (!(owner >= 0 && Text(kOwnerNames, static_cast<uint32_t>(owner + 1), kTextGroup, ownerName)))
            ownerName.Format("owner %d", owner);
        ownerName.AppendCStr(" ");
    }
    const uint32_t entry = static_cast<uint32_t>(static_cast<int32_t>(index) + 1);
    cXKString label;
    bool found = false;
    auto list = [&](uint32_t number, uint32_t group = kTextGroup) { found = Text(number, entry, group, label); };
    switch (owner) {
    case 0: list(256, LabelGroup(context, gMe, false)); break;
    case 2: list(256, LabelGroup(context, gMe, true)); break;
    case 1: list(256, LabelGroup(context, gStackObject, false)); break;
    case 5: list(256, LabelGroup(context, gStackObject, true)); break;
    case 3:
    case 4: list(141); break;
    case 6: list(129); break;
    case 9:
    case 25: {
        cIQHTreeFinder* finder = context ? context->GetTreeProvider() : nullptr;
        cIQHResourceFile* source = finder ? finder->SourceForId(treeId) : nullptr;
        cIQHSimulatorSystem* system = GetKynSystem();
        cJBResourceKey key;
        key.type = kQHTypeTPRP;
        key.group = source ? source->GetGroup() : 0;
        key.instance = static_cast<uint32_t>(static_cast<int32_t>(treeId));
        cIQHTreeLabels* labels = nullptr;
        if (source && system &&
            system->GetResourceObject(key, kJBIID_cIQHTreeLabels, reinterpret_cast<void**>(&labels)) && labels) {
            cXKString text;
            labels->GetLabel(owner == 9 ? kQHLabelParameter : kQHLabelLocal, index, text);
            labels->Release();
            if (text.Length()) {
                out.AppendString(text);
                return;
            }
        }
        break;
    }
    case 12:
    case 14:
    case 15:
    case 28:
    case 29: list(134); break;
    case 18:
    case 19:
    case 32: list(200); break;
    case 21:
    case 38:
    case 51: list(204); break;
    case 23: list(219); break;
    case 24: list(221); break;
    case 33: list(243); break;
    case 34: list(249); break;
    case 35: list(245); break;
    case 36: list(259, LabelGroup(context, gMe, false)); break;
    case 37: list(259, LabelGroup(context, gStackObject, false)); break;
    case 39:
    case 40: list(252); break;
    case 41:
    case 43:
    case 45: list(280, LabelGroup(context, gMe, false)); break;
    case 42:
    case 44:
    case 46: list(280, LabelGroup(context, gStackObject, false)); break;
    case 26:
    case 47: {
        // Only a table with constant names gets the "#" form; without them
        // the reference reads as the owner and its raw index.
        int16_t tree = 0;
        int32_t item = 0;
        const bool split = owner == 26 ? QHDecodeConstantRef13(index, tree, item) : QHDecodeTempRef10(index, tree, item);
        cIQHTreeFinder* finder = context ? context->GetTreeProvider() : nullptr;
        cIQHSimulatorSystem* system = GetKynSystem();
        cIQHTreeConstantNames* names = nullptr;
        if (!split || !finder || !system ||
            !system->GetTreeResource(finder, kQHTypeTRCN, tree, kJBIID_cIQHTreeConstantNames,
                                     reinterpret_cast<void**>(&names)) ||
            !names)
            break;
        cXKString table;
        names->GetName(table);
        if (owner == 47) {
            out.AppendString(cXKString().Format("#%s of Temp %d", table.CStr(), item));
        } else if (cIQHConstantName* entry = names->GetEntry(item)) {
            const cIJBString* label = entry->Label();
            out.AppendString(
                cXKString().Format("#%s %s (%i)", table.CStr(), label ? label->CStr() : "", entry->GetValue()));
        } else {
            out.AppendString(cXKString().Format("#%s %d", table.CStr(), item));
        }
        names->Release();
        return;
    }
    default: break;
    }
    if (!omitOwner)
        out.AppendString(ownerName);
    if (found)
        out.AppendString(label);
    else
        out.AppendString(cXKString().Format("%d", index));
}

void QHClearDescriberObjects() {
    Hold(gMe, nullptr);
    Hold(gStackObject, nullptr);
}

cIJBUnknown* QHCreatePrimitiveDescriber() {
    return static_cast<cIQHPrimitiveDescriber*>(new cQHPrimitiveDescriber);
}
