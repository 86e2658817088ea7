#pragma once
// Room scores: how pleasant every room of the loaded lot and every outdoor
// cell is, from -100 to 100: the worth of the objects in it against its size,
// the quality of its floor and wall coverings, their penalties, and the light
// where a person stands. The person's environment motive reads it.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBMessage.h"
class cIQHEnvironmentScorer;
class cIQHObjectInstance;

constexpr uint32_t kQHCLSID_cQHRoomScoreManager = 0xED8FDDAB;
constexpr uint32_t kJBIID_cIQHRoomScores = 0xED8FDDB3;

constexpr int32_t kQHRoomScoreTunableCount = 9;
// Outdoor cells are keyed 0..0xFFFF; a room r > 0 is r + this.
constexpr int32_t kQHIndoorRoomKeyBase = 0x10000;

// The messages the scores follow.
constexpr uint32_t kQHMsgRoomScoresRecompute = 138;
constexpr uint32_t kQHMsgRoomScoresRebuild = 139;
constexpr uint32_t kQHMsgRoomScoresDisable = 140;
constexpr uint32_t kQHMsgRoomScoresRecomputeToo = 141;
constexpr uint32_t kQHMsgObjectRoomKeyChanged = 144;
constexpr uint32_t kQHMsgObjectWorthChanged = 145;
constexpr uint32_t kQHMsgObjectPenaltyChanged = 146;

// A wall segment of the lot: its ends (x, y in the lot's location units) and
// the room number on each side (0 outdoors). Side 0 lies to the left of the
// direction from a to b.
struct sQHWallSegment {
    float ax = 0.0f;
    float ay = 0.0f;
    float bx = 0.0f;
    float by = 0.0f;
    int16_t rooms[2] = {0, 0};
};

// A floor tile of a room: its centre and its floor covering (0: none).
struct sQHFloorTile {
    float x = 0.0f;
    float y = 0.0f;
    uint32_t covering = 0;
};

// The wall kind that selects the first covering variant of both sides.
constexpr int32_t kQHWallKindPlain = 301;

// What the room scores ask of the lot's world database. Positions are in
// the lot's location units, as objects report them.
class cIQHRoomScoreWorld {
public:
    virtual void GetOrigin(float& x, float& y) = 0;
    virtual int32_t GetRoomCount() = 0;
    virtual void GetFloorTiles(int16_t room, std::vector<sQHFloorTile>& out) = 0;
    virtual void GetWalls(std::vector<sQHWallSegment>& out) = 0;
    // The wall kind at a probe point; false when the world reports none.
    virtual bool GetWallKind(float x, float y, int32_t& kind) = 0;
    // The wall covering at a probe point in variant 0 or 1; 0 for none.
    virtual uint32_t GetWallCovering(float x, float y, int32_t variant) = 0;
    // The light level (0 dark, 1 bright) at a position on a 0-based level.
    virtual float GetLightLevel(float x, float y, int32_t level) = 0;
    // An object's busy word: a positive value keeps it out of the highlight
    // updates.
    virtual int32_t GetBusyWord(cIQHObjectInstance* object) = 0;

protected:
    ~cIQHRoomScoreWorld() = default;
};

// A covering product of the catalog.
struct sQHCoveringProduct {
    int32_t value = 0;
    float factor = 0.0f;
    float penalty = 0.0f;
};

// The application's item registry as the room scores read it.
class cIQHItemRegistry {
public:
    // False when there is no product with the id.
    virtual bool GetCoveringProduct(uint32_t id, sQHCoveringProduct& out) = 0;

protected:
    ~cIQHItemRegistry() = default;
};

// One room's or outdoor cell's figures.
struct sQHRoomRecord {
    uint8_t outdoor = 0;
    uint8_t initialised = 0;
    int32_t countA = 0;
    int32_t countB = 0;
    float wallValue = 0.0f;
    float wallPenalty = 0.0f;
    float wallSides = 0.0f;
    float wallPart = 0.0f;
    float floorValue = 0.0f;
    float floorPenalty = 0.0f;
    float floorTiles = 0.0f;
    float floorPart = 0.0f;
    float objectValue = 0.0f;
    float objectPenalty = 0.0f;
    float objectCount = 0.0f;
    float objectPart = 0.0f;
};

class cIQHRoomScores : public cIJBMessageTarget {
public:
    // Loads the size curve.
    virtual bool Init() = 0;
    // Frees the curve and stops listening.
    virtual void Shutdown() = 0;
    virtual bool LoadSizeCurve() = 0;
    // Index 0..8; others are ignored. Records keep their parts until they
    // are recomputed (ApplyTunables).
    virtual void SetTunable(int32_t index, float value) = 0;
    // The score where the person stands, -100 to 100.
    virtual float ScoreAt(cIQHObjectInstance* person) = 0;
    // -1 for no room or a position that is not finite.
    virtual int32_t KeyForPosition(int16_t room, float x, float y) = 0;

    // Recomputes every record with the current tunables.
    virtual void ApplyTunables() = 0;
    // Rebuilds every record from the lot, as the rebuild message does.
    virtual void Rebuild() = 0;
    virtual float GetTunable(int32_t index) = 0;
    // The score of a key before the light; 0 for none.
    virtual float RoomScore(int32_t key) = 0;
    // False when there is no record of the key.
    virtual bool GetRecord(int32_t key, sQHRoomRecord& out) = 0;
    virtual int32_t GetRecordCount() = 0;
    // The same manager as the scorer the motive vector reads: the score for
    // a motive source is ScoreAt of its person.
    virtual cIQHEnvironmentScorer* AsEnvironmentScorer() = 0;

protected:
    ~cIQHRoomScores() = default;
};

// A new manager with no reference; it listens to its messages from the start.
cIJBUnknown* QHCreateRoomScoreManager();
