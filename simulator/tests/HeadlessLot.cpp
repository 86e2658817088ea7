#include "simulator/tests/HeadlessLot.h"

#include <cstring>
#include <tuple>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBString.h"
#include "framework/tests/FakeResourceManager.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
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
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/ObjectRecordFakes.h"

namespace headlesslot {

namespace {

using behaviourrecords::Node;

constexpr uint32_t kTypeOBJf = 0x4F424A66;
constexpr uint32_t kTypeSIMI = 0x53494D49;
constexpr uint32_t kTypeObjectRecord = 0x4F424A54;  // "OBJT"
constexpr uint32_t kTickerGroup = 0x7E57A001;
constexpr uint32_t kStaticGroup = 0x7E57A002;
// The types have no resource files of their own: their trees have ids of
// their own, found under group 0.
constexpr uint32_t kTreeGroup = 0;
constexpr int32_t kSaveVersion = 197;

// Expression nodes: word 0 the left index, word 1 the right, byte 5 the
// operator, bytes 6 and 7 the owners.
enum : uint8_t { kAddTo = 3, kAssign = 5 };
enum : uint8_t { kAttribute = 0, kObjectData = 3, kLiteral = 7, kParameter = 9 };
constexpr uint16_t kReturnTrue = 0xFFFD;

Node Expression(int16_t left, uint8_t leftOwner, uint8_t op, int16_t right, uint8_t rightOwner, uint16_t exit) {
    Node n{2, exit, exit, 0, {}};
    n.words[0] = static_cast<uint16_t>(left);
    n.words[1] = static_cast<uint16_t>(right);
    n.words[2] = static_cast<uint16_t>(op << 8);
    n.words[3] = static_cast<uint16_t>(leftOwner | (rightOwner << 8));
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

std::string DefinitionBytes(uint32_t guid, const char* name) {
    auto definition = New<cIQHObjectDefinition>(&QHCreateObjectDefinition, kJBIID_cIQHObjectDefinition);
    if (!definition)
        return {};
    definition->SetField(kQHFieldObjectType, 1);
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

// The classes an object creates besides itself that have no class of their
// own yet (the temporary token) come from the record fakes.
void AddDirectors() {
    GetProgramDirector()->AddDirector(GetKynCOMDirector());
    objfakes::RecordPartsDirector();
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
                                     std::tuple{kStaticGuid, kStaticGroup, "static"}}) {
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
        type->SetDefinition(definition.Get());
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
    components.gameState = [] {
        cHeadlessLot* lot = Current();
        return lot ? lot->gameState : 0u;
    };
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
    mFolder.Reset();
    mTables.clear();
    mFinders.clear();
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
    const int16_t id = mModule->CreateObject(type, 0, nullptr, false);
    cIQHObjectInstance* object = mModule->GetObjectById(id);
    if (!object)
        return 0;
    // The initial placement: the main tree pushed, the init tree run, one
    // step at once.
    object->ResetState(1, true, true, 0);
    return id;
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
