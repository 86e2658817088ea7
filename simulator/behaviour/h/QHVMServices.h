#pragma once
// What the behaviour machine needs of the rest of the game, reached without
// the application service: a table of component getters set once at
// start-up (the simulator issues fill it, tests install fakes), the tree
// trace and the lot world's small geometric helpers. A getter that is not
// set answers null, and every caller skips what needs the missing service.
// Tree stacks take their services once, at construction: nothing on the
// interpreter's step path goes through this table.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cXKTextOStream;
class cIQHObjectInstance;
class cIQHObjectDefinition;
class cIQHObjectType;
class cIQHObjectManager;
class cIQHPersonData;
class cIQHPersonDescription;
class cIQHPersonList;
class cIQHPersonRecords;
class cIQHTextTokenNames;
class cIQHInventorySource;
class cIQHFamily;
class cIQHFamilyTreeService;
class cIQHLotTable;
class cIQHWindowLookup;
class cIQHInteractionMenu;
class cIQHNeighborhoodManager;
class cIQHLotRegistry;
class cIQHWantsAndFears;
class cIQHThumbnailCache;
class cIQHCatalog;
class cIQHLotComponent;
class cIQHNeighborItemRegistry;
class cIQHRoomScores;
class cIQHRoomScoreWorld;
class cIQHItemRegistry;
class cIQHAttractionTraits;
class cIQHSimulator;
class cPlacementIssueSet;
class cQHTreeStackFrame;
class cIQHTreeNode;
struct cJBVector3;
struct sQHFootprintRect;

// The trace of tree calls and node outcomes that the people subsystem keeps
// for its debugging views (the check-tree trace). No trace object means
// tracing is off; the stack reports only while IsActive answers true.
class cIQHTreeTrace {
public:
    virtual bool IsActive() = 0;
    // node: the node's number, or the exit taken when a tree returns
    // (0xFFFE, -2, false; 0xFFFD, -3, true).
    virtual void LogNode(int32_t node, bool result) = 0;
    virtual void EnterTree(int16_t treeId, int16_t stackObjectId, const cIJBString& treeName) = 0;
    virtual void ReportError() = 0;
    // The cheat's switch; Disable answers false.
    virtual void Enable() = 0;
    virtual bool Disable() = 0;
    // One find-best-action pass of a person, and one candidate's check.
    virtual void StartPass(const cIJBString& personName, int32_t tick, int16_t objectId) = 0;
    virtual void StopPass() = 0;
    virtual void BeginInteraction(int16_t stackObjectId, const cIJBString& stackObjectName, int32_t index) = 0;
    virtual void EndInteraction() = 0;
    // The cheat's running flag: switched on by Enable, off by Disable.
    virtual bool IsEnabled() = 0;

protected:
    ~cIQHTreeTrace() = default;
};

// The lot world's conversions the object code uses.
class cIQHLotWorld {
public:
    // (x, y, 0-based level) in tiles to a world point.
    virtual void LocationVectorToWorldPoint(const cJBVector3& location, cJBVector3& out) = 0;
    // Turns a vector by a compass direction step (0..7).
    virtual void RotateByDirection(const cJBVector3& vector, int32_t direction, cJBVector3& out) = 0;

    // The world database as placed objects use it. Tiles are packed (bytes
    // y, x and the 1-based level); positions are (x, y in tiles, 0-based
    // level). Objects are answered without a reference, null when none.
    virtual bool IsValidTile(uint32_t packedTile) = 0;
    // The room at a position, asked with the two mode arguments.
    virtual int16_t GetRoomAt(const cJBVector3& position, int32_t a, int32_t b) = 0;
    virtual void RegisterWallObject(cIQHObjectInstance* object, const cJBVector3& position) = 0;
    virtual void RegisterPortal(cIQHObjectInstance* object, const sQHFootprintRect& rectangle, int32_t level) = 0;
    virtual void RegisterFloorObject(cIQHObjectInstance* object, const cJBVector3& position) = 0;
    virtual void UnregisterWallObject(int16_t objectId, uint32_t packedTile) = 0;
    virtual void UnregisterPortal(int16_t objectId) = 0;
    virtual void UnregisterFloorObject(int16_t objectId, uint32_t packedTile) = 0;
    // Sets (argument 0) or clears (argument 1) tile mark 0 on the quarters
    // of quarterMask (1, 2, 4, 8).
    virtual void MarkTile(uint32_t packedTile, int32_t argument, uint8_t quarterMask) = 0;
    // The tile's floor level value (0 for plain ground) and the ground test
    // of one quarter.
    virtual int32_t GetTileLevelValue(uint32_t packedTile) = 0;
    virtual bool IsGroundQuarter(uint32_t packedTile, uint8_t quarter) = 0;
    // The wall bits of a tile seen with a rotation (0..3), and the wall-side
    // test for the side codes 2, 4, 8, 16 and 32.
    virtual uint32_t GetWallBits(uint32_t packedTile, int32_t rotation) = 0;
    virtual bool HasWallOnSide(uint32_t packedTile, int32_t sideCode) = 0;
    // The first object of the tile's list at a slot; the topmost object; the
    // world's own "ignore this one" mark; every object standing on the tile.
    virtual cIQHObjectInstance* GetObjectOnTileSlot(uint32_t packedTile, int32_t slot) = 0;
    virtual cIQHObjectInstance* GetTopmostObject(uint32_t packedTile) = 0;
    virtual bool IsIgnorable(cIQHObjectInstance* object) = 0;
    virtual void GetObjectsOnTile(uint32_t packedTile, std::vector<cIQHObjectInstance*>& out) = 0;
    // The footprint builder: the object's rectangles facing direction 0 at
    // the origin, in tiles (from its scene footprint or its definition).
    virtual void BuildFootprint(cIQHObjectInstance* object, std::vector<sQHFootprintRect>& out) = 0;

    // ---- The primitives' questions (positions x, y in tiles, 0-based
    // level). The tile's objects at the slot searched from the last, for
    // the first that is not being removed; null for an invalid tile.
    virtual cIQHObjectInstance* GetObjectOnTileSlotFromTop(uint32_t packedTile, int32_t slot) = 0;
    // Whether the position lies within distance of a wall of its tile; the
    // flags select walls with and without their second property.
    virtual bool IsNearWall(const cJBVector3& position, float distance, bool withSecond, bool withoutSecond) = 0;
    // The line test between two positions: true when it meets a wall that
    // counts (a hit of a type other than 8 that the world confirms).
    virtual bool WallCrossingTest(const cJBVector3& from, const cJBVector3& to) = 0;
    // The placement tests; problems go into the issue set.
    virtual bool CanPlaceObjectAt(cIQHObjectInstance* object, const cJBVector3& position, int32_t direction,
                                  cPlacementIssueSet& issues) = 0;
    virtual bool CanPlaceObjectAtPacked(cIQHObjectInstance* object, const cJBVector3& position,
                                        cPlacementIssueSet& issues) = 0;
    virtual bool CanPlaceInContainerSlot(cIQHObjectInstance* object, cIQHObjectInstance* container, int32_t slot,
                                         cPlacementIssueSet& issues) = 0;
    virtual bool CanPlaceMultiTileObject(cIQHObjectInstance* object, cIQHObjectInstance* container, int32_t slot,
                                         cPlacementIssueSet& issues) = 0;
    // The line-of-sight tester; without one the test is off.
    virtual bool HasLineOfSightTester() = 0;
    virtual bool IsLineOfSightBlocked(const cJBVector3& from, const cJBVector3& to) = 0;

    // ---- The route goal test's questions (positions x, y in tiles,
    // 0-based level).
    virtual bool IsPositionOnLot(float x, float y) = 0;
    // The line crossing of a segment in a world layer (7 the walls, 10 the
    // second layer); hitKind receives the kind of the hit when it is given.
    virtual bool CrossesLayer(const cJBVector3& from, const cJBVector3& to, int32_t layer, int32_t* hitKind) = 0;
    virtual float SurfaceHeightAt(const cJBVector3& position) = 0;
    // 0 when the tile's corners are not level enough to stand on.
    virtual int32_t TileCornerHeightFlags(uint32_t packedTile) = 0;
    // Whether the floor item of the position's tile is of item type 3 (a
    // floor one can stand on).
    virtual bool IsFloorItemType3At(const cJBVector3& position) = 0;
    // The floor query of the position's tile quarter on its level.
    virtual bool HasFloorAtQuarter(const cJBVector3& position) = 0;
    // The lowest level of the lot, 1-based.
    virtual int32_t GetLowestLevel() = 0;

    // ---- The house's questions about the whole lot; a world that cannot
    // tell answers false and the house skips the value.
    virtual bool ComputeArchitectureValue(int32_t&) { return false; }
    virtual bool HasBuiltStructure(bool&) { return false; }
    // Top level - bottom level + 1.
    virtual bool GetLevelCount(int32_t&) { return false; }
    // Last tile - first tile + 1 along the first axis.
    virtual bool GetTileCountX(int32_t&) { return false; }
    // The lot's extent along the first axis in world units.
    virtual bool GetWorldExtentX(float&) { return false; }

protected:
    ~cIQHLotWorld() = default;
};

// The router's per-person cost of passing a registered rectangle: false
// blocks the person; true lets it pass with *cost (*first is written 0).
// The person record's first field is the person's 16-bit id.
using QHRouteCostCallback = bool (*)(float* first, float* cost, cIJBUnknown* context, const int16_t* personRecord);

// The routing world's side of a placed object's footprint: change notices
// around a footprint change, and the rectangles registered per object id.
class cIQHRoutingWorldChanges {
public:
    virtual void BeginChange(int16_t objectId) = 0;
    virtual void EndChange(int16_t objectId) = 0;
    // Bounds in tiles, the 0-based level; mode 0 passable at cost, 3 or 5
    // with the callback, 9 or 11 blocked.
    virtual void AddRectangle(int16_t objectId, float minX, float minY, float maxX, float maxY, int32_t level,
                              float cost, int32_t mode, QHRouteCostCallback callback, cIJBUnknown* context,
                              uint8_t flag) = 0;
    // Drops every rectangle of the id.
    virtual bool RemoveObject(int16_t objectId) = 0;

protected:
    ~cIQHRoutingWorldChanges() = default;
};

// The application's areas: the area id of a room and a position (x, y in
// tiles, 0-based level).
class cIQHAreaService {
public:
    virtual int32_t GetAreaId(int16_t room, const cJBVector3& position) = 0;

protected:
    ~cIQHAreaService() = default;
};

// The environment score of what a motive vector reads its rates from. The
// room scores answer it when no other scorer is set.
class cIQHEnvironmentScorer {
public:
    virtual float ScoreFor(cIJBUnknown* source) = 0;

protected:
    ~cIQHEnvironmentScorer() = default;
};

// The neighbourhood's records of its people, by neighbour id.
class cIQHNeighbourRegistry {
public:
    // The cell of value index of the neighbour's record (11 values), or null.
    virtual int16_t* GetNeighbourValueCell(int16_t neighbourId, int32_t index) = 0;
    // The neighbour's person data; null when there is no such neighbour.
    virtual cIQHPersonData* GetNeighbourPersonData(int16_t neighbourId, bool readOnly) = 0;
    // The definition data of the neighbour's object; null when there is no
    // such neighbour or it has none.
    virtual cIQHObjectDefinition* GetNeighbourDefinition(int16_t neighbourId) = 0;
    virtual bool HasNeighbour(int16_t neighbourId) = 0;
    virtual bool GetNeighbourName(int16_t neighbourId, cIJBString& out) = 0;
    // Walking the stored person descriptions by person id.
    virtual int16_t FirstNeighborId() = 0;
    // 0 after the last.
    virtual int16_t NextNeighborId(int16_t id) = 0;
    // which = 1 answers the description; null when absent. No reference added.
    virtual cIQHPersonDescription* GetNeighbor(int16_t id, int32_t which) = 0;
    virtual uint32_t GetGroup() = 0;
    virtual void Dump(cXKTextOStream& out) = 0;
    // The table's own per-neighbour operation, asked with a flag.
    virtual void NeighbourCall(cIQHPersonDescription*, int32_t) {}
    // Rebuilds the family's friends (ClearFriends, then AddFriend for each);
    // a table that keeps no relationships leaves them as they are.
    virtual void RefreshFamilyFriends(cIQHFamily*) {}

protected:
    ~cIQHNeighbourRegistry() = default;
};

// The values of the current neighbourhood (1 to 15).
class cIQHNeighbourhoodData {
public:
    virtual int16_t GetNeighbourhoodValue(int32_t index) = 0;

protected:
    ~cIQHNeighbourhoodData() = default;
};

// The lot world's questions about a room.
class cIQHRoomQueries {
public:
    // The room's score, 0.25 to 0.5 for the usual rooms.
    virtual float GetRoomScore(int16_t room) = 0;
    virtual int32_t QueryRoom(int16_t room, int32_t mode, int32_t argument) = 0;
    virtual int32_t GetRoomRecordValue(int16_t room, int32_t which) = 0;
    // In quarter tiles.
    virtual int32_t GetRoomFloorArea(int16_t room) = 0;
    virtual bool IsRoomItemType3(int16_t room) = 0;

protected:
    ~cIQHRoomQueries() = default;
};

// The component getters. Later issues add members as they need them.
struct sQHVMComponents {
    cIQHSimulator* (*simulator)() = nullptr;
    cIQHObjectManager* (*objectManager)() = nullptr;
    cIJBUnknown* (*definitionRegistry)() = nullptr;
    cIQHTreeTrace* (*treeTrace)() = nullptr;
    cIQHLotWorld* (*lotWorld)() = nullptr;
    cIJBUnknown* (*routingWorld)() = nullptr;
    cIJBUnknown* (*wantSimulator)() = nullptr;
    cIQHEnvironmentScorer* (*environmentScorer)() = nullptr;
    cIQHNeighbourRegistry* (*neighbourRegistry)() = nullptr;
    cIQHNeighbourhoodData* (*neighbourhoodData)() = nullptr;
    cIQHRoomQueries* (*roomQueries)() = nullptr;
    // The application's persons (QHPersonServices.h).
    cIQHPersonList* (*personList)() = nullptr;
    cIQHPersonRecords* (*personRecords)() = nullptr;
    cIQHRoutingWorldChanges* (*routingWorldChanges)() = nullptr;
    cIQHAreaService* (*areaService)() = nullptr;
    // The names text tokens read (QHTextTokens.h).
    cIQHTextTokenNames* (*textTokenNames)() = nullptr;
    // The neighbourhood's inventories (QHPrimitiveServices.h).
    cIQHInventorySource* (*inventories)() = nullptr;
    // The family tree's links and the lot table's order (QHFamilyLinks.h).
    cIQHFamilyTreeService* (*familyTree)() = nullptr;
    cIQHLotTable* (*lotTable)() = nullptr;
    // Windows and controls by GUID (QHUIServices.h).
    cIQHWindowLookup* (*windowLookup)() = nullptr;
    // The interaction menu builder (people/h/QHInteraction.h).
    cIQHInteractionMenu* (*interactionMenu)() = nullptr;
    // The global calls' neighbourhood services (QHGlobalCallServices.h).
    cIQHNeighborhoodManager* (*neighbourhoodManager)() = nullptr;
    cIQHLotRegistry* (*lotRegistry)() = nullptr;
    cIQHWantsAndFears* (*wantsAndFears)() = nullptr;
    // The user interface's thumbnails (QHEffectServices.h).
    cIQHThumbnailCache* (*thumbnailCache)() = nullptr;
    // The application's catalog of items (QHCatalog.h).
    cIQHCatalog* (*catalog)() = nullptr;
    // The lot component (QHLotComponent.h).
    cIQHLotComponent* (*lotComponent)() = nullptr;
    // The neighbours' items under their fixed keys (QHNeighborItems.h).
    cIQHNeighborItemRegistry* (*neighborItems)() = nullptr;
    // The room scores and what they read of the lot's world database and
    // the catalog's items; the attraction traits (people/h/QHRoomScores.h,
    // people/h/QHAttractionTraits.h).
    cIQHRoomScores* (*roomScores)() = nullptr;
    cIQHRoomScoreWorld* (*roomScoreWorld)() = nullptr;
    cIQHItemRegistry* (*itemRegistry)() = nullptr;
    cIQHAttractionTraits* (*attractionTraits)() = nullptr;
};

// Replaces the whole table (a default table clears it).
void QHSetVMComponents(const sQHVMComponents& components);
const sQHVMComponents& QHGetVMComponents();

// The getters of the table, null when unset. No reference is added.
cIQHSimulator* QHGetSimulator();
cIQHObjectManager* QHGetObjectManager();
cIJBUnknown* QHGetDefinitionRegistry();
// The registry's definition of the GUID; null without a registry or such a
// definition. No reference is added.
cIQHObjectType* QHFindDefinitionByGuid(uint32_t guid);
cIQHTreeTrace* QHGetTreeTrace();
// The table's manager; without that entry the application service's.
cIQHNeighborhoodManager* QHGetNeighbourhoodManager();
cIQHLotComponent* QHGetLotComponent();
cIQHLotWorld* QHGetLotWorld();
cIJBUnknown* QHGetRoutingWorld();
cIJBUnknown* QHGetWantSimulator();
// The manager's state, mode flag and current lot id (0, false and 0
// without a manager).
uint32_t QHGetGameState();
bool QHGetModeFlag();
int32_t QHGetCurrentLotId();
cIQHEnvironmentScorer* QHGetEnvironmentScorer();
cIQHNeighbourRegistry* QHGetNeighbourRegistry();
cIQHNeighbourhoodData* QHGetNeighbourhoodData();
cIQHRoomQueries* QHGetRoomQueries();
cIQHPersonList* QHGetPersonList();
cIQHPersonRecords* QHGetPersonRecords();
cIQHRoutingWorldChanges* QHGetRoutingWorldChanges();
cIQHAreaService* QHGetAreaService();
cIQHInventorySource* QHGetInventorySource();
cIQHFamilyTreeService* QHGetFamilyTreeService();
cIQHLotTable* QHGetLotTable();
cIQHLotRegistry* QHGetLotRegistry();
cIQHWantsAndFears* QHGetWantsAndFears();
cIQHThumbnailCache* QHGetThumbnailCache();
cIQHCatalog* QHGetCatalog();
cIQHNeighborItemRegistry* QHGetNeighborItemRegistry();
cIQHRoomScores* QHGetRoomScores();
cIQHRoomScoreWorld* QHGetRoomScoreWorld();
cIQHItemRegistry* QHGetItemRegistry();
cIQHAttractionTraits* QHGetAttractionTraits();

// The application's entries that the neighbourhood code fills and empties
// as neighbourhoods are opened and closed. Each holds one counted
// reference: the setter references the new component and releases the old
// one (null clears the entry), the getter adds none. They are emptied by
// whoever unloads them (the neighbourhood manager) or by
// QHClearComponentEntries.
enum class eQHComponentEntry : uint32_t {
    kCurrentNeighborhood,
    kLotRegistry,
    kNeighborhoodDirectory,
    kFamilyRegistry,
    kNeighbourRegistry,
    kGlobalOwnerRecord,
    kHouseTable,
    kLotCatalog,
    kNeighborhoodTerrain,
    kTerrainPaintGrids,
    kInteractionAttributes,
    kNeighborhoodCameraOptions,
    kEventTexts,
    kResource2C310F46,
    kRoomScores,
    kAttractionTraits,
    kCount
};
cIJBUnknown* QHGetComponentEntry(eQHComponentEntry entry);
void QHSetComponentEntry(eQHComponentEntry entry, cIJBUnknown* component);
// Releases every entry (the end of a run or of a test).
void QHClearComponentEntries();
