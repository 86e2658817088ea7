#pragma once
// A lot run without a window or a shell: a framework under the virtual
// clock with both message servers, the real simulator system service, the
// render stand-in, an in-memory content database, the real object module and
// the real simulator, ticked frame by frame with a fixed seed. Two runs from
// the same start give the same digests; a saved run loads into a fresh
// framework and continues. Free of the test framework, so that a program can
// drive a lot the same way.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/tests/FakePersons.h"

class cIJBSystemService;
class cIQHObjectManager;
class cIQHObjectType;
class cIQHObjectFunctionTable;
class cIQHTreeFinder;
class cJBFrameWork;
class cQHRenderStandIn;
class cQHSimulatorSystem;
class QHSimulator;

namespace simfake {
class cFakeObjectFolder;
}

namespace headlesslot {

// The fixture's object types.
constexpr uint32_t kTickerGuid = 0x7E570101;  // counts data word 60 up, every third tick
constexpr uint32_t kStaticGuid = 0x7E570102;  // waits a tick, over and over
// The companion definition (kQHLinkedObjectGuid) waits as the static one.
// Waits like the static object; its two call trees ask for the static
// object's tree "answer" by name (entry 1 of its text list 303) with the
// call primitive's kinds 2 and 3, and set attribute 2 to 1 when the call
// came back true, to 2 when false.
constexpr uint32_t kCallerGuid = 0x7E570103;
// Counts its data word 61 up every second tick; at 10 it makes a ticker out
// of the world (its id into data word 62), at 50 it removes its stack
// object, that ticker.
constexpr uint32_t kSpawnerGuid = 0x7E570104;
// A person (object type 2) that waits like the static object: placed, it
// is the selectable person that keeps a lot at its chosen speed.
constexpr uint32_t kPersonGuid = 0x7E570105;
// Their trees and the counted data word.
constexpr uint16_t kInitTree = 0x1000;
constexpr uint16_t kTickerMain = 0x1001;
constexpr uint16_t kStaticMain = 0x1002;
constexpr uint16_t kStaticInit = 0x1003;
constexpr uint16_t kAnswerTree = 0x1004;  // attribute 1 := 7, true
constexpr uint16_t kCallKind2 = 0x1005;
constexpr uint16_t kCallKind3 = 0x1006;
constexpr uint16_t kCallerInit = 0x1007;
constexpr uint16_t kSpawnerMain = 0x1008;
constexpr int32_t kTickerCounter = 60;
constexpr int32_t kSpawnerCounter = 61;
constexpr int32_t kSpawnedId = 62;

// The game state under which the shell runs the simulation.
constexpr uint32_t kLotLiveState = 0x0BEA28C2;

// The records of the fixture content: per type an OBJD, an OBJf and its
// trees, written by our own writers.
std::map<cJBResourceKey, std::string> FixtureContent();

// The messages the run records: type and data word 1, in delivery order.
struct sSeen {
    uint32_t type;
    int64_t data1;
};

class cMessageLog;
class cLotContent;
class cFrameBinder;
class cTreeNames;
class cLotGround;

class cHeadlessLot {
public:
    cHeadlessLot();
    ~cHeadlessLot();
    cHeadlessLot(const cHeadlessLot&) = delete;
    cHeadlessLot& operator=(const cHeadlessLot&) = delete;

    // Starts the framework and its services, fixes the seed, creates and
    // initialises the object module and the simulator and reports the live
    // lot state. False when a step fails (the lot is stopped again).
    bool Start(uint32_t seed = 1234);
    void Stop();
    bool IsRunning() const { return mFrameWork != nullptr; }

    // Creates an object of the fixture type guid and runs its initial
    // placement (its main tree pushed, its init tree run); 0 on failure.
    int16_t CreateObject(uint32_t guid);
    // Puts the object on the lot at (x, y) of level 1; false when it is not
    // there afterwards.
    bool Place(int16_t id, float x, float y);
    void RequestRemoval(int16_t id);
    // Puts a text-list entry into the content (group, table << 16 | entry).
    void PutText(uint32_t group, uint32_t instance, const std::string& text);
    // Brings freshly created or loaded objects up to date.
    void FinishObjectLoad();

    // One frame of ms: the clock moves, the framework ticks, the simulation
    // runs (while the lot state is live). Answers Simulate's result.
    int32_t Frame(uint32_t ms);
    // One scheduler pass without frame pacing, then one framework tick.
    bool Step();
    // The system services' tick and the delivery of posted messages.
    void FrameworkTick();

    // Saves the simulator record and the lot's objects into database.
    bool Save(persontests::cMemorySegment& database);
    // Into a freshly started lot: the objects, then the simulator record,
    // then the objects brought up to date.
    bool Load(persontests::cMemorySegment& database);

    // FNV-1a over the tick count, the globals, the funds, both random
    // states and every object's id word, data words and top frame.
    uint64_t StateDigest();
    // FNV-1a over the recorded messages.
    uint64_t MessageDigest() const;
    const std::vector<sSeen>& Messages() const;
    void ClearMessages();

    // The definition of a fixture type (null for another GUID).
    cIQHObjectType* Type(uint32_t guid) const;

    QHSimulator* Simulator() const { return mSimulatorObject; }
    cIQHObjectManager* Module() const { return mModule.Get(); }
    cQHSimulatorSystem* System() const { return mSystem.Get(); }
    uint32_t gameState = kLotLiveState;

private:
    bool StartServices(uint32_t seed);
    bool MakeTypes();

    cJBFrameWork* mFrameWork = nullptr;
    cJBCOM mCOM;
    bool mCOMStarted = false;
    uint32_t mFrameworkTicks = 0;
    cJBRefPtr<cIJBSystemService> mMessageServer;
    cJBRefPtr<cIJBSystemService> mWinServer;
    cJBRefPtr<cLotContent> mContent;
    cJBRefPtr<cQHRenderStandIn> mRender;
    cJBRefPtr<cQHSimulatorSystem> mSystem;
    cJBRefPtr<cMessageLog> mLog;
    cLotGround* mGround = nullptr;
    cJBRefPtr<simfake::cFakeObjectFolder> mFolder;
    cFrameBinder* mBinder = nullptr;
    std::vector<cJBRefPtr<cIQHTreeFinder>> mFinders;
    std::vector<cJBRefPtr<cTreeNames>> mTreeNames;
    std::vector<cJBRefPtr<cIQHObjectFunctionTable>> mTables;
    cJBRefPtr<cIQHObjectManager> mModule;
    cJBRefPtr<cIJBUnknown> mSimulator;
    QHSimulator* mSimulatorObject = nullptr;
};

}  // namespace headlesslot
