// Want instances (from their own page pool) and the want store.

#include <algorithm>
#include <climits>
#include <map>
#include <new>

#include "framework/io/h/XKStream.h"
#include "framework/static/h/JBStaticPools.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/wants/h/QHWantData.h"
#include "simulator/wants/h/QHWantServices.h"
#include "simulator/wants/source/QHWantTexts.h"

namespace {

constexpr uint32_t kInstanceVersion = 10;
constexpr uint32_t kStoreVersion = 2;
constexpr int32_t kNewStoreTime = 0x3FFFFFFF;
constexpr int kPoolSizeClass = 12;
// The least bytes of a stored instance (version, owner, want id, kind) and
// of a stored want id with its count.
constexpr uint64_t kMinInstanceBytes = 15;
constexpr uint64_t kMinWantIdBytes = 8;

constexpr uint8_t kFlagA = 0x01;
constexpr uint8_t kFlagState = 0x02;
constexpr uint8_t kFlagStateOne = 0x04;
constexpr uint8_t kFlagB = 0x08;
constexpr uint8_t kFlagRemoved = 0x10;

constexpr uint32_t kBadgeIds[8] = {0xD05FDB91, 0x905FDBB5, 0x505FDBC6, 0xB05FDC1B,
                                   0x505FDC28, 0x105FDC52, 0x705FDC8F, 0x305FDC9F};

// Badge records before version 10 hold a small index, or the low word of
// the badge id.
uint32_t BadgeFromIndex(int16_t index) {
    if (index >= 1 && index <= 8)
        return kBadgeIds[index - 1];
    for (uint32_t id : kBadgeIds)
        if ((id & 0xFFFF) == static_cast<uint16_t>(index))
            return id;
    return 0;
}

struct sLevelIcon {
    int32_t level;
    uint32_t instance;
};
constexpr sLevelIcon kLevelIcons[] = {{1, 0xC0050411},  {2, 0xC0050412},  {3, 0xC0050415},  {4, 0xC0050420},
                                      {5, 0xC0050425},  {6, 0xC0050430},  {7, 0xC0050435},  {8, 0xC0050440},
                                      {9, 0xC0050445},  {10, 0xC0050450}, {20, 0xC0050455}, {50, 0xC0050460}};

cJBResourceKey NoIcon() { return {kQHWantIconType, kQHWantIconGroup, 0, 0}; }

class cQHWantInstance;
cJBStaticPagePool& Pool();

class cQHWantInstance final : public cIQHWantInstance, public cIJBStreamable {
public:
    cQHWantInstance() = default;
    cQHWantInstance(const cQHWantInstance&) = delete;
    cQHWantInstance& operator=(const cQHWantInstance&) = delete;

    // The class is final, so every new asks for exactly its size, which the
    // pool's items are made for.
    static void* operator new(std::size_t) {
        void* p = Pool().Allocate();
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { Pool().Free(p); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kQHIID_cIQHWantInstance)
            *out = static_cast<cIQHWantInstance*>(this);
        else if (iid == kJBIID_cIJBStreamable)
            *out = static_cast<cIJBStreamable*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    bool Equals(cIQHWantInstance* other) override {
        return other && static_cast<int16_t>(mOwner) == other->GetOwner() && mWantID == other->GetWantID() &&
               QHWantSubjectsEqual(mSubject, other->GetSubject());
    }
    bool MatchesSatisfaction(cIQHWantInstance* other) override;
    bool AcceptsEvent(uint32_t wantID, const sQHWantSubject& subject) override;
    void GetText(std::string& out, bool withPoints, char separator1, char separator2) override {
        QHBuildWantText(*this, out, withPoints, separator1, separator2);
    }
    void GetText4(std::string& out) override {
        out.clear();
        if (cIQHWantDefinition* definition = GetWantDefinition())
            definition->GetText(4, out);
    }
    cJBResourceKey GetPrimaryIconKey() override;
    cJBResourceKey GetSecondaryIconKey() override;
    int32_t GetBadgeValue() override { return mSubject.kind == kQHWantSubjectBadge ? mSubject.value : 0; }
    int16_t GetOwner() override { return static_cast<int16_t>(mOwner); }
    cIQHWantDefinition* GetWantDefinition() override { return QHGetWantServices().GetWantDefinition(mWantID); }
    uint32_t GetWantID() override { return mWantID; }
    const sQHWantSubject& GetSubject() override { return mSubject; }
    int16_t GetSubjectPersonID() override {
        return mSubject.kind == kQHWantSubjectKyn ? static_cast<int16_t>(mSubject.id) : 0;
    }
    int32_t GetSubjectObjectID() override {
        switch (mSubject.kind) {
        case kQHWantSubjectObject:
        case kQHWantSubjectCareer:
        case kQHWantSubjectBadge:
            return mSubject.id;
        default:
            return 0;
        }
    }
    cIJBUnknown* GetSubjectObject() override {
        switch (mSubject.kind) {
        case kQHWantSubjectKyn:
            return QHGetWantServices().GetSubjectObject(mSubject.kind, static_cast<int16_t>(mSubject.id));
        case kQHWantSubjectObject:
        case kQHWantSubjectCareer:
        case kQHWantSubjectBadge:
            return QHGetWantServices().GetSubjectObject(mSubject.kind, mSubject.id);
        default:
            return nullptr;
        }
    }
    int32_t GetScore() override { return mScore; }
    int32_t GetInfluence() override { return mInfluence; }
    cIQHWantTreeNode* GetNode() override { return mNode; }
    cIQHWantInstance* GetParent() override { return mParent; }
    bool GetFlagA() override { return mFlags & kFlagA; }
    bool HasStamp() override { return mStamp != 0; }
    int32_t GetStamp() override { return mStamp; }
    float GetAdScore() override { return mAdScore; }
    int32_t GetState() override {
        if (!(mFlags & kFlagState))
            return 0;
        return (mFlags & kFlagStateOne) ? 1 : 2;
    }
    bool GetFlagB() override { return mFlags & kFlagB; }
    bool IsRemoved() override { return mFlags & kFlagRemoved; }
    void SetFlagA(bool on) override { SetBit(kFlagA, on); }
    void SetSubjectPersonID(int16_t id) override {
        if (mSubject.kind == kQHWantSubjectKyn)
            mSubject.id = id;
    }
    void SetOwner(int16_t id) override { mOwner = id; }
    void SetStamp(int32_t stamp) override { mStamp = stamp; }
    void SetAdScore(float score) override { mAdScore = score; }
    void SetScore(int32_t score) override { mScore = score; }
    void SetInfluence(int32_t influence) override { mInfluence = influence; }
    void SetNode(cIQHWantTreeNode* node) override {
        if (node)
            node->AddRef();
        if (mNode)
            mNode->Release();
        mNode = node;
    }
    void ReleaseParent() override {
        if (mParent)
            mParent->Release();
        mParent = nullptr;
    }
    void SetState(int32_t state) override {
        if (state == 0) {
            mFlags &= ~kFlagState;
        } else if (state == 1) {
            mFlags |= kFlagState | kFlagStateOne;
        } else if (state == 2) {
            mFlags |= kFlagState;
            mFlags &= ~kFlagStateOne;
        }
    }
    void SetFlagB(bool on) override { SetBit(kFlagB, on); }
    void SetRemoved(bool on) override { SetBit(kFlagRemoved, on); }
    void Destroy() override { delete this; }

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kQHCLSID_cQHWantInstance; }

    void Init(int16_t owner, uint32_t wantID, const sQHWantSubject& subject, cIQHWantTreeNode* node,
              cIQHWantInstance* parent) {
        mOwner = owner;
        mWantID = wantID;
        mSubject = subject;
        SetNode(node);
        if (parent)
            parent->AddRef();
        mParent = parent;
        if (node) {
            mScore = node->GetScore();
            mInfluence = node->GetInfluence();
        } else if (cIQHWantDefinition* definition = GetWantDefinition()) {
            mScore = definition->GetScore();
            mInfluence = definition->GetInfluence();
        }
    }

private:
    ~cQHWantInstance() {
        SetNode(nullptr);
        ReleaseParent();
    }
    void SetBit(uint8_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }

    uint32_t mRefCount = 0;
    int32_t mOwner = 0;
    uint32_t mWantID = 0;
    sQHWantSubject mSubject;
    cIQHWantTreeNode* mNode = nullptr;
    cIQHWantInstance* mParent = nullptr;
    int32_t mStamp = 0;
    int32_t mScore = 0;
    int32_t mInfluence = 0;
    float mAdScore = 0;
    uint8_t mFlags = 0;
};

cJBStaticPagePool& Pool() {
    // A full page takes objects again once a quarter of it is free: handing
    // it back at the first free would move it between the rings on every
    // allocation when one object comes and goes.
    static cJBStaticPagePool pool(kPoolSizeClass, sizeof(cQHWantInstance), alignof(cQHWantInstance),
                                  JBPoolItemsPerPage(kPoolSizeClass, sizeof(cQHWantInstance),
                                                     alignof(cQHWantInstance)) * 3 / 4);
    return pool;
}

bool cQHWantInstance::MatchesSatisfaction(cIQHWantInstance* other) {
    if (!other || static_cast<int16_t>(mOwner) != other->GetOwner() || mWantID != other->GetWantID())
        return false;
    const sQHWantSubject& r = other->GetSubject();
    const sQHWantSubject& s = mSubject;
    cIQHWantDefinition* definition = GetWantDefinition();
    const int32_t op = definition ? definition->GetIntegerOperator() : 0;
    const bool integerTest = QHWantIntegerTest(op, static_cast<int16_t>(r.value), static_cast<int16_t>(s.value));
    switch (s.kind) {
    case 0:
        return integerTest;
    case 1:
        if (static_cast<int16_t>(s.id) != 0 && static_cast<int16_t>(s.id) != static_cast<int16_t>(r.id))
            return false;
        return integerTest;
    case 2:
        if (s.id != 0 && r.id != 0 && s.id != r.id)
            return false;
        return integerTest;
    case 3:
        if (s.id != 0) {
            if (r.kind == kQHWantSubjectObject) {
                uint32_t category = 0;
                if (!QHGetWantServices().GetObjectCategory(r.id, category) ||
                    category != static_cast<uint32_t>(s.id))
                    return false;
            } else if (r.kind == kQHWantSubjectCategory) {
                return s.id == r.id;
            }
        }
        return integerTest;
    case 4:
    case 5:
    case 6: {
        const bool sameId = s.kind == 4 ? (static_cast<int16_t>(s.id) == 0 ||
                                           static_cast<int16_t>(s.id) == static_cast<int16_t>(r.id))
                                        : (s.id == 0 || s.id == r.id);
        if (!sameId)
            return false;
        const int16_t wanted = static_cast<int16_t>(s.value);
        return wanted == 0 || r.value == wanted;
    }
    default:
        return false;
    }
}

bool cQHWantInstance::AcceptsEvent(uint32_t wantID, const sQHWantSubject& subject) {
    if (wantID != mWantID || subject.kind != mSubject.kind || mSubject.kind < 0 || mSubject.kind > 6)
        return false;
    if (mSubject.kind == kQHWantSubjectKyn || mSubject.kind == kQHWantSubjectSkill) {
        if (static_cast<int16_t>(mSubject.id) == 0 && static_cast<int16_t>(subject.id) != 0)
            return true;
    } else if (mSubject.kind != kQHWantSubjectNone) {
        if (mSubject.id == 0 && subject.id != 0)
            return true;
    }
    return mSubject.value == 0 && subject.value != 0;
}

cJBResourceKey cQHWantInstance::GetPrimaryIconKey() {
    if (mSubject.kind == kQHWantSubjectCategory) {
        cJBResourceKey key = QHGetWantServices().GetCategoryPrimaryIcon(static_cast<uint16_t>(mSubject.id));
        if (key.instance != 0)
            return key;
    }
    cIQHWantDefinition* definition = GetWantDefinition();
    return definition ? definition->GetPrimaryIconKey() : NoIcon();
}

cJBResourceKey cQHWantInstance::GetSecondaryIconKey() {
    const sQHWantSubject& s = mSubject;
    if (s.kind == kQHWantSubjectCategory) {
        cJBResourceKey key = QHGetWantServices().GetCategorySecondaryIcon(static_cast<uint16_t>(s.id));
        if (key.instance != 0)
            return key;
    }
    bool noSubject = false;
    switch (s.kind) {
    case 1: noSubject = static_cast<int16_t>(s.id) == 0; break;
    case 2: case 3: case 4: case 5: case 6: noSubject = s.id == 0 && s.value == 0; break;
    default: break;
    }
    if (noSubject)
        return NoIcon();
    if ((s.kind == kQHWantSubjectSkill || s.kind == kQHWantSubjectCareer) && s.value >= 1) {
        for (const auto& entry : kLevelIcons)
            if (entry.level == s.value)
                return {kQHWantIconType, kQHWantIconGroup, entry.instance, 0};
    }
    cIQHWantDefinition* definition = GetWantDefinition();
    return definition ? definition->GetSecondaryIconKey() : NoIcon();
}

bool cQHWantInstance::Write(cXKOStream& stream) {
    bool ok = stream.WriteUInt32(kInstanceVersion) && stream.WriteInt16(static_cast<int16_t>(mOwner)) &&
              stream.WriteUInt32(mWantID) && stream.WriteUInt8(static_cast<uint8_t>(mSubject.kind));
    const int32_t kind = mSubject.kind;
    if (ok && kind >= 0 && kind <= 6) {
        if (kind == kQHWantSubjectKyn || kind == kQHWantSubjectSkill)
            ok = stream.WriteInt16(static_cast<int16_t>(mSubject.id));
        else if (kind != kQHWantSubjectNone)
            ok = stream.WriteInt32(mSubject.id);
        ok = ok && stream.WriteInt16(static_cast<int16_t>(mSubject.value));
    }
    return ok && stream.WriteInt32(mStamp) && stream.WriteInt32(mScore) && stream.WriteInt32(mInfluence) &&
           stream.WriteUInt8(mFlags);
}

bool cQHWantInstance::Read(cXKIStream& stream) {
    uint32_t version = 0;
    int16_t owner = 0;
    uint8_t kind = 0;
    if (!stream.ReadUInt32(&version) || version > kInstanceVersion || !stream.ReadInt16(&owner) ||
        !stream.ReadUInt32(&mWantID) || !stream.ReadUInt8(&kind))
        return false;
    mOwner = owner;
    mSubject = sQHWantSubject{kind, 0, 0};
    const uint32_t v = version;
    int16_t small = 0;
    // Which versions stored the id and the value of each kind.
    switch (kind) {
    case kQHWantSubjectNone:
        if (v >= 7) {
            if (!stream.ReadInt16(&small))
                return false;
            mSubject.value = small;
        }
        break;
    case kQHWantSubjectKyn:
        if (!stream.ReadInt16(&small))
            return false;
        mSubject.id = small;
        if (v >= 8) {
            if (!stream.ReadInt16(&small))
                return false;
            mSubject.value = small;
        }
        break;
    case kQHWantSubjectObject:
    case kQHWantSubjectCategory:
        if (kind == kQHWantSubjectObject || v >= 2) {
            if (!stream.ReadInt32(&mSubject.id))
                return false;
        }
        if (v >= 3) {
            if (!stream.ReadInt16(&small))
                return false;
            mSubject.value = small;
        }
        break;
    case kQHWantSubjectSkill:
    case kQHWantSubjectCareer:
        if (v >= 2) {
            if (kind == kQHWantSubjectSkill) {
                if (!stream.ReadInt16(&small))
                    return false;
                mSubject.id = small;
            } else if (!stream.ReadInt32(&mSubject.id)) {
                return false;
            }
            if (!stream.ReadInt16(&small))
                return false;
            mSubject.value = small;
        }
        break;
    case kQHWantSubjectBadge:
        if (v >= 10) {
            if (!stream.ReadInt32(&mSubject.id) || !stream.ReadInt16(&small))
                return false;
            mSubject.value = small;
        } else if (v >= 2) {
            int16_t index = 0;
            if (!stream.ReadInt16(&index) || !stream.ReadInt16(&small))
                return false;
            mSubject.id = static_cast<int32_t>(BadgeFromIndex(index));
            mSubject.value = small;
        }
        break;
    default:
        break;  // unknown kinds carry neither id nor value
    }
    if (!stream.ReadInt32(&mStamp))
        return false;
    if (v < 4)
        mStamp = static_cast<int32_t>(static_cast<uint32_t>(mStamp) * 2u);
    cIQHWantDefinition* definition = nullptr;
    if (v < 9)
        definition = GetWantDefinition();
    if (v >= 6) {
        if (!stream.ReadInt32(&mScore))
            return false;
    } else {
        mScore = definition ? definition->GetScore() : 0;
    }
    if (v >= 9) {
        if (!stream.ReadInt32(&mInfluence))
            return false;
    } else {
        mInfluence = definition ? definition->GetInfluence() : 0;
    }
    if (v >= 5 && !stream.ReadUInt8(&mFlags))
        return false;
    return true;
}

// ---------------------------------------------------------------- store

class cQHWantStore final : public cIQHWantStore {
public:
    ~cQHWantStore() override { Clear(); }

    void SyncTime() override { mLastTime = QHGetWantServices().GetClock(); }
    void SetCounter(int32_t value) override {
        SyncTime();
        mCounter = value;
    }
    void AddToCounter(int32_t delta) override { mCounter = Wrap(int64_t{mCounter} + delta); }
    int32_t Advance() override { return Step(0); }
    int32_t AdvanceAtLeastOne() override { return Step(1); }
    void Add(cIQHWantInstance* instance) override {
        if (!instance)
            return;
        if (instance->HasStamp())
            mCounter = std::max(mCounter, instance->GetStamp());
        else
            instance->SetStamp(AdvanceAtLeastOne());
        instance->AddRef();
        mWants[instance->GetWantID()].push_back(instance);
    }
    void GetInstances(uint32_t wantID, QHWantInstanceList& out) override {
        auto it = mWants.find(wantID);
        if (it == mWants.end())
            return;
        for (cIQHWantInstance* instance : it->second)
            if (!instance->IsRemoved())
                Append(out, instance);
    }
    void FindMatching(cIQHWantTreeNode* node, QHWantInstanceList& out) override {
        if (!node)
            return;
        auto it = mWants.find(node->GetWantID());
        if (it == mWants.end())
            return;
        for (cIQHWantInstance* instance : it->second)
            if (!instance->IsRemoved() && node->MatchesEvent(instance->GetWantID(), instance->GetSubject()))
                Append(out, instance);
    }
    void FindMatchingSubject(cIQHWantTreeNode* node, const sQHWantSubject& q, QHWantInstanceList& out) override {
        if (!node)
            return;
        auto it = mWants.find(node->GetWantID());
        if (it == mWants.end())
            return;
        for (cIQHWantInstance* instance : it->second) {
            if (instance->IsRemoved() || !node->MatchesEvent(instance->GetWantID(), instance->GetSubject()))
                continue;
            const sQHWantSubject& s = instance->GetSubject();
            if (s.kind != q.kind || q.id == 0 || (s.id == 0 && q.kind == kQHWantSubjectObject) || s.id == q.id)
                Append(out, instance);
        }
    }
    void Collect(QHWantInstanceList& out, bool all) override {
        for (auto& [id, list] : mWants)
            for (cIQHWantInstance* instance : list)
                if (all || !instance->IsRemoved())
                    Append(out, instance);
    }
    void Purge() override {
        for (auto it = mWants.begin(); it != mWants.end();) {
            auto& list = it->second;
            auto keep = std::stable_partition(list.begin(), list.end(),
                                              [](cIQHWantInstance* i) { return !i->IsRemoved(); });
            for (auto dropped = keep; dropped != list.end(); ++dropped)
                (*dropped)->Release();
            list.erase(keep, list.end());
            it = list.empty() ? mWants.erase(it) : std::next(it);
        }
    }
    void Clear() override {
        for (auto& [id, list] : mWants)
            QHReleaseWantInstances(list);
        mWants.clear();
    }
    bool Write(cXKOStream& stream) override {
        Purge();
        bool ok = stream.WriteUInt32(kStoreVersion) && stream.WriteInt32(mCounter) &&
                  stream.WriteUInt32(static_cast<uint32_t>(mWants.size()));
        for (auto it = mWants.begin(); ok && it != mWants.end(); ++it) {
            ok = stream.WriteUInt32(it->first) && stream.WriteUInt32(static_cast<uint32_t>(it->second.size()));
            for (auto* instance = it->second.data(); ok && instance != it->second.data() + it->second.size();
                 ++instance) {
                cJBRefPtr<cIJBStreamable> streamable =
                    JBQueryRef<cIJBStreamable>(*instance, kJBIID_cIJBStreamable);
                ok = streamable && streamable->Write(stream);
            }
        }
        return ok;
    }
    bool Read(cXKIStream& stream) override;
    int32_t GetCounter() const override { return mCounter; }
    int32_t GetLastTime() const override { return mLastTime; }

private:
    static int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
    static void Append(QHWantInstanceList& out, cIQHWantInstance* instance) {
        instance->AddRef();
        out.push_back(instance);
    }
    int32_t Step(int64_t least) {
        const int32_t now = QHGetWantServices().GetClock();
        const int64_t elapsed = std::max<int64_t>(int64_t{now} - mLastTime, least);
        mCounter = Wrap(int64_t{mCounter} + elapsed);
        mLastTime = now;
        return mCounter;
    }

    int32_t mLastTime = kNewStoreTime;
    int32_t mCounter = 0;
    std::map<uint32_t, QHWantInstanceList> mWants;
};

// The bytes a memory stream has left; other streams cannot tell, and their
// reads then stop at the first one that fails.
uint64_t BytesLeft(cXKIStream& stream) {
    if (auto* memory = dynamic_cast<cXKMemoryStream*>(&stream))
        return memory->GetRemaining();
    return UINT64_MAX;
}

bool cQHWantStore::Read(cXKIStream& stream) {
    Clear();
    uint32_t version = 0;
    if (!stream.ReadUInt32(&version) || version > kStoreVersion)
        return false;
    int32_t counter = 0;
    if (version >= 2 && !stream.ReadInt32(&counter))
        return false;
    uint32_t wantCount = 0;
    if (!stream.ReadUInt32(&wantCount) || uint64_t{wantCount} * kMinWantIdBytes > BytesLeft(stream))
        return false;
    int32_t largest = 0;
    bool anyStamp = false;
    for (uint32_t w = 0; w < wantCount; ++w) {
        uint32_t wantID = 0, count = 0;
        if (!stream.ReadUInt32(&wantID) || !stream.ReadUInt32(&count) ||
            uint64_t{count} * kMinInstanceBytes > BytesLeft(stream))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            cJBRefPtr<cIQHWantInstance> instance(QHNewWantInstance());
            auto* concrete = static_cast<cQHWantInstance*>(instance.Get());
            if (!concrete->Read(stream))
                return false;
            if (!anyStamp || instance->GetStamp() > largest)
                largest = instance->GetStamp();
            anyStamp = true;
            if (!instance->GetWantDefinition())
                continue;  // the want is no longer defined
            instance->AddRef();
            mWants[instance->GetWantID()].push_back(instance.Get());
        }
    }
    mCounter = version >= 2 ? counter : largest;
    return true;
}

}  // namespace

bool QHWantSubjectsEqual(const sQHWantSubject& a, const sQHWantSubject& b) {
    if (a.kind != b.kind || a.kind < 0 || a.kind > 6)
        return false;
    if (a.kind == kQHWantSubjectNone)
        return a.value == b.value;
    if (a.kind == kQHWantSubjectKyn || a.kind == kQHWantSubjectSkill)
        return static_cast<int16_t>(a.id) == static_cast<int16_t>(b.id) && a.value == b.value;
    return a.id == b.id && a.value == b.value;
}

void QHReleaseWantInstances(QHWantInstanceList& list) {
    for (cIQHWantInstance* instance : list)
        instance->Release();
    list.clear();
}

cIQHWantInstance* QHNewWantInstance() {
    return new cQHWantInstance();
}

cIQHWantInstance* QHNewWantInstance(int16_t owner, uint32_t wantID, const sQHWantSubject& subject,
                                    cIQHWantTreeNode* node, cIQHWantInstance* parent) {
    auto* instance = new cQHWantInstance();
    instance->Init(owner, wantID, subject, node, parent);
    return instance;
}

cIQHWantInstance* QHNewWantInstanceFrom(cIQHWantInstance& record, cIQHWantTreeNode* node,
                                        cIQHWantInstance* parent) {
    auto* instance = new cQHWantInstance();
    instance->Init(record.GetOwner(), record.GetWantID(), record.GetSubject(), node, parent);
    instance->SetStamp(record.GetStamp());
    if (!node) {
        instance->SetScore(0);
        instance->SetInfluence(0);
    }
    return instance;
}

cIJBUnknown* QHCreateWantInstanceObject() {
    return static_cast<cIQHWantInstance*>(new cQHWantInstance());
}

cJBStaticPagePool& QHWantInstancePool() {
    return Pool();
}

cIQHWantStore* QHCreateWantStore() {
    return new cQHWantStore();
}
