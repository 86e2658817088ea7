#include "simulator/behaviour/h/QHBehaviorTree.h"

#include <cstring>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/static/h/JBStaticPools.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/source/QHBehaviourShared.h"

// ---------------------------------------------------------------- operands

namespace {

// Signatures compare as signed 16-bit values: 0 and every positive
// signature rank after 0x8009.
constexpr int16_t Sig(uint16_t v) {
    return static_cast<int16_t>(v);
}

enum class OperandKind : uint8_t { kNone, k25, k26, k31, k36, k50, k51, k107, k109, k110, kTreeCall };

OperandKind KindOf(uint16_t word) {
    switch (word) {
    case 25: return OperandKind::k25;
    case 26: return OperandKind::k26;
    case 31: return OperandKind::k31;
    case 36: return OperandKind::k36;
    case 50: return OperandKind::k50;
    case 51: return OperandKind::k51;
    case 107: return OperandKind::k107;
    case 109: return OperandKind::k109;
    case 110: return OperandKind::k110;
    default: return word >= 256 && word < 0x8000 ? OperandKind::kTreeCall : OperandKind::kNone;
    }
}

uint8_t CurrentVersionOf(OperandKind kind) {
    switch (kind) {
    case OperandKind::kNone: return 0;
    case OperandKind::k50:
    case OperandKind::k51: return 2;
    case OperandKind::k109: return 3;
    default: return 1;
    }
}

// Kinds whose conversion the oldest layout runs too.
bool ConvertsOnUpgrade(OperandKind kind) {
    switch (kind) {
    case OperandKind::k26:
    case OperandKind::k31:
    case OperandKind::k51:
    case OperandKind::k107:
    case OperandKind::k109:
    case OperandKind::k110: return true;
    default: return false;
    }
}

// A 16-bit value at any byte offset, odd ones included.
void PutWordAt(uint8_t* b, int at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
uint16_t WordAt(const uint8_t* b, int at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

uint8_t cQHNodeOperand::CurrentVersion() {
    return CurrentVersionOf(KindOf(mOpcodeWord));
}

void cQHNodeOperand::Convert(bool upgradeOnly) {
    const OperandKind kind = KindOf(mOpcodeWord);
    if (kind == OperandKind::kNone || (upgradeOnly && !ConvertsOnUpgrade(kind)))
        return;
    uint8_t* b = bytes;
    uint8_t o[16];
    switch (kind) {
    case OperandKind::k25:
        if (version < 1)
            b[4] &= static_cast<uint8_t>(~0x08);
        break;
    case OperandKind::k26:
        if (version < 1) {
            std::memcpy(o, b, sizeof o);
            b[1] = static_cast<uint8_t>((b[1] & ~0x07) | (o[2] & 0x07));
            const bool bit1 = (b[1] & 0x02) != 0;
            switch (o[1]) {
            case 0:
                b[2] = bit1 ? 18 : 3;
                PutWordAt(b, 3, bit1 ? 31 : 11);
                b[5] = 10;
                PutWordAt(b, 6, 0);
                break;
            case 1:
                b[2] = 10;
                PutWordAt(b, 3, 0);
                b[5] = bit1 ? 18 : 3;
                PutWordAt(b, 6, bit1 ? 31 : 11);
                break;
            case 2:
                b[2] = 10;
                PutWordAt(b, 3, 0);
                b[5] = 25;
                PutWordAt(b, 6, o[3]);
                break;
            case 3:
                b[2] = 25;
                PutWordAt(b, 3, o[3]);
                b[5] = 10;
                PutWordAt(b, 6, 0);
                break;
            default:
                b[2] = 3;
                PutWordAt(b, 3, 11);
                b[5] = 10;
                PutWordAt(b, 6, 0);
                b[1] &= static_cast<uint8_t>(~0x02);
                break;
            }
            b[8] = o[4];
            PutWordAt(b, 9, WordAt(o, 6));
        }
        break;
    case OperandKind::k31:
        if (version < 1) {
            b[8] &= static_cast<uint8_t>(~0x03);
            PutWordAt(b, 9, 0);
            PutWordAt(b, 11, 0);
        }
        break;
    case OperandKind::k36:
        if (version < 1) {
            PutWordAt(b, 13, b[2]);
            b[2] = 0;
        }
        break;
    case OperandKind::k50:
        if (version < 1)
            b[3] &= static_cast<uint8_t>(~0x01);
        if (version < 2) {
            PutWordAt(b, 14, b[4]);
            b[4] = 0;
        }
        break;
    case OperandKind::k51:
        if (version < 1) {
            const uint8_t old = b[0];
            b[0] = static_cast<uint8_t>((old & 0x03) | ((old & 0x04) << 1) | ((old & 0x38) << 1) | (old & 0x80));
        }
        if (version < 2 && !(b[0] & 0x08))
            b[9] = 12;
        break;
    case OperandKind::k107:
        if (version < 1) {
            b[11] = b[12];
            b[12] = 0;
            b[13] = 0;
        }
        break;
    case OperandKind::k109:
        if (version < 1)
            b[13] &= static_cast<uint8_t>(~0x04);
        if (version < 2)
            b[13] &= static_cast<uint8_t>(~0x08);
        if (version < 3)
            b[13] &= static_cast<uint8_t>(~0x10);
        break;
    case OperandKind::k110:
        if (version < 1) {
            const int16_t half = static_cast<int16_t>(static_cast<int16_t>(WordAt(b, 4)) / 2);
            b[4] = b[5] = static_cast<uint8_t>(half);
            if (b[0] & 0x08)
                b[15] |= 0x02;
        }
        break;
    case OperandKind::kTreeCall:
        if (version < 1)
            b[12] &= 0x01;
        break;
    case OperandKind::kNone: break;
    }
    version = CurrentVersionOf(kind);
}

void cQHNodeOperand::Upgrade() {
    Convert(true);
}

bool cQHNodeOperand::Read(cXKIStream& stream, int16_t signature) {
    if (signature >= Sig(0x8005)) {
        if (!stream.ReadUInt8(&version))
            return false;
    } else {
        version = 0;
    }
    const int words = signature >= Sig(0x8003) ? 8 : 4;
    for (int i = 0; i < words; ++i) {
        uint16_t w = 0;
        if (!stream.ReadUInt16(&w))
            return false;
        SetWord(i, w);
    }
    for (int i = words; i < 8; ++i)
        SetWord(i, 0);
    Convert(false);
    return true;
}

bool cQHNodeOperand::Write(cXKOStream& stream) {
    if (!stream.WriteUInt8(CurrentVersion()))
        return false;
    for (int i = 0; i < 8; ++i)
        if (!stream.WriteUInt16(Word(i)))
            return false;
    return true;
}

// ---------------------------------------------------------------- nodes

namespace {

// Nodes and operand records come and go in great numbers: each kind has a
// block pool of its own.
constinit cJBBlockPool gOperandPool(sizeof(cQHNodeOperand), alignof(cQHNodeOperand));

cQHNodeOperand* NewOperand(uint16_t word) {
    void* block = gOperandPool.Allocate();
    if (!block)
        throw std::bad_alloc();
    return new (block) cQHNodeOperand(word);
}

void FreeOperand(cQHNodeOperand* operand) {
    if (!operand)
        return;
    operand->~cQHNodeOperand();
    gOperandPool.Free(operand);
}

class cQHTreeNode final : public cIQHTreeNode {
public:
    static void* operator new(std::size_t);
    static void operator delete(void* p);

    cQHTreeNode() = default;
    cQHTreeNode(const cQHTreeNode&) = delete;
    cQHTreeNode& operator=(const cQHTreeNode&) = delete;
    ~cQHTreeNode() override { FreeOperand(mOperand); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHTreeNode*>(this), iid, out, {1, kJBIID_cIQHTreeNode});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    uint16_t GetOpcode() override { return mWords[0] & 0x7FFF; }
    uint16_t* OpcodeWordAddress() override { return &mWords[0]; }
    uint16_t* Words() { return mWords; }
    // The record is made now if it was not, so the slot never reads null.
    cQHNodeOperand* const* OperandSlot() {
        Operand();
        return &mOperand;
    }
    void SetOpcode(uint16_t word) override {
        // The breakpoint bit stays set when it was; the new word may set it.
        mWords[0] = static_cast<uint16_t>(word | (mWords[0] & kQHOpcodeBreakpoint));
        cQHNodeOperand* fresh = NewOperand(word);
        FreeOperand(mOperand);
        mOperand = fresh;
    }
    uint16_t GetTrueExit() override { return mWords[1]; }
    uint16_t* TrueExitAddress() override { return &mWords[1]; }
    uint16_t GetFalseExit() override { return mWords[2]; }
    uint16_t* FalseExitAddress() override { return &mWords[2]; }
    void SetTrueExit(uint16_t exit) override { mWords[1] = exit; }
    void SetFalseExit(uint16_t exit) override { mWords[2] = exit; }
    int32_t GetOperandWordCount() override { return 8; }
    uint16_t GetOperandWord(int32_t index) override {
        return index >= 0 && index < 8 && mOperand ? mOperand->Word(index) : 0;
    }
    void SetOperandWord(int32_t index, uint16_t value) override {
        if (index >= 0 && index < 8)
            Operand()->SetWord(index, value);
    }
    void GetOperand(cQHNodeOperand& out) override {
        const cQHNodeOperand* from = Operand();
        std::memcpy(out.bytes, from->bytes, sizeof out.bytes);
        out.version = from->version;
    }
    cQHNodeOperand* OperandRecord() override { return Operand(); }
    void SetOperand(const cQHNodeOperand& operand) override {
        cQHNodeOperand* to = Operand();
        std::memcpy(to->bytes, operand.bytes, sizeof to->bytes);
        to->version = operand.version;
    }
    bool GetBreakpoint() override { return (mWords[0] & kQHOpcodeBreakpoint) != 0; }
    void SetBreakpoint(bool on) override {
        mWords[0] = static_cast<uint16_t>(on ? mWords[0] | kQHOpcodeBreakpoint : mWords[0] & ~kQHOpcodeBreakpoint);
    }
    bool Write(cXKOStream& stream) override {
        return stream.WriteUInt16(mWords[0]) && stream.WriteUInt16(mWords[1]) && stream.WriteUInt16(mWords[2]) &&
               Operand()->Write(stream);
    }
    bool Read(cXKIStream& stream, int16_t signature) override;
    cIQHTreeNode* GetSelf() override { return this; }
    cIQHTreeNode* GetSelfB() override { return this; }
    uint32_t GetClassId() override { return kQHCLSID_cQHTreeNode; }
    void Destroy() override { delete this; }

private:
    cQHNodeOperand* Operand() {
        if (!mOperand)
            mOperand = NewOperand(mWords[0]);
        return mOperand;
    }

    uint16_t mRefCount = 0;
    // The opcode word, the true exit and the false exit, side by side: the
    // interpreter reads them through one pointer (QHTreeNodeViews).
    uint16_t mWords[3] = {};
    cQHNodeOperand* mOperand = nullptr;
};

constinit cJBBlockPool gNodePool(sizeof(cQHTreeNode), alignof(cQHTreeNode));

void* cQHTreeNode::operator new(std::size_t) {
    void* block = gNodePool.Allocate();
    if (!block)
        throw std::bad_alloc();
    return block;
}

void cQHTreeNode::operator delete(void* p) {
    gNodePool.Free(p);
}

// Byte exits of the older layouts: three values stand for the special exits.
uint16_t WidenExit(uint8_t exit) {
    switch (exit) {
    case 0xFD: return kQHExitUndefined;
    case 0xFE: return kQHExitReturnTrue;
    case 0xFF: return kQHExitReturnFalse;
    default: return exit;
    }
}

bool cQHTreeNode::Read(cXKIStream& stream, int16_t signature) {
    if (!stream.ReadUInt16(&mWords[0]))
        return false;
    // 0x8000 is the smallest signed 16-bit value: the ranges start there.
    const bool byteExits = signature == 1 || signature <= Sig(0x8006);
    if (byteExits) {
        uint8_t t = 0, f = 0;
        if (!stream.ReadUInt8(&t) || !stream.ReadUInt8(&f))
            return false;
        mWords[1] = WidenExit(t);
        mWords[2] = WidenExit(f);
    } else if (!stream.ReadUInt16(&mWords[1]) || !stream.ReadUInt16(&mWords[2])) {
        return false;
    }
    cQHNodeOperand* fresh = NewOperand(mWords[0]);
    FreeOperand(mOperand);
    mOperand = fresh;
    if (signature == 1 || signature <= Sig(0x8002)) {
        for (int i = 0; i < 4; ++i) {
            uint16_t w = 0;
            if (!stream.ReadUInt16(&w))
                return false;
            mOperand->SetWord(i, w);
        }
        mOperand->version = 0;
        mOperand->Upgrade();
        return true;
    }
    return mOperand->Read(stream, signature);
}

}  // namespace

cIJBUnknown* QHCreateTreeNode() {
    return new cQHTreeNode;
}

// ---------------------------------------------------------------- trees

namespace {

class cQHBehaviorTree final : public cQHKeyedResource<cIQHBehaviorTree> {
public:
    cQHBehaviorTree() : cQHKeyedResource(kQHTypeBHAV) {}
    ~cQHBehaviorTree() override {
        ClearNodes();
        if (mProvider)
            mProvider->Release();
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHBehaviorTree || iid == kJBIID_cIJBStreamable)
            return AnswerMain(out);
        return AnswerResource(iid, out);
    }

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kQHCLSID_cQHBehaviorTree; }

    int16_t GetSignature() override { return mSignature; }
    void SetSignature(int16_t signature) override { mSignature = signature; }
    int32_t GetTreeVersion() override { return mVersion; }
    void SetTreeVersion(int32_t version) override { mVersion = version; }
    uint8_t GetTreeType() override { return mType; }
    void SetTreeType(uint8_t type) override { mType = type; }
    uint8_t GetArgumentCount() override {
        if (mSignature == Sig(0x8000))
            return 8;
        if (mSignature == Sig(0x8001))
            return mArguments < 4 ? mArguments : 4;
        return mArguments;
    }
    void SetArgumentCount(uint8_t count) override { mArguments = count; }
    uint8_t GetLocalCount() override {
        if (mSignature == Sig(0x8000))
            return 0;
        if (mSignature == Sig(0x8001))
            return mLocals < 4 ? mLocals : 4;
        return mLocals;
    }
    void SetLocalCount(uint8_t count) override { mLocals = count; }
    uint8_t GetFlags() override { return mFlags; }
    void SetFlags(uint8_t flags) override { mFlags = flags; }
    uint8_t GetCacheTempsMask() override { return mCacheMask; }
    void SetCacheTempsMask(uint8_t mask) override { mCacheMask = mask; }
    int16_t GetNodeCount() override { return mNodeCount; }
    void Reserved21(int32_t) override {}
    cIQHTreeNode* GetNode(uint32_t index) override { return index < mNodes.size() ? mNodes[index] : nullptr; }
    void* Reserved23(JBWord) override { return nullptr; }
    bool AddNode(uint16_t opcode, int32_t trueExit, int32_t falseExit, cQHNodeOperand* operand) override;
    bool Reserved25(JBWord) override { return false; }
    void ClearNodes() override {
        NodesChanged();
        for (cIQHTreeNode* node : mNodes)
            node->Release();
        mNodes.clear();
        mNodeCount = 0;
    }
    bool IsNodeTarget(int32_t index) override;
    bool HasOnlyTrueExit(int32_t index) override;
    cIQHPrimitiveDescriber* GetNodeInfoProvider() override { return mProvider; }
    void SetNodeInfoProvider(cIQHPrimitiveDescriber* provider) override {
        if (provider == mProvider)
            return;
        if (provider)
            provider->AddRef();
        if (mProvider)
            mProvider->Release();
        mProvider = provider;
    }
    void CopyTo(cIQHBehaviorTree* other) override;
    cIJBString* NameString() override { return &mName; }
    void SetName(const cIJBString& name) override { mName.CopyString(name); }
    void ComputeFlags(cIQHTreeFinder* finder) override;
    void WalkFlow(cIQHFlowVisitor* visitor) override;
    cIQHBehaviorTree* GetSelf() override { return this; }
    cIQHBehaviorTree* GetSelfB() override { return this; }

    // The local part of the derived bits and the trees this one calls.
    uint8_t OwnDerivedBits() const;

    void NodesChanged() {
        mViewsStale = true;
        QHInvalidateTrees();
    }

    const sQHNodeView* NodeViews(uint32_t& count) {
        if (mViewsStale) {
            mViews.clear();
            mViews.reserve(mNodes.size());
            for (cIQHTreeNode* node : mNodes) {
                auto* own = static_cast<cQHTreeNode*>(node);
                uint16_t* words = own->Words();
                mViews.push_back({words, node, own->OperandSlot(), {words[0], words[1], words[2]}});
            }
            mViewsStale = false;
        }
        count = static_cast<uint32_t>(mViews.size());
        return mViews.data();
    }

private:
    int16_t mSignature = 0;
    int16_t mNodeCount = 0;
    uint8_t mType = 0;
    uint8_t mArguments = 0;
    uint8_t mLocals = 0;
    uint8_t mFlags = 0;
    uint8_t mCacheMask = 0;
    int32_t mVersion = -32759;
    std::vector<cIQHTreeNode*> mNodes;
    // The interpreter's views of the nodes, rebuilt on demand after a change.
    std::vector<sQHNodeView> mViews;
    bool mViewsStale = true;
    cXKString mName;
    cIQHPrimitiveDescriber* mProvider = nullptr;
};

bool cQHBehaviorTree::Read(cXKIStream& stream) {
    ClearNodes();
    if (!QHReadNameField(stream, mName))
        return false;
    int16_t signature = 0;
    if (!stream.ReadInt16(&signature))
        return false;
    mSignature = signature;
    if (signature > 0) {
        // An old record: its signature is its node count.
        mNodeCount = signature;
        mType = 0;
        mArguments = 4;
        mLocals = 4;
        mFlags = 0;
        mVersion = 0;
        mCacheMask = 0;
    } else {
        bool ok = stream.ReadInt16(&mNodeCount) && stream.ReadUInt8(&mType) && stream.ReadUInt8(&mArguments) &&
                  stream.ReadUInt8(&mLocals) && stream.ReadUInt8(&mFlags) && stream.ReadInt32(&mVersion);
        mCacheMask = 0;
        if (ok && signature >= Sig(0x8009))
            ok = stream.ReadUInt8(&mCacheMask);
        // Even a short header leaves the derived bits stale.
        if (signature < Sig(0x8008))
            mFlags = 0;
        mFlags &= static_cast<uint8_t>(~kQHTreeFlagDerivedCurrent);
        if (!ok)
            return false;
    }
    // The stored count never sizes storage: nodes are read one by one.
    for (int32_t i = 0; i < mNodeCount; ++i) {
        cQHTreeNode* node = new cQHTreeNode;
        node->AddRef();
        NodesChanged();
        mNodes.push_back(node);
        if (!node->Read(stream, signature))
            return false;
    }
    return true;
}

bool cQHBehaviorTree::Write(cXKOStream& stream) {
    // The count written is that of the nodes held, whatever a short read
    // left in the count field.
    const int16_t count = static_cast<int16_t>(mNodes.size());
    if (!QHWriteNameField(stream, mName) || !stream.WriteInt16(kQHTreeSignatureCurrent) ||
        !stream.WriteInt16(count) || !stream.WriteUInt8(mType) || !stream.WriteUInt8(mArguments) ||
        !stream.WriteUInt8(mLocals) || !stream.WriteUInt8(mFlags) || !stream.WriteInt32(mVersion) ||
        !stream.WriteUInt8(mCacheMask))
        return false;
    for (cIQHTreeNode* node : mNodes)
        if (!node->Write(stream))
            return false;
    return true;
}

bool cQHBehaviorTree::AddNode(uint16_t opcode, int32_t trueExit, int32_t falseExit, cQHNodeOperand* operand) {
    if (mNodes.size() >= kQHTreeNodeLimit)
        return false;
    cQHTreeNode* node = new cQHTreeNode;
    node->AddRef();
    node->SetOpcode(opcode);
    node->SetTrueExit(static_cast<uint16_t>(trueExit));
    node->SetFalseExit(static_cast<uint16_t>(falseExit));
    if (operand)
        node->SetOperand(*operand);
    NodesChanged();
    mNodes.push_back(node);
    mNodeCount = static_cast<int16_t>(mNodes.size());
    return true;
}

bool cQHBehaviorTree::IsNodeTarget(int32_t index) {
    if (index < 0 || static_cast<uint32_t>(index) >= mNodes.size())
        return false;
    for (std::size_t j = 0; j < mNodes.size(); ++j) {
        if (static_cast<int32_t>(j) == index)
            continue;
        if (mNodes[j]->GetTrueExit() == index || mNodes[j]->GetFalseExit() == index)
            return true;
    }
    return false;
}

bool cQHBehaviorTree::HasOnlyTrueExit(int32_t index) {
    cIQHTreeNode* node = index >= 0 ? GetNode(static_cast<uint32_t>(index)) : nullptr;
    if (!node)
        return true;
    if (node->GetOpcode() < 256)
        return mProvider && mProvider->IsPassiveNode(node);
    for (cIQHTreeNode* other : mNodes)
        if (other->GetTrueExit() == kQHExitReturnFalse || other->GetFalseExit() == kQHExitReturnFalse)
            return false;
    return true;
}

void cQHBehaviorTree::CopyTo(cIQHBehaviorTree* other) {
    if (!other || other == this)
        return;
    other->ClearNodes();
    other->SetSignature(mSignature);
    other->SetTreeType(mType);
    other->SetArgumentCount(mArguments);
    other->SetLocalCount(mLocals);
    other->SetFlags(static_cast<uint8_t>(mFlags & ~kQHTreeFlagDerivedCurrent));
    other->SetCacheTempsMask(mCacheMask);
    other->SetTreeVersion(mVersion);
    for (cIQHTreeNode* node : mNodes) {
        cQHNodeOperand operand;
        node->GetOperand(operand);
        other->AddNode(*node->OpcodeWordAddress(), node->GetTrueExit(), node->GetFalseExit(), &operand);
    }
}

uint8_t cQHBehaviorTree::OwnDerivedBits() const {
    uint8_t bits = 0;
    for (cIQHTreeNode* node : mNodes) {
        switch (node->GetOpcode()) {
        case 2: {
            const cQHNodeOperand* op = node->OperandRecord();
            const uint8_t owner = op->bytes[6];
            const uint8_t oper = op->bytes[5];
            const bool assigns = (oper >= 3 && oper <= 7) || (oper >= 9 && oper <= 13) || (oper >= 17 && oper <= 21);
            if ((owner == 12 || owner == 28 || owner == 29) && assigns)
                bits |= kQHTreeFlagDerivedA;
            break;
        }
        case 20:
        case 28: bits |= kQHTreeFlagDerivedA | kQHTreeFlagDerivedB; break;
        case 50: bits |= kQHTreeFlagDerivedB; break;
        default: break;
        }
        if (bits == (kQHTreeFlagDerivedA | kQHTreeFlagDerivedB))
            break;
    }
    return bits;
}

void cQHBehaviorTree::ComputeFlags(cIQHTreeFinder* finder) {
    // Every stale tree reachable through stale trees gets its bits at once:
    // its own bits ORed with those of every tree it calls, repeated over call
    // cycles until nothing changes. Work lists instead of recursion, because
    // call chains run thousands of trees deep.
    constexpr uint8_t kBoth = kQHTreeFlagDerivedA | kQHTreeFlagDerivedB;
    struct Entry {
        cQHBehaviorTree* tree;
        uint8_t bits;
        std::vector<uint32_t> callers;  // entries that call this one
    };
    std::vector<Entry> entries;
    std::unordered_map<cIQHBehaviorTree*, uint32_t> index;
    auto enter = [&](cQHBehaviorTree* tree) {
        auto [it, fresh] = index.emplace(tree, static_cast<uint32_t>(entries.size()));
        if (fresh)
            entries.push_back({tree, tree->OwnDerivedBits(), {}});
        return std::pair<uint32_t, bool>(it->second, fresh);
    };
    enter(this);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        cQHBehaviorTree* tree = entries[i].tree;
        if (!finder)
            break;
        for (cIQHTreeNode* node : tree->mNodes) {
            const uint16_t op = node->GetOpcode();
            if (op < 256)
                continue;
            cIQHBehaviorTree* callee = finder->GetTree(static_cast<int16_t>(op));
            if (!callee)
                continue;
            if (callee->GetFlags() & kQHTreeFlagDerivedCurrent) {
                // Current bits: taken as they stand.
                entries[i].bits |= callee->GetFlags() & kBoth;
                continue;
            }
            cQHBehaviorTree* concrete = static_cast<cQHBehaviorTree*>(callee->GetSelf());
            const uint32_t at = enter(concrete).first;
            entries[at].callers.push_back(i);
        }
    }
    // Pass the bits up from callees to callers until nothing changes.
    std::vector<uint32_t> work;
    for (uint32_t i = 0; i < entries.size(); ++i)
        work.push_back(i);
    while (!work.empty()) {
        const uint32_t i = work.back();
        work.pop_back();
        for (uint32_t caller : entries[i].callers) {
            const uint8_t merged = entries[caller].bits | entries[i].bits;
            if (merged != entries[caller].bits) {
                entries[caller].bits = merged;
                work.push_back(caller);
            }
        }
    }
    for (Entry& e : entries)
        e.tree->mFlags = static_cast<uint8_t>((e.tree->mFlags & ~0x06) | e.bits | kQHTreeFlagDerivedCurrent);
}

void cQHBehaviorTree::WalkFlow(cIQHFlowVisitor* visitor) {
    if (!visitor)
        return;
    constexpr std::size_t kPendingLimit = 4096;
    const uint32_t held = static_cast<uint32_t>(mNodes.size());
    visitor->Begin();
    // Minimum depth of every node reachable from node 0.
    std::unordered_map<uint32_t, int32_t> depth;
    struct Pending {
        uint32_t node;
        int32_t depth;
        int32_t parent;
    };
    std::vector<Pending> pending{{0, 0, -1}};
    auto push = [&](uint32_t from, int32_t d) {
        cIQHTreeNode* node = mNodes[from];
        const uint16_t t = node->GetTrueExit();
        const uint16_t f = node->GetFalseExit();
        if (f < kQHExitUndefined && f != from && f != t)
            pending.push_back({f, d + 1, static_cast<int32_t>(from)});
        if (t < kQHExitUndefined && t != from)
            pending.push_back({t, d + 1, static_cast<int32_t>(from)});
    };
    while (!pending.empty() && pending.size() <= kPendingLimit) {
        const Pending p = pending.back();
        pending.pop_back();
        auto [it, fresh] = depth.emplace(p.node, p.depth);
        if (!fresh) {
            if (p.depth < it->second)
                it->second = p.depth;
            continue;
        }
        if (p.node < held)
            push(p.node, p.depth);
    }
    // Second pass: nodes at their minimum depth, jumps to shallower ones.
    std::unordered_set<uint32_t> visited;
    std::unordered_set<uint32_t> listed;
    pending.assign(1, {0, 0, -1});
    auto minDepth = [&](int32_t node) {
        auto it = depth.find(static_cast<uint32_t>(node));
        return it == depth.end() ? 0 : it->second;
    };
    while (!pending.empty() && pending.size() <= kPendingLimit) {
        const Pending p = pending.back();
        pending.pop_back();
        // A node reached again at its own depth is listed once; the later
        // arrivals show as jumps, so diamond-shaped flows stay linear.
        visited.insert(p.node);
        const int32_t least = minDepth(static_cast<int32_t>(p.node));
        if (least < p.depth || !listed.insert(p.node).second) {
            visitor->Jump(p.parent, minDepth(p.parent), static_cast<int32_t>(p.node), least);
            continue;
        }
        if (p.node < held) {
            push(p.node, p.depth);
            visitor->Node(static_cast<int32_t>(p.node), mNodes[p.node]->GetTrueExit(), mNodes[p.node]->GetFalseExit());
        }
    }
    for (uint32_t i = 1; i < held; ++i)
        if (!visited.count(i))
            visitor->Unreachable(static_cast<int32_t>(i));
    visitor->End();
}

}  // namespace

cIJBUnknown* QHCreateBehaviorTree() {
    return static_cast<cIQHBehaviorTree*>(new cQHBehaviorTree);
}

std::atomic<uint32_t> gQHTreeGeneration{1};

void QHInvalidateTrees() {
    gQHTreeGeneration.fetch_add(1, std::memory_order_relaxed);
}

const sQHNodeView* QHTreeNodeViews(cIQHBehaviorTree* tree, uint32_t& count) {
    count = 0;
    auto* own = dynamic_cast<cQHBehaviorTree*>(tree);
    return own ? own->NodeViews(count) : nullptr;
}
