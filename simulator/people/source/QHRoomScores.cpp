#include "simulator/people/h/QHRoomScores.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include "framework/maths/h/JBFloat.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "simulator/behaviour/h/QHMultiTilePartList.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

constexpr float kDefaultTunables[kQHRoomScoreTunableCount] = {14.0f, 23.0f, 0.25f, 0.25f, 0.2f,
                                                              0.55f, 0.9f,  0.5f,  5.0f};
constexpr uint32_t kSizeCurveGroup = 0x7FD46CD0;
constexpr uint32_t kSizeCurveList = 700;
constexpr uint32_t kSizeCurveEntry = 1;
constexpr int32_t kSizeCurvePoints = 32;
constexpr int32_t kOutdoorCells = 256;
constexpr int32_t kOutdoorKeys = kOutdoorCells * kOutdoorCells;
// Object data the scores read.
constexpr int32_t kDataWorth = 7;
constexpr int32_t kDataKindCode = 59;
constexpr int32_t kDataPenalty = 86;
constexpr int16_t kKindCodeA = 22;
constexpr int16_t kKindCodeB = 23;
constexpr int32_t kKindPerson = 2;
constexpr int32_t kKindUnscored = 6;

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// A sum that must stay a number: what is not finite counts as nothing.
float Finite(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Cell index of a coordinate already divided by the cell size, kept within
// the outdoor grid; what is no number counts as the first cell.
int32_t Cell(float scaled) {
    if (!(scaled >= 0.0f))
        return 0;
    if (scaled >= static_cast<float>(kOutdoorCells - 1))
        return kOutdoorCells - 1;
    return static_cast<int32_t>(scaled);
}

float Tent(float t) {
    return std::max(0.0f, 1.0f - std::fabs(t));
}

class cQHRoomScoreManager final : public cJBCountedSlotsOf<cQHRoomScoreManager, cIQHRoomScores>,
                                  public cIQHEnvironmentScorer {
public:
    cQHRoomScoreManager() : mOutdoorSlot(kOutdoorKeys, -1) {
        std::copy(std::begin(kDefaultTunables), std::end(kDefaultTunables), mTunables);
        mSubscribed = MessageIdsSubscribe(MessageIds(), this);
    }
    ~cQHRoomScoreManager() { Unsubscribe(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHRoomScores*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget, kQHCLSID_cQHRoomScoreManager,
                                  kJBIID_cIQHRoomScores});
    }

    bool DoMessage(cIJBMessage* message) override {
        if (!message)
            return true;
        const uint32_t type = message->GetType();
        if (type == kQHMsgRoomScoresRebuild) {
            Rebuild();
            return true;
        }
        if (!mEnabled)
            return true;
        const auto word = [&](int n) -> int32_t {
            const JBWord w = n == 1 ? message->GetData1() : (n == 2 ? message->GetData2() : message->GetData3());
            return static_cast<int32_t>(static_cast<intptr_t>(w));
        };
        switch (type) {
        case kQHMsgRoomScoresRecompute:
        case kQHMsgRoomScoresRecomputeToo:
            ApplyTunables();
            break;
        case kQHMsgRoomScoresDisable:
            mEnabled = false;
            break;
        case kQHMsgObjectRoomKeyChanged:
            MoveObject(static_cast<int16_t>(word(1)), word(2), word(3));
            break;
        case kQHMsgObjectWorthChanged:
            ChangeObjectFigure(static_cast<int16_t>(word(1)), word(2), word(3), true);
            break;
        case kQHMsgObjectPenaltyChanged:
            ChangeObjectFigure(static_cast<int16_t>(word(1)), word(2), word(3), false);
            break;
        case kQHMessageHighlightChanged:
            PresenceChanged(static_cast<int16_t>(word(1)));
            break;
        default:
            break;
        }
        return true;
    }

    bool Init() override { return LoadSizeCurve(); }

    void Shutdown() override {
        mCurve.Reset();
        Unsubscribe();
    }

    bool LoadSizeCurve() override {
        mCurve = JBQueryRef<cIQHTuningCurve>(QHCreateTuningCurve(), kJBIID_cIQHTuningCurve);
        if (!mCurve)
            return false;
        mCurve->Reserve(kSizeCurvePoints);
        cXKLocalizedString text(kSizeCurveList, kSizeCurveEntry, kSizeCurveGroup);
        mCurve->ParseText(text.CStr());
        return true;
    }

    void SetTunable(int32_t index, float value) override {
        if (index >= 0 && index < kQHRoomScoreTunableCount)
            mTunables[index] = value;
    }

    float ScoreAt(cIQHObjectInstance* person) override {
        if (!person)
            return 0.0f;
        float x = 0.0f;
        float y = 0.0f;
        int32_t level = 0;
        person->GetLocationVector(&x, &y, &level);
        const int32_t key = KeyForPosition(person->GetRoom(), x, y);
        if (key < 0)
            return 0.0f;
        cIQHRoomScoreWorld* world = QHGetRoomScoreWorld();
        const float light = world ? world->GetLightLevel(x, y, level) : 1.0f;
        float base = 0.0f;
        if (key >= kQHIndoorRoomKeyBase) {
            base = RoomScore(key);
        } else {
            float ox = 0.0f;
            float oy = 0.0f;
            Origin(ox, oy);
            const float cell = CellSize();
            const float fx = (x - ox) / cell - 0.5f;
            const float fy = (y - oy) / cell - 0.5f;
            // Far off the grid only the border cells can weigh; keeping the
            // corner near it keeps the walk short and the sums in range.
            const int32_t cx = std::clamp(FloatToInt32Saturated(std::floor(fx)), -3, kOutdoorCells + 2);
            const int32_t cy = std::clamp(FloatToInt32Saturated(std::floor(fy)), -3, kOutdoorCells + 2);
            for (int32_t iy = std::max(cy - 2, 0); iy <= std::min(cy + 2, kOutdoorCells - 1); ++iy) {
                const float wy = Tent((fy - static_cast<float>(iy)) * 0.5f);
                if (wy == 0.0f)
                    continue;
                for (int32_t ix = std::max(cx - 2, 0); ix <= std::min(cx + 2, kOutdoorCells - 1); ++ix) {
                    const float wx = Tent((fx - static_cast<float>(ix)) * 0.5f);
                    if (wx == 0.0f)
                        continue;
                    base += RoomScore(iy * kOutdoorCells + ix) * wy * wx;
                }
            }
        }
        return Clamp(Finite(Finite(base) + LightPenalty(light)), -100.0f, 100.0f);
    }

    int32_t KeyForPosition(int16_t room, float x, float y) override {
        sGrid grid;
        Origin(grid.x, grid.y);
        grid.cell = CellSize();
        return Key(grid, room, x, y);
    }

    void ApplyTunables() override {
        for (sQHRoomRecord& record : mRecords)
            Recompute(record);
    }

    void Rebuild() override {
        mEnabled = true;
        Clear();
        // The grid and the catalog stay put for the whole rebuild.
        sGrid grid;
        Origin(grid.x, grid.y);
        grid.cell = CellSize();
        mItems = QHGetItemRegistry();
        cIQHRoomScoreWorld* world = QHGetRoomScoreWorld();
        if (world) {
            WallPass(*world, grid);
            FloorPass(*world, grid);
        }
        ObjectPass(grid);
        mItems = nullptr;
        ApplyTunables();
    }

    float GetTunable(int32_t index) override {
        return index >= 0 && index < kQHRoomScoreTunableCount ? mTunables[index] : 0.0f;
    }

    float RoomScore(int32_t key) override {
        const sQHRoomRecord* record = Find(key);
        if (!record)
            return 0.0f;
        const float parts = Clamp(record->objectPart + record->floorPart + record->wallPart, -100.0f, 100.0f);
        return parts - (record->objectPenalty + record->floorPenalty + record->wallPenalty);
    }

    bool GetRecord(int32_t key, sQHRoomRecord& out) override {
        const sQHRoomRecord* record = Find(key);
        if (record)
            out = *record;
        return record != nullptr;
    }

    int32_t GetRecordCount() override { return static_cast<int32_t>(mRecords.size()); }

    cIQHEnvironmentScorer* AsEnvironmentScorer() override { return this; }

    // The motive vector's question: the score where the source's person
    // stands.
    float ScoreFor(cIJBUnknown* source) override {
        cJBRefPtr<cIQHObjectInstance> person;
        if (!source || !source->QueryInterface(kJBIID_cIQHObjectInstance, person.ReceiveInto()))
            return 0.0f;
        return ScoreAt(person.Get());
    }

private:
    // Where the outdoor cells lie.
    struct sGrid {
        float x = 0.0f;
        float y = 0.0f;
        float cell = 1.0f;
    };

    static int32_t Key(const sGrid& grid, int16_t room, float x, float y) {
        if (room < 0 || !std::isfinite(x) || !std::isfinite(y))
            return -1;
        if (room != 0)
            return room + kQHIndoorRoomKeyBase;
        return Cell((y - grid.y) / grid.cell) * kOutdoorCells + Cell((x - grid.x) / grid.cell);
    }

    static const JBMessageIdSet& MessageIds() {
        static const JBMessageIdSet ids{kQHMsgRoomScoresRecompute,   kQHMsgRoomScoresRebuild,
                                        kQHMsgRoomScoresDisable,     kQHMsgRoomScoresRecomputeToo,
                                        kQHMsgObjectRoomKeyChanged,  kQHMsgObjectWorthChanged,
                                        kQHMsgObjectPenaltyChanged,  kQHMessageHighlightChanged};
        return ids;
    }

    void Unsubscribe() {
        if (mSubscribed) {
            mSubscribed = false;
            MessageIdsUnsubscribe(MessageIds(), this);
        }
    }

    static void Origin(float& x, float& y) {
        if (cIQHRoomScoreWorld* world = QHGetRoomScoreWorld())
            world->GetOrigin(x, y);
        if (!std::isfinite(x))
            x = 0.0f;
        if (!std::isfinite(y))
            y = 0.0f;
    }

    float CellSize() const {
        // Anything below one unit (or no number at all) is one unit.
        return mTunables[8] >= 1.0f ? mTunables[8] : 1.0f;
    }

    float LightPenalty(float light) const {
        const float low = mTunables[5];
        const float high = mTunables[6];
        float c = 0.5f;
        if (low != high) {
            c = (light - low) / (high - low);
            c = std::isnan(c) ? 0.5f : Clamp(c, 0.0f, 1.0f);
        }
        return Finite((c - 1.0f) * mTunables[4] * 100.0f);
    }

    // ---- Records.

    void Clear() {
        mLastKey = -1;
        for (int32_t key : mOutdoorKeys)
            mOutdoorSlot[static_cast<std::size_t>(key)] = -1;
        mOutdoorKeys.clear();
        mIndoorSlot.clear();
        mRecords.clear();
    }

    sQHRoomRecord* Find(int32_t key) {
        if (key < 0)
            return nullptr;
        int32_t slot = -1;
        if (key < kOutdoorKeys) {
            slot = mOutdoorSlot[static_cast<std::size_t>(key)];
        } else {
            auto it = mIndoorSlot.find(key);
            slot = it == mIndoorSlot.end() ? -1 : it->second;
        }
        return slot < 0 ? nullptr : &mRecords[static_cast<std::size_t>(slot)];
    }

    sQHRoomRecord* FindOrCreate(int32_t key) {
        if (key < 0)
            return nullptr;
        // Tiles and walls come room by room: the same key again is common.
        if (key == mLastKey)
            return &mRecords[static_cast<std::size_t>(mLastSlot)];
        if (sQHRoomRecord* found = Find(key)) {
            mLastKey = key;
            mLastSlot = static_cast<int32_t>(found - mRecords.data());
            return found;
        }
        const auto slot = static_cast<int32_t>(mRecords.size());
        mLastKey = key;
        mLastSlot = slot;
        mRecords.emplace_back();
        if (key < kOutdoorKeys) {
            mOutdoorSlot[static_cast<std::size_t>(key)] = slot;
            mOutdoorKeys.push_back(key);
            mRecords.back().outdoor = 1;
            mRecords.back().initialised = 1;
        } else {
            mIndoorSlot[key] = slot;
        }
        return &mRecords.back();
    }

    void Recompute(sQHRoomRecord& r) const {
        // A unit that is not above 0 gives its part nothing rather than a
        // division by zero.
        const float objectShare = 1.0f - mTunables[2] - mTunables[3];
        r.objectPart = 0.0f;
        if (r.floorTiles > 0.0f) {
            float share = 0.0f;
            const float need = mCurve ? mCurve->Evaluate(std::sqrt(r.floorTiles)) : 0.0f;
            if (need > 0.0f) {
                share = r.objectValue / need;
                share = std::isnan(share) || share < 0.0f ? 0.0f : std::min(share, 1.0f);
            }
            r.objectPart = std::max(0.0f, Finite(share * objectShare * 100.0f));
        }
        r.floorPart = 0.0f;
        if (r.floorTiles > 0.0f && mTunables[1] > 0.0f)
            r.floorPart = Part(r.floorValue / r.floorTiles / mTunables[1], mTunables[2]);
        r.wallPart = 0.0f;
        if (r.wallSides > 0.0f && mTunables[0] > 0.0f)
            r.wallPart = Part(r.wallValue / r.wallSides / mTunables[0], mTunables[3]);
    }

    static float Part(float ratio, float weight) {
        const float share = std::isnan(ratio) ? 0.0f : std::min(1.0f, ratio);
        return std::max(0.0f, Finite(share * weight * 100.0f));
    }

    // ---- Passes.

    bool Product(uint32_t id, sQHCoveringProduct& out) {
        return id != 0 && mItems && mItems->GetCoveringProduct(id, out);
    }

    void WallPass(cIQHRoomScoreWorld& world, const sGrid& grid) {
        mWalls.clear();
        world.GetWalls(mWalls);
        for (const sQHWallSegment& wall : mWalls) {
            const float dx = wall.bx - wall.ax;
            const float dy = wall.by - wall.ay;
            const float mx = (wall.ax + wall.bx) * 0.5f;
            const float my = (wall.ay + wall.by) * 0.5f;
            // The left normal of a -> b, scaled to 5 % of the length.
            const float nx = -dy * 0.05f;
            const float ny = dx * 0.05f;
            const float probes[2][2] = {{mx + nx, my + ny}, {mx - nx, my - ny}};
            int32_t kind = kQHWallKindPlain;
            if (!world.GetWallKind(probes[0][0], probes[0][1], kind))
                kind = kQHWallKindPlain;
            const int32_t variant = kind == kQHWallKindPlain ? 0 : 1;
            for (int side = 0; side < 2; ++side) {
                const float px = probes[side][0];
                const float py = probes[side][1];
                sQHCoveringProduct product;
                if (!Product(world.GetWallCovering(px, py, variant), product))
                    continue;
                const int16_t room = wall.rooms[side];
                sQHRoomRecord* record = FindOrCreate(Key(grid, room, px, py));
                if (!record)
                    continue;
                record->wallValue += static_cast<float>(product.value) * product.factor;
                record->wallPenalty += product.penalty;
                record->wallSides += 1.0f;
                if (!record->initialised) {
                    record->initialised = 1;
                    record->outdoor = room == 0 ? 1 : 0;
                }
            }
        }
    }

    void FloorPass(cIQHRoomScoreWorld& world, const sGrid& grid) {
        const int32_t rooms = std::min<int32_t>(world.GetRoomCount(), std::numeric_limits<int16_t>::max());
        for (int32_t r = 0; r < rooms; ++r) {
            mTiles.clear();
            world.GetFloorTiles(static_cast<int16_t>(r), mTiles);
            for (const sQHFloorTile& tile : mTiles) {
                sQHRoomRecord* record = FindOrCreate(Key(grid, static_cast<int16_t>(r), tile.x, tile.y));
                if (!record)
                    continue;
                sQHCoveringProduct product;
                if (Product(tile.covering, product)) {
                    record->floorValue += static_cast<float>(product.value) * product.factor;
                    record->floorPenalty += product.penalty;
                }
                record->floorTiles += 1.0f;
            }
        }
    }

    void ObjectPass(const sGrid& grid) {
        cIQHObjectManager* objects = QHGetObjectManager();
        std::vector<cIQHObjectInstance*>* table = objects ? objects->GetObjectTable() : nullptr;
        if (!table)
            return;
        for (cIQHObjectInstance* object : *table)
            if (Counts(object, false, false))
                Add(object, FindOrCreate(KeyOf(object, &grid)), 1.0f);
    }

    // ---- Objects.

    static bool Counts(cIQHObjectInstance* object, bool waivePlaced, bool waivePresent) {
        if (!object)
            return false;
        if (!waivePlaced && !object->IsInWorld())
            return false;
        if (!waivePresent && !object->IsHighlighted())
            return false;
        const int32_t kind = object->GetObjectKind();
        if (kind == kKindPerson || kind == kKindUnscored)
            return false;
        cJBRefPtr<cIQHMultiTilePartList> parts;
        if (object->QueryInterface(kJBIID_cIQHMultiTilePartList, parts.ReceiveInto()) && parts)
            return parts->GetLead() == parts.Get();
        return true;
    }

    int32_t KeyOf(cIQHObjectInstance* object, const sGrid* grid = nullptr) {
        float x = 0.0f;
        float y = 0.0f;
        int32_t level = 0;
        object->GetLocationVector(&x, &y, &level);
        return grid ? Key(*grid, object->GetRoom(), x, y) : KeyForPosition(object->GetRoom(), x, y);
    }

    static float Worth(cIQHObjectInstance* object, int32_t data7) {
        return std::max(0.0f, static_cast<float>(data7) * 0.01f) * static_cast<float>(object->GetDefinitionField18());
    }

    // sign 1 adds the object to the record, -1 takes it out.
    static void Add(cIQHObjectInstance* object, sQHRoomRecord* record, float sign) {
        if (!record)
            return;
        record->objectValue += sign * Worth(object, object->GetObjectData(kDataWorth));
        record->objectPenalty += sign * static_cast<float>(std::max<int16_t>(0, object->GetObjectData(kDataPenalty)));
        record->objectCount += sign;
        const int16_t code = object->GetObjectData(kDataKindCode);
        const int32_t step = sign > 0.0f ? 1 : -1;
        if (code == kKindCodeA)
            record->countA += step;
        else if (code == kKindCodeB)
            record->countB += step;
    }

    cIQHObjectInstance* ObjectOf(int16_t id) {
        cIQHObjectManager* objects = QHGetObjectManager();
        return objects ? objects->GetObjectById(id) : nullptr;
    }

    void MoveObject(int16_t id, int32_t oldKey, int32_t newKey) {
        cIQHObjectInstance* object = ObjectOf(id);
        if (!Counts(object, true, false))
            return;
        sQHRoomRecord* from = oldKey != -1 ? Find(oldKey) : nullptr;
        if (from) {
            Add(object, from, -1.0f);
            Recompute(*from);
        }
        // The old record is done with before the new one is made: making a
        // record may move the others.
        if (sQHRoomRecord* to = FindOrCreate(newKey)) {
            Add(object, to, 1.0f);
            Recompute(*to);
        }
    }

    void ChangeObjectFigure(int16_t id, int32_t oldValue, int32_t newValue, bool worth) {
        cIQHObjectInstance* object = ObjectOf(id);
        if (!Counts(object, false, false))
            return;
        const int32_t key = KeyOf(object);
        sQHRoomRecord* record = key != -1 ? Find(key) : nullptr;
        if (!record)
            return;
        const float delta = static_cast<float>(std::max(0, newValue)) - static_cast<float>(std::max(0, oldValue));
        if (worth)
            record->objectValue += delta * 0.01f * static_cast<float>(object->GetDefinitionField18());
        else
            record->objectPenalty += delta;
        Recompute(*record);
    }

    void PresenceChanged(int16_t id) {
        cIQHObjectInstance* object = ObjectOf(id);
        if (!Counts(object, false, true))
            return;
        cIQHRoomScoreWorld* world = QHGetRoomScoreWorld();
        if (world && world->GetBusyWord(object) > 0)
            return;
        const int32_t key = KeyOf(object);
        if (object->IsHighlighted()) {
            sQHRoomRecord* record = FindOrCreate(key);
            Add(object, record, 1.0f);
            if (record)
                Recompute(*record);
        } else if (sQHRoomRecord* record = Find(key)) {
            Add(object, record, -1.0f);
            Recompute(*record);
        }
    }

    float mTunables[kQHRoomScoreTunableCount];
    cJBRefPtr<cIQHTuningCurve> mCurve;
    bool mEnabled = false;
    bool mSubscribed = false;
    // Records are kept densely; outdoor cells find theirs through a flat
    // table of the 65,536 cell keys, rooms through an ordered map.
    std::vector<sQHRoomRecord> mRecords;
    std::vector<int32_t> mOutdoorSlot;
    std::vector<int32_t> mOutdoorKeys;
    std::map<int32_t, int32_t> mIndoorSlot;
    int32_t mLastKey = -1;
    int32_t mLastSlot = -1;
    // The catalog while a rebuild runs; the single-object updates ask the
    // component table.
    cIQHItemRegistry* mItems = nullptr;
    // Scratch lists kept between rebuilds.
    std::vector<sQHWallSegment> mWalls;
    std::vector<sQHFloorTile> mTiles;
};

}  // namespace

cIJBUnknown* QHCreateRoomScoreManager() {
    return static_cast<cIQHRoomScores*>(new cQHRoomScoreManager);
}
