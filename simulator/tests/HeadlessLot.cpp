#include "simulator/tests/HeadlessLot.h"

#include <cstring>
#include <tuple>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "framework/tests/FakeResourceManager.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHVersionContext.h"
#include "platform/h/PlatClock.h"
#include "simulator/behaviour/h/QHBehaviorTree.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHObjectStore.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHObjectModule.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/sim/h/QHKynCOMDirector.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHRenderStandIn.h"
#include "simulator/sim/h/QHSimulatorObject.h"
#include "simulator/sim/h/QHSimulatorSystemService.h"
#include "simulator/tests/BehaviourRecordBuilder.h"
#include "simulator/tests/FakeNeighborhoodManager.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/LotWorldStub.h"

namespace headlesslot {

namespace {

using behaviourrecords::Node;

constexpr uint32_t kTypeOBJf = 0x4F424A66;
constexpr uint32_t kTypeSIMI = 0x53494D49;
constexpr uint32_t kTypeObjectRecord = 0x4F424A54;  // "OBJT"
constexpr uint32_t kTickerGroup = 0x7E57A001;
constexpr uint32_t kStaticGroup = 0x7E57A002;
constexpr uint32_t kCompanionGroup = 0x7E57A003;
constexpr uint32_t kCallerGroup = 0x7E57A004;
constexpr uint32_t kSpawnerGroup = 0x7E57A005;
constexpr uint32_t kPersonGroup = 0x7E57A006;
// The types have no resource files of their own: their trees have ids of
// their own, found under group 0.
constexpr uint32_t kTreeGroup = 0;
constexpr int32_t kSaveVersion = 197;

// Expression nodes: word 0 the left index, word 1 the right, byte 5 the
// operator, bytes 6 and 7 the owners.
enum : uint8_t { kEquals = 2, kAddTo = 3, kAssign = 5 };
enum : uint8_t { kAttribute = 0, kObjectData = 3, kLiteral = 7, kParameter = 9, kStackObjectId = 10 };
constexpr uint16_t kReturnTrue = 0xFFFD;

Node Expression(int16_t left, uint8_t leftOwner, uint8_t op, int16_t right, uint8_t rightOwner, uint16_t exit) {
    Node n{2, exit, exit, 0, {}};
    n.words[0] = static_cast<uint16_t>(left);
    n.words[1] = static_cast<uint16_t>(right);
    n.words[2] = static_cast<uint16_t>(op << 8);
    n.words[3] = static_cast<uint16_t>(leftOwner | (rightOwner << 8));
    return n;
}
// A test: exits to whenTrue or whenFalse.
Node Test(int16_t left, uint8_t leftOwner, uint8_t op, int16_t right, uint8_t rightOwner, uint16_t whenTrue,
          uint16_t whenFalse) {
    Node n = Expression(left, leftOwner, op, right, rightOwner, whenTrue);
    n.falseExit = whenFalse;
    return n;
}
// Waits the ticks in parameter 0, then goes on at exit.
Node Wait(uint16_t exit) {
    return Node{0, exit, exit, 0, {}};
}

cJBResourceKey Key(uint32_t type, uint32_t group, uint32_t instance) {
    cJBResourceKey key;
    key.type = type;
    key.group = group;
    key.instance = instance;
    return key;
}

template <class I>
cJBRefPtr<I> New(cIJBUnknown* (*create)(), uint32_t iid) {
    cJBRefPtr<cIJBUnknown> holder(create());
    return JBQueryRef<I>(holder.Get(), iid);
}

// Reads through the object's own reader.
template <class T>
bool ReadFrom(T& object, const std::string& bytes) {
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!bytes.empty() && !static_cast<cXKOStream&>(*stream).Write(bytes.data(), static_cast<uint32_t>(bytes.size())))
        return false;
    return object.Read(*stream);
}

std::string Bytes(cXKMemoryStream& stream) {
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetSize());
}

std::string DefinitionBytes(uint32_t guid, const char* name, int32_t objectType = 1) {
    auto definition = New<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    if (!definition)
        return {};
    definition->SetField(kQHFieldObjectType, objectType);
    definition->SetField(kQHFieldGuid, static_cast<int32_t>(guid));
    definition->SetField(2, 8);   // frames the stack holds
    definition->SetField(58, 8);  // the definition's version
    definition->SetField(59, 1);
    definition->SetName(cXKString(name));
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    return definition->Write(*stream) ? Bytes(*stream) : std::string();
}

}  // namespace

std::map<cJBResourceKey, std::string> FixtureContent() {
    using behaviourrecords::Tree;
    const Node init = Expression(0, kAttribute, kAssign, 1, kLiteral, kReturnTrue);
    std::map<cJBResourceKey, std::string> records;
    // The ticker: data word 60 += 1, wait two ticks, again.
    records[Key(kQHTypeOBJD, kTickerGroup, 1)] = DefinitionBytes(kTickerGuid, "ticker");
    records[Key(kTypeOBJf, kTickerGroup, 1)] =
        behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kInitTree)}, {0, static_cast<int16_t>(kTickerMain)}});
    records[Key(kQHTypeBHAV, kTreeGroup, kInitTree)] = Tree("ticker init", 0x8009, {init}, 0, 0, 0, 1, 0, 0);
    records[Key(kQHTypeBHAV, kTreeGroup, kTickerMain)] =
        Tree("ticker main", 0x8009,
             {Expression(kTickerCounter, kObjectData, kAddTo, 1, kLiteral, 1),
              Expression(0, kParameter, kAssign, 2, kLiteral, 2), Wait(0)},
             1, 0, 0, 1, 0, 0);
    // The static object: wait a tick, again.
    records[Key(kQHTypeOBJD, kStaticGroup, 1)] = DefinitionBytes(kStaticGuid, "static");
    records[Key(kTypeOBJf, kStaticGroup, 1)] =
        behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kStaticInit)}, {0, static_cast<int16_t>(kStaticMain)}});
    records[Key(kQHTypeBHAV, kTreeGroup, kStaticInit)] = Tree("static init", 0x8009, {init}, 0, 0, 0, 1, 0, 0);
    records[Key(kQHTypeBHAV, kTreeGroup, kStaticMain)] =
        Tree("static main", 0x8009, {Expression(0, kParameter, kAssign, 1, kLiteral, 1), Wait(0)}, 1, 0, 0, 1, 0, 0);
    records[Key(kQHTypeBHAV, kTreeGroup, kAnswerTree)] =
        Tree("answer", 0x8009, {Expression(1, kAttribute, kAssign, 7, kLiteral, kReturnTrue)}, 0, 0, 0, 1, 0, 0);
    // The caller: the call, then attribute 2 := 1 (true) or 2 (false), then
    // waiting.
    records[Key(kQHTypeOBJD, kCallerGroup, 1)] = DefinitionBytes(kCallerGuid, "caller");
    records[Key(kTypeOBJf, kCallerGroup, 1)] =
        behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kCallerInit)}, {0, static_cast<int16_t>(kStaticMain)}});
    records[Key(kQHTypeBHAV, kTreeGroup, kCallerInit)] = Tree("caller init", 0x8009, {init}, 0, 0, 0, 1, 0, 0);
    for (auto [id, kind] : {std::pair{kCallKind2, 2}, std::pair{kCallKind3, 3}}) {
        // Operand bytes: 2 flags (0: the name from the caller's own text
        // group), 4 the name's entry, 5 the kind.
        Node call{28, 1, 2, 0, {}};
        call.words[2] = static_cast<uint16_t>(1 | (kind << 8));
        records[Key(kQHTypeBHAV, kTreeGroup, id)] =
            Tree(kind == 2 ? "call kind 2" : "call kind 3", 0x8009,
                 {call, Expression(2, kAttribute, kAssign, 1, kLiteral, 3),
                  Expression(2, kAttribute, kAssign, 2, kLiteral, 3), Expression(0, kParameter, kAssign, 100, kLiteral, 4),
                  Wait(3)},
                 1, 0, 0, 1, 0, 0);
    }
    // Text list 303, entry 1: the called tree's name (the blanks go).
    records[Key(kJBResourceTypeTextList, kCallerGroup, (303u << 16) | 1)] = "answer  ";
    // The spawner: count, at 10 make a ticker out of the world and keep
    // its id, at 50 remove the stack object (that ticker), wait a tick.
    records[Key(kQHTypeOBJD, kSpawnerGroup, 1)] = DefinitionBytes(kSpawnerGuid, "spawner");
    records[Key(kTypeOBJf, kSpawnerGroup, 1)] = behaviourrecords::FunctionTable(
        {{0, static_cast<int16_t>(kStaticInit)}, {0, static_cast<int16_t>(kSpawnerMain)}});
    // Create Object: bytes 0-3 the GUID, byte 4 the placement (6: out of
    // the world). Remove Object: word 0 whom (1: the stack object).
    Node create{42, 7, 5, 0, {}};
    create.words[0] = static_cast<uint16_t>(kTickerGuid & 0xFFFF);
    create.words[1] = static_cast<uint16_t>(kTickerGuid >> 16);
    create.words[2] = 6;
    Node remove{18, 5, 5, 0, {}};
    remove.words[0] = 1;
    records[Key(kQHTypeBHAV, kTreeGroup, kSpawnerMain)] =
        Tree("spawner main", 0x8009,
             {Expression(kSpawnerCounter, kObjectData, kAddTo, 1, kLiteral, 1),
              Test(kSpawnerCounter, kObjectData, kEquals, 10, kLiteral, 2, 3), create,
              Test(kSpawnerCounter, kObjectData, kEquals, 50, kLiteral, 4, 5), remove,
              Expression(0, kParameter, kAssign, 1, kLiteral, 6), Wait(0),
              Expression(kSpawnedId, kObjectData, kAssign, 0, kStackObjectId, 5)},
             1, 0, 0, 1, 0, 0);
    // The person waits like the static object.
    records[Key(kQHTypeOBJD, kPersonGroup, 1)] = DefinitionBytes(kPersonGuid, "person", 2);
    records[Key(kTypeOBJf, kPersonGroup, 1)] =
        behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kStaticInit)}, {0, static_cast<int16_t>(kStaticMain)}});
    // The companion some objects keep: it waits like the static object.
    records[Key(kQHTypeOBJD, kCompanionGroup, 1)] = DefinitionBytes(kQHLinkedObjectGuid, "companion");
    records[Key(kTypeOBJf, kCompanionGroup, 1)] =
        behaviourrecords::FunctionTable({{0, static_cast<int16_t>(kStaticInit)}, {0, static_cast<int16_t>(kStaticMain)}});
    return records;
}

// The persistence service of the run: the fixture's records in memory, each
// made into its resource by that resource's own reader on first use.
class cLotContent final : public cFakeResourceManagerBase {
public:
    cLotContent() {
        for (auto& [key, bytes] : FixtureContent())
            database.records[key] = bytes;
    }
    bool GetResource(const cJBResourceKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        if (!out)
            return false;
        *out = nullptr;
        cJBResourceKey plain = Key(key.type, key.group, key.instance);
        if (key.type == kJBResourceTypeTextList) {
            // Texts are values: each ask gets a string of its own.
            auto record = database.records.find(plain);
            return record != database.records.end() &&
                   (new cXKString(record->second.c_str()))->QueryInterface(iid, out);
        }
        auto made = mMade.find(plain);
        if (made == mMade.end()) {
            auto record = database.records.find(plain);
            if (record == database.records.end())
                return false;
            cJBRefPtr<cIJBUnknown> resource = Make(key.type, record->second);
            if (!resource)
                return false;
            made = mMade.emplace(plain, resource).first;
        }
        return made->second->QueryInterface(iid, out);
    }

    persontests::cMemorySegment database;

private:
    static cJBRefPtr<cIJBUnknown> Make(uint32_t type, const std::string& bytes) {
        cJBRefPtr<cIJBUnknown> out;
        auto read = [&](auto made) {
            if (made && ReadFrom(*made, bytes))
                out = JBQueryRef<cIJBUnknown>(made.Get(), kJBIID_cIJBUnknown);
        };
        if (type == kQHTypeBHAV)
            read(New<cIQHBehaviorTree>(&QHCreateBehaviorTree, kJBIID_cIQHBehaviorTree));
        else if (type == kTypeOBJf)
            read(New<cIQHObjectFunctionTable>(&QHCreateObjectFunctionTable, kJBIID_cIQHObjectFunctionTable));
        else if (type == kQHTypeOBJD)
            read(New<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition));
        return out;
    }
    std::map<cJBResourceKey, cJBRefPtr<cIJBUnknown>> mMade;
};

// The trees of a fixture type.
static std::vector<uint16_t> TreesOf(uint32_t guid) {
    switch (guid) {
    case kTickerGuid: return {kInitTree, kTickerMain};
    case kStaticGuid: return {kStaticInit, kStaticMain, kAnswerTree};
    case kCallerGuid: return {kCallerInit, kStaticMain, kCallKind2, kCallKind3};
    case kSpawnerGuid: return {kStaticInit, kSpawnerMain};
    default: return {kStaticInit, kStaticMain};
    }
}

// A type's resource file as its tree finder asks it: the ids of its trees
// by the names their records carry. Nothing is written.
class cTreeNames final : public cJBUnknownImplOf<cIQHResourceFile> {
public:
    cTreeNames(persontests::cMemorySegment& content, std::vector<uint16_t> trees)
        : mContent(content), mTrees(std::move(trees)) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHResourceFile*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHResourceFile});
    }
    bool GetResourceId(uint32_t type, const cIJBString& name, uint16_t& out) override {
        for (uint16_t id : mTrees) {
            auto record = mContent.records.find(Key(type, kTreeGroup, id));
            // A tree record starts with its name in a field of 64 bytes.
            if (record != mContent.records.end() && record->second.size() >= 64 &&
                std::string(record->second.c_str()) == name.CStr()) {
                out = id;
                return true;
            }
        }
        return false;
    }
    int32_t CreateFile(const cIJBString&) override { return -1; }
    int32_t DeleteFile(const cIJBString&) override { return -1; }
    int32_t OpenGroup(uint32_t, uint32_t) override { return 0; }
    int32_t Open(const cIJBString&, uint32_t) override { return 0; }
    int32_t Reopen() override { return 0; }
    int32_t Close(bool) override { return 0; }
    bool IsWritable() override { return false; }
    uint32_t GetKind() override { return 0; }
    uint32_t GetGroup() override { return kTreeGroup; }
    int32_t GetFilePath(cIJBString&) override { return -1; }
    void GetPathWithoutExtension(cIJBString&) override {}
    int32_t GetName(cIJBString&) override { return -1; }
    void SetName(const char*) override {}
    bool IsOpen() override { return true; }
    bool OpenResource(const cJBResourceKey&, cIQHMemoryRecord**) override { return false; }
    bool OpenResourceById(uint32_t, uint16_t, cIQHMemoryRecord**) override { return false; }
    bool GetResourceName(uint32_t, uint16_t, cIJBString&) override { return false; }
    bool OpenResourceByName(uint32_t, const cIJBString&, cIQHMemoryRecord**) override { return false; }
    void GetResourceNameOf(cIQHMemoryRecord*, cIJBString&) override {}
    int32_t GetResourceIdOf(cIQHMemoryRecord*, uint16_t&) override { return -1; }
    int32_t GetResourceTypeOf(cIQHMemoryRecord*, uint32_t&) override { return -1; }
    void MakeUniqueName(uint32_t, cIJBString&) override {}
    int32_t WriteResource(cIQHMemoryRecord*, uint32_t, uint16_t, const cIJBString&, uint32_t) override { return -1; }
    int32_t SaveResource(cIQHMemoryRecord*) override { return -1; }
    int32_t DeleteResource(cIQHMemoryRecord*) override { return -1; }
    int32_t BindResource(cIQHMemoryRecord*, uint32_t, uint16_t, const cIJBString&, bool) override { return -1; }

private:
    persontests::cMemorySegment& mContent;
    std::vector<uint16_t> mTrees;
};

// Saved frames name their tree source by the number of its type.
class cFrameBinder final : public cIQHObjectDefinitionBinder {
public:
    explicit cFrameBinder(std::vector<cJBRefPtr<cIQHTreeFinder>>& finders) : mFinders(finders) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool WriteObjectReference(cXKOStream& stream, cIQHTreeFinder* const* source) override {
        int16_t number = -1;
        for (std::size_t i = 0; i < mFinders.size(); ++i)
            if (source && *source == mFinders[i].Get())
                number = static_cast<int16_t>(i);
        return stream.WriteInt16(number);
    }
    bool ReadObjectReference(cXKIStream& stream, cIQHTreeFinder** out) override {
        int16_t number = 0;
        if (!out || !stream.ReadInt16(&number))
            return false;
        *out = number >= 0 && static_cast<std::size_t>(number) < mFinders.size()
                   ? mFinders[static_cast<std::size_t>(number)].Get()
                   : nullptr;
        return true;
    }
    void ResetDefinition(cIQHObjectType*) override {}
    void RebindDefinition(cIQHObjectType*) override {}
    void LinkToTemplate(cIQHObjectType*) override {}

private:
    std::vector<cJBRefPtr<cIQHTreeFinder>>& mFinders;
};

// The lot store: each object's record in the lot's database, under the
// lot-state group and the object's id. The objects keep no data tables here.
class cLotStore final : public cIQHObjectStore {
public:
    bool ReadObject(cIQHPersistable* persistable, cIJBUnknown* context, int16_t id, int32_t version) override {
        cJBRefPtr<cIJBPersistDBSegment> segment = JBQueryRef<cIJBPersistDBSegment>(context, kJBIID_cIJBPersistDBSegment);
        const cJBResourceKey key = RecordKey(id);
        const int32_t size = segment ? segment->GetRecordSize(key) : -1;
        if (!persistable || size < 0)
            return false;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        uint32_t length = static_cast<uint32_t>(size);
        if (size > 0 && segment->ReadRecord(key, bytes.data(), length) != size)
            return false;
        cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
        if (size > 0 && !static_cast<cXKOStream&>(*stream).Write(bytes.data(), length))
            return false;
        cXKIStream& in = *stream;
        cQHVersionScope scope(in, version);
        return persistable->Load(in);
    }
    bool WriteObject(cIQHPersistable* persistable, cIJBUnknown* context, int16_t id) override {
        cJBRefPtr<cIJBPersistDBSegment> segment = JBQueryRef<cIJBPersistDBSegment>(context, kJBIID_cIJBPersistDBSegment);
        cJBRefPtr<cXKMemoryStream> out(new cXKMemoryStream);
        return segment && persistable && persistable->Save(*out) &&
               segment->WriteRecord(RecordKey(id), out->GetBuffer(), out->GetSize());
    }
    uint32_t GetGroupId(cIJBUnknown*) override { return kQHLotStateGroup; }
    bool OpenResource(const cJBResourceKey&, uint32_t, void**) override { return false; }
    bool StoreResource(cIJBUnknown*) override { return false; }
    bool RemoveResource(const cJBResourceKey&) override { return true; }

private:
    static cJBResourceKey RecordKey(int16_t id) {
        return Key(kTypeObjectRecord, kQHLotStateGroup, static_cast<uint32_t>(static_cast<uint16_t>(id)));
    }
};

// The lot's ground: 16 by 16 tiles on one level where anything may stand.
class cLotGround final : public vmbench::cLotWorldStub {
public:
    bool IsValidTile(uint32_t tile) override {
        return ((tile >> 8) & 0xFF) < 16 && (tile & 0xFF) < 16 && ((tile >> 16) & 0xFF) == 1;
    }
    bool CanPlaceObjectAt(cIQHObjectInstance*, const cJBVector3&, int32_t, cPlacementIssueSet&) override {
        return true;
    }
    bool CanPlaceObjectAtPacked(cIQHObjectInstance*, const cJBVector3&, cPlacementIssueSet&) override { return true; }
    bool IsPositionOnLot(float x, float y) override { return x >= 0 && y >= 0 && x < 16 && y < 16; }
};

// Keeps type and data word 1 of every message of the recorded types.
class cMessageLog final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(cIJBMessage* message) override {
        seen.push_back({message->GetType(), message->HasData1() ? static_cast<int64_t>(message->GetData1()) : -1});
        return false;
    }
    static const std::vector<uint32_t>& Types() {
        static const std::vector<uint32_t> types{130, 131, 132, 134, 136, 137, 141, 143,
                                                 147, 149, 150, 0xD08962D0, 222};
        return types;
    }
    std::vector<sSeen> seen;
};

namespace {

// The lot whose objects and simulator the component table hands out; one
// runs at a time, as one framework does.
cLotStore& LotStore() {
    static cLotStore store;
    return store;
}

cHeadlessLot*& Current() {
    static cHeadlessLot* lot = nullptr;
    return lot;
}

// Every class a lot makes, the parts an object creates besides itself (its
// relationship store, token and string table) among them, comes from the
// simulator's director.
void AddDirectors() {
    GetProgramDirector()->AddDirector(GetKynCOMDirector());
}

class cFnv {
public:
    void Add(int64_t value) {
        for (int i = 0; i < 8; ++i) {
            mHash ^= static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
            mHash *= 1099511628211ull;
        }
    }
    uint64_t Value() const { return mHash; }

private:
    uint64_t mHash = 14695981039346656037ull;
};

}  // namespace

cHeadlessLot::cHeadlessLot() = default;

cHeadlessLot::~cHeadlessLot() {
    Stop();
}

bool cHeadlessLot::StartServices(uint32_t seed) {
    plat::SetVirtualClock(true);
    mFrameWork = new cJBFrameWork;
    SetGlobalFrameWork(mFrameWork);
    AddDirectors();
    if (!mCOM.Init())
        return false;
    mCOMStarted = true;

    void* p = nullptr;
    if (!JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &p))
        return false;
    mMessageServer = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
    if (!mFrameWork->RegisterService(mMessageServer.Get()) || !mMessageServer->Init())
        return false;
    p = nullptr;
    if (!JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBSystemService, &p))
        return false;
    mWinServer = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
    if (!mFrameWork->RegisterService(mWinServer.Get()) || !mWinServer->Init())
        return false;
    mLog = cJBRefPtr<cMessageLog>(new cMessageLog);
    for (uint32_t type : cMessageLog::Types())
        GetMessageServer()->Subscribe(mLog.Get(), type);

    mContent = cJBRefPtr<cLotContent>(new cLotContent);
    if (!mFrameWork->RegisterService(mContent.Get()))
        return false;
    mRender = cJBRefPtr<cQHRenderStandIn>(new cQHRenderStandIn);
    if (!mFrameWork->RegisterService(mRender.Get()))
        return false;
    mSystem = cJBRefPtr<cQHSimulatorSystem>(new cQHSimulatorSystem);
    if (!mFrameWork->RegisterService(mSystem.Get()) || !mSystem->Init())
        return false;
    // The simulator's Init copies this state.
    mSystem->GetRandom()->Seed(static_cast<int32_t>(seed));
    return MakeTypes();
}

bool cHeadlessLot::MakeTypes() {
    mFolder = cJBRefPtr<simfake::cFakeObjectFolder>(new simfake::cFakeObjectFolder);
    mBinder = new cFrameBinder(mFinders);
    mFolder->binder = mBinder;
    auto describer = New<cIQHPrimitiveDescriber>(&QHCreatePrimitiveDescriber, kJBIID_cIQHPrimitiveDescriber);
    for (auto [guid, group, name] : {std::tuple{kTickerGuid, kTickerGroup, "ticker"},
                                     std::tuple{kStaticGuid, kStaticGroup, "static"},
                                     std::tuple{kQHLinkedObjectGuid, kCompanionGroup, "companion"},
                                     std::tuple{kCallerGuid, kCallerGroup, "caller"},
                                     std::tuple{kSpawnerGuid, kSpawnerGroup, "spawner"},
                                     std::tuple{kPersonGuid, kPersonGroup, "person"}}) {
        cJBRefPtr<cIQHObjectDefinition> definition;
        cJBRefPtr<cIQHObjectFunctionTable> table;
        if (!mContent->GetResource(Key(kQHTypeOBJD, group, 1), kJBIID_cIQHObjectDefinition,
                                   definition.ReceiveInto(), 0, 0) ||
            !mContent->GetResource(Key(kTypeOBJf, group, 1), kJBIID_cIQHObjectFunctionTable, table.ReceiveInto(),
                                   0, 0))
            return false;
        auto type = New<cIQHObjectType>(&QHCreateObjectType, kJBIID_cIQHObjectType);
        auto finder = New<cIQHTreeFinder>(&QHCreateTreeFinder, kJBIID_cIQHTreeFinder);
        if (!type || !finder || !definition || definition->GetFieldValue(kQHFieldGuid) != static_cast<int32_t>(guid))
            return false;
        finder->Init(0, describer.Get(), nullptr, nullptr, nullptr);
        // The type's own trees by name; their records stay under group 0.
        cJBRefPtr<cTreeNames> names(new cTreeNames(mContent->database, TreesOf(guid)));
        finder->SetPrivateSource(kTreeGroup, names.Get());
        mTreeNames.push_back(names);
        type->SetDefinition(definition.Get());
        // The type is filed under the key of its definition record.
        if (cIJBPersistResource* part = type->GetResourcePart())
            part->SetKey(Key(kQHTypeOBJD, group, 1));
        type->SetName(name);
        type->SetTreeProvider(finder.Get());
        type->SetFunctionTable(table.Get());
        mFolder->Add(type.Get());
        mFinders.push_back(finder);
        mTables.push_back(table);
    }
    return true;
}

bool cHeadlessLot::Start(uint32_t seed) {
    if (mFrameWork || Current())
        return false;
    Current() = this;
    mGround = new cLotGround;
    if (!StartServices(seed)) {
        Stop();
        return false;
    }
    sQHVMComponents components;
    components.simulator = [] {
        cHeadlessLot* lot = Current();
        return lot ? static_cast<cIQHSimulator*>(lot->mSimulatorObject) : nullptr;
    };
    components.objectManager = [] {
        cHeadlessLot* lot = Current();
        return lot ? lot->mModule.Get() : nullptr;
    };
    components.definitionRegistry = [] {
        cHeadlessLot* lot = Current();
        return lot ? static_cast<cIJBUnknown*>(lot->mFolder.Get()) : nullptr;
    };
    components.lotWorld = [] {
        cHeadlessLot* lot = Current();
        return lot ? static_cast<cIQHLotWorld*>(lot->mGround) : nullptr;
    };
    // Only the state of the lot's manager is asked.
    struct cStateManager final : simfake::cFakeNeighborhoodManager {
        uint32_t GetState() override {
            cHeadlessLot* lot = Current();
            return lot ? lot->gameState : 0u;
        }
    };
    static cStateManager manager;
    components.neighbourhoodManager = [] { return static_cast<cIQHNeighborhoodManager*>(&manager); };
    QHSetVMComponents(components);
    QHSetObjectStore(&LotStore());

    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(kQHCLSID_cQHObjectModule, kJBIID_cIQHObjectManager, mModule.ReceiveInto()) ||
        !mModule || !com->GetClassObject(kQHCLSID_cQHSimulator, kJBIID_cIJBUnknown, mSimulator.ReceiveInto()) ||
        !mSimulator) {
        Stop();
        return false;
    }
    cIQHSimulator* simulator = nullptr;
    if (mSimulator->QueryInterface(kJBIID_cIQHSimulator, reinterpret_cast<void**>(&simulator)) && simulator) {
        mSimulatorObject = dynamic_cast<QHSimulator*>(simulator);
        simulator->Release();
    }
    if (!mSimulatorObject || !mModule->Init() || !mSimulatorObject->Init()) {
        Stop();
        return false;
    }
    // A new lot takes the start-up options as a loaded one does when its
    // record is read.
    mSimulatorObject->ReadStartupOptions();
    gameState = kLotLiveState;
    // What the start posted (the speed, the clock) is delivered before a
    // run records anything.
    FrameworkTick();
    return true;
}

void cHeadlessLot::Stop() {
    if (Current() != this)
        return;
    if (mSimulatorObject)
        mSimulatorObject->Shutdown();
    mSimulatorObject = nullptr;
    mSimulator.Reset();
    if (mModule)
        mModule->Shutdown();
    mModule.Reset();
    QHSetVMComponents(sQHVMComponents{});
    QHSetObjectStore(nullptr);
    delete mGround;
    mGround = nullptr;
    mFolder.Reset();
    mTables.clear();
    mFinders.clear();
    mTreeNames.clear();
    delete mBinder;
    mBinder = nullptr;
    if (mFrameWork) {
        if (mSystem) {
            mSystem->Shutdown();
            mFrameWork->UnregisterService(mSystem.Get());
        }
        if (mLog && GetMessageServer())
            for (uint32_t type : cMessageLog::Types())
                GetMessageServer()->Unsubscribe(mLog.Get(), type);
        for (cJBRefPtr<cIJBSystemService>* server : {&mWinServer, &mMessageServer})
            if (*server) {
                (*server)->Shutdown();
                mFrameWork->UnregisterService(server->Get());
            }
    }
    mSystem.Reset();
    mRender.Reset();
    mContent.Reset();
    mWinServer.Reset();
    mMessageServer.Reset();
    if (mCOMStarted)
        mCOM.Shutdown();
    mCOMStarted = false;
    if (mFrameWork) {
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
        mFrameWork = nullptr;
    }
    plat::SetVirtualClock(false);
    Current() = nullptr;
}

int16_t cHeadlessLot::CreateObject(uint32_t guid) {
    cIQHObjectType* type = mFolder ? mFolder->FindByGUID(guid) : nullptr;
    if (!type || !mModule)
        return 0;
    // The module runs the initial placement: the main tree pushed, the init
    // tree run.
    const int16_t id = mModule->CreateObject(type, 0, nullptr, false);
    return mModule->GetObjectById(id) ? id : 0;
}

bool cHeadlessLot::Place(int16_t id, float x, float y) {
    cIQHObjectInstance* object = mModule ? mModule->GetObjectById(id) : nullptr;
    if (!object)
        return false;
    object->BeginUpdate();
    object->MoveToPosition({x, y, 0.0f}, 0.0f, true);
    object->EndUpdate();
    return object->IsInWorld();
}

void cHeadlessLot::PutText(uint32_t group, uint32_t instance, const std::string& text) {
    if (mContent)
        mContent->database.records[Key(kJBResourceTypeTextList, group, instance)] = text;
}

cIQHObjectType* cHeadlessLot::Type(uint32_t guid) const {
    return mFolder ? mFolder->FindByGUID(guid) : nullptr;
}

void cHeadlessLot::RequestRemoval(int16_t id) {
    if (mModule)
        mModule->RequestObjectRemoval(id);
}

void cHeadlessLot::FinishObjectLoad() {
    if (mModule)
        mModule->FinishObjectLoad(kSaveVersion);
}

void cHeadlessLot::FrameworkTick() {
    if (!mFrameWork)
        return;
    mFrameWork->Tick(mFrameworkTicks++);
    if (cIJBMessageServer* server = GetMessageServer())
        server->DeliverPosted();
}

int32_t cHeadlessLot::Frame(uint32_t ms) {
    if (!mSimulatorObject)
        return 0;
    plat::AdvanceVirtualClock(uint64_t{ms} * 1000000u);
    FrameworkTick();
    return gameState == kLotLiveState ? mSimulatorObject->Simulate() : 0;
}

bool cHeadlessLot::Step() {
    if (!mSimulatorObject)
        return false;
    // Each step is a frame of one pass that moves time on, as the frame
    // step marks it (a paused simulator still holds time).
    mSimulatorObject->SetTickFlags(kQHTickFirstOfFrame | kQHTickTimeAdvances);
    const bool done = mSimulatorObject->Tick();
    FrameworkTick();
    return done;
}

bool cHeadlessLot::Save(persontests::cMemorySegment& database) {
    if (!mSimulatorObject || !mModule)
        return false;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!mSimulatorObject->Write(*stream))
        return false;
    database.records[Key(kTypeSIMI, 0, 1)] = Bytes(*stream);
    return mModule->SaveLotState(&database);
}

bool cHeadlessLot::Load(persontests::cMemorySegment& database) {
    if (!mSimulatorObject || !mModule)
        return false;
    auto record = database.records.find(Key(kTypeSIMI, 0, 1));
    if (record == database.records.end() || !mModule->LoadLotState(&database))
        return false;
    cJBRefPtr<cXKMemoryStream> stream(new cXKMemoryStream);
    if (!record->second.empty() &&
        !static_cast<cXKOStream&>(*stream).Write(record->second.data(), static_cast<uint32_t>(record->second.size())))
        return false;
    if (!mSimulatorObject->Read(*stream))
        return false;
    FinishObjectLoad();
    return true;
}

uint64_t cHeadlessLot::StateDigest() {
    cFnv hash;
    if (!mSimulatorObject || !mModule)
        return hash.Value();
    hash.Add(mSimulatorObject->GetTickCount());
    for (int32_t i = 0; i < kQHSimulatorGlobalCount; ++i)
        hash.Add(mSimulatorObject->GetSimulatorGlobal(i));
    hash.Add(mSimulatorObject->GetFunds());
    hash.Add(mSimulatorObject->GetRandomState());
    hash.Add(mSystem->GetRandom()->GetState());
    const int32_t size = mModule->GetObjectTableSize();
    for (int32_t i = 1; i <= size; ++i) {
        const auto id = static_cast<int16_t>(i);
        uint32_t flags = 0;
        for (uint32_t bit = 0; bit < 32; ++bit)
            if (mModule->TestIdFlags(id, 1u << bit))
                flags |= 1u << bit;
        hash.Add(mModule->GetIdValue(id));
        hash.Add(flags);
        cIQHObjectInstance* object = mModule->GetObjectById(id);
        if (!object) {
            hash.Add(-1);
            continue;
        }
        for (int32_t word = 0; word < kQHObjectDataCount; ++word)
            hash.Add(object->GetObjectData(word));
        cQHTreeStack* stack = object->GetTreeStack();
        cQHTreeStackFrame* top = stack ? stack->GetTopFrame() : nullptr;
        hash.Add(top ? top->GetTreeId() : 0xFFFF);
        hash.Add(top ? top->GetNodeIndex() : 0);
    }
    return hash.Value();
}

uint64_t cHeadlessLot::MessageDigest() const {
    cFnv hash;
    if (mLog)
        for (const sSeen& seen : mLog->seen) {
            hash.Add(seen.type);
            hash.Add(seen.data1);
        }
    return hash.Value();
}

const std::vector<sSeen>& cHeadlessLot::Messages() const {
    static const std::vector<sSeen> none;
    return mLog ? mLog->seen : none;
}

void cHeadlessLot::ClearMessages() {
    if (mLog)
        mLog->seen.clear();
}

}  // namespace headlesslot
