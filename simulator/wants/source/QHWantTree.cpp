// Want tree nodes and the reader of want-tree documents.

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "framework/diagnostics/h/JBPropertyDocument.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBXMLParser.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"

namespace {

int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

class cQHWantTreeNode;

// Releases of nodes by nodes go through one queue per thread, so that
// dropping a deep tree never recurses once per level.
void ReleaseNode(cIQHWantTreeNode* node);

bool IsAgeKey(int32_t key) { return (key >= 0 && key <= 4) || key == 7; }
bool IsAspirationKey(int32_t key) {
    switch (key) {
    case 1: case 2: case 4: case 16: case 32: case 64: case 128: case 256:
        return true;
    default:
        return false;
    }
}
bool IsPersonalityKey(int32_t key) { return (key >= 1 && key <= 4) || (key >= 7 && key <= 12); }

class cQHWantTreeNode final : public cJBUnknownImplOf<cIQHWantTreeNode> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIQHWantTreeNode*>(this), iid, out, {kQHIID_cIQHWantTreeNode}))
            return true;
        return cJBUnknownImplOf<cIQHWantTreeNode>::QueryInterface(iid, out);
    }

    ~cQHWantTreeNode() override {
        if (mParent)
            ReleaseNode(mParent);
        for (cIQHWantTreeNode* child : mChildren)
            ReleaseNode(child);
    }

    void Clear() override {
        // Breadth-first over the tree below, each node handing its children
        // to the work list before it lets go of them.
        std::vector<cIQHWantTreeNode*> work;
        work.swap(mChildren);
        SetParent(nullptr);
        while (!work.empty()) {
            auto* node = static_cast<cQHWantTreeNode*>(work.back());
            work.pop_back();
            work.insert(work.end(), node->mChildren.begin(), node->mChildren.end());
            node->mChildren.clear();
            node->SetParent(nullptr);
            ReleaseNode(node);
        }
    }

    void SetTreeID(uint32_t id) override { mTreeID = id; }

    void SetParent(cIQHWantTreeNode* parent) override {
        if (parent)
            parent->AddRef();
        cIQHWantTreeNode* old = mParent;
        mParent = parent;
        mDepth = parent ? parent->GetDepth() + 1 : 0;
        if (old)
            ReleaseNode(old);
    }

    void AddChild(cIQHWantTreeNode* child) override {
        if (!child)
            return;
        child->AddRef();
        mChildren.push_back(child);
    }

    void RemoveChild(cIQHWantTreeNode* child) override {
        auto it = std::find(mChildren.begin(), mChildren.end(), child);
        if (it == mChildren.end())
            return;
        mChildren.erase(it);
        ReleaseNode(child);
    }

    void ReadProperties(cXKPropertyHolderBase& properties) override;

    uint32_t GetID() override { return mId; }
    uint32_t GetTreeID() override { return mTreeID; }
    cIQHWantTreeNode* GetParent() override { return mParent; }
    const std::vector<cIQHWantTreeNode*>& GetChildren() override { return mChildren; }
    int32_t GetDepth() override { return mDepth; }
    cIQHWantDefinition* GetWantDefinition() override { return QHGetWantServices().GetWantDefinition(mWantID); }
    int32_t GetSubjectType() override { return mSubjectType; }
    uint32_t GetObjectField() override { return mObjectField; }
    uint32_t GetIntegerField() override { return mIntegerField; }
    bool IsVisible() override { return mVisible; }
    bool InheritsSubject() override { return mInheritSubject; }
    bool Regenerates() override { return mRegeneration; }
    int32_t GetLifetime() override { return mLifetime; }
    int32_t GetAdFrequency() override { return mAdFrequency; }
    int32_t GetScore() override {
        if (mScoreOverride != kQHWantNoScoreOverride)
            return mScoreOverride;
        cIQHWantDefinition* definition = GetWantDefinition();
        return definition ? definition->GetScore() : 0;
    }
    int32_t GetInfluence() override {
        cIQHWantDefinition* definition = GetWantDefinition();
        return definition ? definition->GetInfluence() : 0;
    }
    void GetScoreRange(int32_t& min, int32_t& max) override {
        min = mMinScore;
        max = mMaxScore;
    }
    bool HasAd(int32_t kind) override { return ValidKind(kind) && (mAdWeight[kind] > 0 || mSuperZero[kind]); }
    bool GetSuperZero(int32_t kind) override { return ValidKind(kind) && mSuperZero[kind]; }
    int32_t GetAdWeight(int32_t kind) override { return ValidKind(kind) ? mAdWeight[kind] : 0; }
    bool GetAgeFlag(int32_t key) override { return IsAgeKey(key) && Flag(mAgeFlags, key); }
    bool GetAspirationFlag(int32_t key) override { return IsAspirationKey(key) && Flag(mAspirationFlags, key); }
    bool GetPersonalityFlag(int32_t key) override { return IsPersonalityKey(key) && Flag(mPersonalityFlags, key); }
    bool GetPersonDataRange(int32_t& min, int32_t& max) override { return Range(mPersonDataRange, min, max); }
    bool GetAspirationScoreRange(int32_t& min, int32_t& max) override {
        return Range(mAspirationScoreRange, min, max);
    }
    bool GetMoodRange(int32_t& min, int32_t& max) override { return Range(mMoodRange, min, max); }
    bool GetRelationshipRange(int32_t& min, int32_t& max) override { return Range(mRelationshipRange, min, max); }
    int32_t GetPersonDataIndex() override { return mPersonDataIndex; }
    bool MatchesEvent(uint32_t wantID, const sQHWantSubject& subject) override;
    uint32_t GetWantID() override { return mWantID; }

    // The reader's setters.
    void SetAd(int32_t kind, int32_t weight, bool superZero) {
        mAdWeight[kind] = weight;
        mSuperZero[kind] = superZero;
    }
    void SetFlag(int32_t kind, int32_t key, bool value) {
        if (kind == kQHWantAdAge)
            mAgeFlags[key] = value;
        else if (kind == kQHWantAdAspiration)
            mAspirationFlags[key] = value;
        else if (kind == kQHWantAdPersonality)
            mPersonalityFlags[key] = value;
    }
    void SetRange(int32_t kind, int32_t min, int32_t max, int32_t index) {
        switch (kind) {
        case kQHWantAdMood: mMoodRange[0] = min, mMoodRange[1] = max; break;
        case kQHWantAdRelationship: mRelationshipRange[0] = min, mRelationshipRange[1] = max; break;
        case kQHWantAdAspirationScore: mAspirationScoreRange[0] = min, mAspirationScoreRange[1] = max; break;
        case kQHWantAdPersonData:
            mPersonDataRange[0] = min, mPersonDataRange[1] = max;
            mPersonDataIndex = index;
            break;
        default: break;
        }
    }

private:
    static bool ValidKind(int32_t kind) { return kind >= 0 && kind < kQHWantAdKindCount; }
    static bool Flag(const std::map<int32_t, bool>& flags, int32_t key) {
        auto it = flags.find(key);
        return it != flags.end() && it->second;
    }
    static bool Range(const int32_t (&range)[2], int32_t& min, int32_t& max) {
        min = range[0];
        max = range[1];
        return min != 0 || max != 0;
    }

    uint32_t mId = 0;
    uint32_t mWantID = 0;
    int32_t mSubjectType = 0;
    uint32_t mObjectField = 0;
    uint32_t mIntegerField = 0;
    bool mVisible = true;
    bool mInheritSubject = true;
    bool mRegeneration = false;
    int32_t mLifetime = 0;
    int32_t mAdFrequency = 0;
    int32_t mScoreOverride = kQHWantNoScoreOverride;
    int32_t mAdWeight[kQHWantAdKindCount] = {};
    bool mSuperZero[kQHWantAdKindCount] = {};
    int32_t mMinScore = 0;
    int32_t mMaxScore = 100;
    std::map<int32_t, bool> mAgeFlags;
    std::map<int32_t, bool> mAspirationFlags;
    std::map<int32_t, bool> mPersonalityFlags;
    int32_t mMoodRange[2] = {};
    int32_t mRelationshipRange[2] = {};
    int32_t mAspirationScoreRange[2] = {};
    int32_t mPersonDataRange[2] = {};
    int32_t mPersonDataIndex = 0;
    uint32_t mTreeID = 0;
    cIQHWantTreeNode* mParent = nullptr;
    std::vector<cIQHWantTreeNode*> mChildren;
    int32_t mDepth = 0;
};

void ReleaseNode(cIQHWantTreeNode* node) {
    thread_local std::vector<cIQHWantTreeNode*> pending;
    thread_local bool draining = false;
    pending.push_back(node);
    if (draining)
        return;
    draining = true;
    while (!pending.empty()) {
        cIQHWantTreeNode* next = pending.back();
        pending.pop_back();
        next->Release();
    }
    draining = false;
}

template <class T, class V>
bool ReadValue(cXKPropertyHolderBase& properties, const char* name, V& out) {
    T value;
    if (!properties.CopyPropertyTo(name, value))
        return false;
    out = value.Get();
    return true;
}

void cQHWantTreeNode::ReadProperties(cXKPropertyHolderBase& properties) {
    ReadValue<AnyUint32>(properties, "id", mId);
    ReadValue<AnyUint32>(properties, "wantID", mWantID);
    uint32_t subjectType = 0;
    if (ReadValue<AnyUint32>(properties, "subjectType", subjectType)) {
        if (subjectType < 6)
            mSubjectType = static_cast<int32_t>(subjectType);
    } else {
        cIQHWantDefinition* definition = GetWantDefinition();
        const int32_t type = definition ? definition->GetObjectType() : 0;
        mSubjectType = type >= 0 && type <= 6 ? type : 0;
    }
    ReadValue<AnyBoolean>(properties, "visible", mVisible);
    ReadValue<AnyBoolean>(properties, "inheritSubject", mInheritSubject);
    uint32_t regeneration = 0;
    if (!ReadValue<AnyBoolean>(properties, "regeneration", mRegeneration) &&
        ReadValue<AnyUint32>(properties, "regeneration", regeneration))
        mRegeneration = static_cast<int32_t>(regeneration) >= 0;
    int32_t hours = 0;
    if (ReadValue<AnySint32>(properties, "lifetime", hours))
        mLifetime = Saturate(int64_t{hours} * 3600);
    if (ReadValue<AnySint32>(properties, "adFrequency", hours)) {
        mAdFrequency = Saturate(int64_t{hours} * 3600);
    } else if (mRegeneration && mLifetime > 0) {
        mAdFrequency = mLifetime;
        mLifetime = 0;
    }
    ReadValue<AnySint32>(properties, "scoreOverride", mScoreOverride);
    ReadValue<AnyUint32>(properties, "objectField", mObjectField);
    ReadValue<AnyUint32>(properties, "integerField", mIntegerField);
    ReadValue<AnySint32>(properties, "minScore", mMinScore);
    ReadValue<AnySint32>(properties, "maxScore", mMaxScore);
    ReadValue<AnySint32>(properties, "relationshipMin", mRelationshipRange[0]);
    ReadValue<AnySint32>(properties, "relationshipMax", mRelationshipRange[1]);
}

bool cQHWantTreeNode::MatchesEvent(uint32_t wantID, const sQHWantSubject& subject) {
    if (wantID != mWantID)
        return false;
    cIQHWantDefinition* definition = GetWantDefinition();
    const int32_t op = definition ? definition->GetIntegerOperator() : 0;
    const bool integerTest =
        QHWantIntegerTest(op, static_cast<int16_t>(subject.value), static_cast<int32_t>(mIntegerField));
    const uint32_t id = static_cast<uint32_t>(subject.id);
    switch (mSubjectType) {
    case 0:
    case 1:
        return integerTest;
    case 2:
        if (mObjectField != 0 && id != 0 && id != mObjectField)
            return false;
        return integerTest;
    case 3:
        if (mObjectField != 0) {
            if (subject.kind == kQHWantSubjectObject) {
                uint32_t category = 0;
                if (!QHGetWantServices().GetObjectCategory(subject.id, category) || category != mObjectField)
                    return false;
            } else if (subject.kind == kQHWantSubjectCategory) {
                return id == mObjectField;
            }
        }
        return integerTest;
    case 4:
    case 5:
    case 6: {
        const uint32_t subjectId = mSubjectType == 4 ? (id & 0xFFFF) : id;
        if (mObjectField != 0 && subjectId != mObjectField)
            return false;
        return mIntegerField == 0 || static_cast<uint32_t>(subject.value) == mIntegerField;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- reader

constexpr int32_t kNoKind = 7;
constexpr int32_t kMaxNodeNesting = 256;

struct sNamedValue {
    const char* name;
    int32_t value;
};
constexpr sNamedValue kAdKinds[] = {{"age", 0},          {"aspiration", 1},      {"mood", 2},
                                    {"personality", 3},  {"relationship", 4},    {"aspirationScore", 5},
                                    {"personData", 6}};
constexpr sNamedValue kBoolKeys[] = {
    {"Baby", 7},          {"Toddler", 2},          {"Child", 1},       {"Teen", 3},        {"Adult", 0},
    {"Elder", 4},         {"Family", 2},           {"Romance", 1},     {"Wealth", 4},      {"Fortune", 4},
    {"Knowledge", 32},    {"Reputation", 16},      {"Popularity", 16}, {"GrowUp", 64},     {"PleasureSeeker", 128},
    {"GrilledCheese", 256}, {"Mean", 2},           {"Nice", 1},        {"Sloppy", 12},     {"Neat", 11},
    {"Shy", 10},          {"Outgoing", 9},         {"Lazy", 4},        {"Active", 3},      {"Serious", 8},
    {"Playful", 7}};

template <std::size_t N>
bool FindNamed(const sNamedValue (&table)[N], const char* text, int32_t& out) {
    for (const auto& entry : table) {
        if (std::strcmp(text, entry.name) == 0) {
            out = entry.value;
            return true;
        }
    }
    return false;
}

// A C integer literal with automatic base, read as a 64-bit value and kept
// only when it fits 32 bits signed. Like strtol: leading blanks, a sign, and
// a stop at the first character that does not belong; no digits read as 0.
bool ParseInteger(const char* text, int32_t& out) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        ((p[2] >= '0' && p[2] <= '9') || ((p[2] | 0x20) >= 'a' && (p[2] | 0x20) <= 'f'))) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (;; ++p) {
        int digit;
        if (*p >= '0' && *p <= '9')
            digit = *p - '0';
        else if ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'f')
            digit = (*p | 0x20) - 'a' + 10;
        else
            break;
        if (digit >= base)
            break;
        value = value * base + digit;
        if (value > uint64_t{1} << 32)
            return false;  // beyond 32 bits whatever the sign
    }
    const int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    out = static_cast<int32_t>(signedValue);
    return true;
}

bool ParseBool(const char* text, bool& out) {
    if (std::strcmp(text, "True") == 0)
        out = true;
    else if (std::strcmp(text, "False") == 0)
        out = false;
    else
        return false;
    return true;
}

class cQHWantTreeReader final : public cXKXMLHandlerBase {
public:
    cQHWantTreeReader(cIQHWantDataManager& manager, cIJBXMLParser& parser) : mManager(manager), mParser(parser) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBXMLDocumentHandler && out) {
            *out = static_cast<cIJBXMLDocumentHandler*>(this);
            AddRef();
            return true;
        }
        return cXKXMLHandlerBase::QueryInterface(iid, out);
    }

    bool StartElement(const char* name, const char** attributes, int count, int specified) override;
    bool EndElement(const char* name) override;

    ~cQHWantTreeReader() override { ReleaseProperties(); }

private:
    const char* Attribute(const char** attributes, const char* key) {
        for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
            if (std::strcmp(attributes[i], key) == 0)
                return attributes[i + 1];
        return nullptr;
    }
    void ReleaseProperties() {
        if (mProperties) {
            mProperties->Release();
            mProperties = nullptr;
        }
    }

    cIQHWantDataManager& mManager;
    cIJBXMLParser& mParser;
    uint32_t mTreeID = 0;
    int32_t mIgnoreDepth = 0;  // open elements of an ignored region
    int32_t mNodeNesting = 0;  // open wantNode elements being read
    bool mNodeSeen = false;
    int32_t mKind = kNoKind;
    int32_t mWeight = 0;
    bool mSuperZero = false;
    int32_t mBoolKey = 0;
    bool mBoolValue = false;
    int32_t mRangeMin = 0, mRangeMax = 0, mRangeIndex = 0;
    cQHWantTreeNode* mCurrent = nullptr;  // held by its parent or the manager
    cJBPropertySetString* mProperties = nullptr;
};

bool cQHWantTreeReader::StartElement(const char* name, const char** attributes, int count, int specified) {
    if (mIgnoreDepth > 0) {
        ++mIgnoreDepth;
        return true;
    }
    if (std::strcmp(name, "editorValues") == 0) {
        mIgnoreDepth = 1;
    } else if (std::strcmp(name, "tree") == 0) {
        // The version does not change the parse.
    } else if (std::strcmp(name, "wantNode") == 0) {
        if (mNodeNesting >= kMaxNodeNesting) {
            mIgnoreDepth = 1;
            return true;
        }
        ++mNodeNesting;
        mNodeSeen = true;
        auto* node = static_cast<cQHWantTreeNode*>(QHCreateWantTreeNode());
        node->AddRef();
        bool kept = true;
        if (mCurrent)
            mCurrent->AddChild(node);
        else
            kept = mManager.AddTree(mTreeID, node);
        if (kept) {
            node->SetParent(mCurrent);
            mCurrent = node;
        }
        node->Release();
    } else if (std::strcmp(name, "cJBPropertySetString") == 0) {
        ReleaseProperties();
        mProperties = new cJBPropertySetString();
        mProperties->AddRef();
        QHStartNestedPropertySet(mParser, *this, *mProperties, name, attributes, count, specified, nullptr);
    } else if (std::strcmp(name, "ads") == 0) {
        mKind = kNoKind;
        mWeight = 0;
        mSuperZero = false;
        mBoolKey = 0;
        mBoolValue = false;
        mRangeMin = mRangeMax = mRangeIndex = 0;
        if (const char* key = Attribute(attributes, "key"))
            FindNamed(kAdKinds, key, mKind);
        if (const char* weight = Attribute(attributes, "weight"))
            ParseInteger(weight, mWeight);
        if (const char* flag = Attribute(attributes, "superZero"))
            ParseBool(flag, mSuperZero);
        if (mKind != kNoKind && mCurrent)
            mCurrent->SetAd(mKind, mWeight, mSuperZero);
    } else if (std::strcmp(name, "bool") == 0) {
        if (const char* value = Attribute(attributes, "value"))
            ParseBool(value, mBoolValue);
        if (const char* key = Attribute(attributes, "key"))
            FindNamed(kBoolKeys, key, mBoolKey);
    } else if (std::strcmp(name, "range") == 0) {
        if (const char* v = Attribute(attributes, "min"))
            ParseInteger(v, mRangeMin);
        if (const char* v = Attribute(attributes, "max"))
            ParseInteger(v, mRangeMax);
        if (const char* v = Attribute(attributes, "index"))
            ParseInteger(v, mRangeIndex);
    }
    return true;
}

bool cQHWantTreeReader::EndElement(const char* name) {
    if (mIgnoreDepth > 0) {
        --mIgnoreDepth;
        return true;
    }
    if (std::strcmp(name, "cJBPropertySetString") == 0 && mProperties) {
        if (mCurrent) {
            mCurrent->SetTreeID(mTreeID);
            mCurrent->ReadProperties(*mProperties);
            if (!mCurrent->GetWantDefinition()) {
                cQHWantTreeNode* node = mCurrent;
                node->AddRef();
                if (cIQHWantTreeNode* parent = node->GetParent())
                    parent->RemoveChild(node);
                else
                    mManager.RemoveTree(mTreeID, node);
                node->Clear();
                node->Release();
                mCurrent = nullptr;
            }
        } else if (!mNodeSeen) {
            AnyUint32 id;
            if (mProperties->CopyPropertyTo("id", id))
                mTreeID = id.Get();
        }
    } else if (std::strcmp(name, "wantNode") == 0) {
        --mNodeNesting;
        if (mCurrent)
            mCurrent = static_cast<cQHWantTreeNode*>(mCurrent->GetParent());
    } else if (std::strcmp(name, "tree") == 0) {
        mNodeSeen = false;
    } else if (std::strcmp(name, "bool") == 0) {
        if (mCurrent)
            mCurrent->SetFlag(mKind, mBoolKey, mBoolValue);
    } else if (std::strcmp(name, "range") == 0) {
        if (mCurrent)
            mCurrent->SetRange(mKind, mRangeMin, mRangeMax, mRangeIndex);
    }
    ReleaseProperties();
    return true;
}

}  // namespace

bool QHWantIntegerTest(int32_t op, int32_t e, int32_t f) {
    switch (op) {
    case 1: return e == f;
    case 2: return e < f;
    case 3: return e > f;
    case 4: return e <= f;
    case 5: return e >= f;
    default: return true;
    }
}

cIQHWantTreeNode* QHCreateWantTreeNode() {
    return new cQHWantTreeNode();
}

bool QHReadWantTree(cIQHWantDataManager& manager, const char* text, std::size_t length) {
    if (!text || length == 0 || length > UINT32_MAX)
        return false;
    cJBRefPtr<cIJBXMLParser> parser = JBQueryRef<cIJBXMLParser>(CreateXMLParser(), kJBIID_cIJBXMLParser);
    if (!parser)
        return false;
    auto* reader = new cQHWantTreeReader(manager, *parser);
    reader->AddRef();
    parser->SetDocumentHandler(reader);
    const bool ok = parser->Parse(text, static_cast<uint32_t>(length), true);
    parser->SetDocumentHandler(nullptr);
    reader->Release();
    return ok;
}
