// The room scores. Rebuild on a 64 x 64 lot with 200 walls, 16 rooms (the
// outdoor cells among them) and 500 objects, beside one plain walk over the
// same walls, tiles and objects that computes the same keys and products and
// sums into an array of records. ScoreAt outdoors beside 25 reads of a flat
// array with the same weights.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeRoomScoreWorld.h"
#include "simulator/tests/NullObjectInstance.h"

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kWalls = 200;
constexpr int32_t kObjects = 500;
constexpr float kCell = 5.0f;
constexpr uint32_t kProducts = 4;

// Room of a tile: 4 x 4 blocks of 16 tiles; the blocks of the outer ring
// of the lot are outdoors.
int16_t RoomOf(int32_t x, int32_t y) {
    const int32_t bx = x / 16;
    const int32_t by = y / 16;
    if (bx == 0 || by == 0 || bx == 3 || by == 3)
        return 0;
    return static_cast<int16_t>(1 + by * 4 + bx);
}

// The covering where a probe lands, from its position alone, so the world
// answers at once.
uint32_t CoveringAt(float x, float y) {
    return static_cast<uint32_t>(static_cast<int32_t>(x * 3.0f + y * 7.0f) & 3);
}

const sQHCoveringProduct kProductTable[kProducts] = {{0, 0, 0}, {23, 1.0f, 0.0f}, {14, 1.5f, 2.0f}, {9, 0.5f, 0.0f}};

// The lot: flat arrays, answered without searching.
class cBenchWorld final : public cIQHRoomScoreWorld {
public:
    cBenchWorld() {
        tiles.resize(32);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
                tiles[static_cast<std::size_t>(RoomOf(x, y))].push_back(
                    {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, static_cast<uint32_t>((x + y) & 3)});
        uint32_t seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
        for (int32_t i = 0; i < kWalls; ++i) {
            const float ax = static_cast<float>(next() % kSide);
            const float ay = static_cast<float>(next() % kSide);
            const bool alongX = next() & 1;
            const float bx = alongX ? std::min(ax + 4.0f, float{kSide}) : ax;
            const float by = alongX ? ay : std::min(ay + 4.0f, float{kSide});
            const int32_t tx = static_cast<int32_t>(ax);
            const int32_t ty = static_cast<int32_t>(ay);
            walls.push_back({ax, ay, bx, by, {RoomOf(tx, ty), RoomOf(std::max(tx - 1, 0), std::max(ty - 1, 0))}});
        }
    }
    void GetOrigin(float& x, float& y) override { x = y = 0.0f; }
    int32_t GetRoomCount() override { return static_cast<int32_t>(tiles.size()); }
    void GetFloorTiles(int16_t room, std::vector<sQHFloorTile>& out) override {
        const auto& list = tiles[static_cast<std::size_t>(room)];
        out.insert(out.end(), list.begin(), list.end());
    }
    void GetWalls(std::vector<sQHWallSegment>& out) override { out.insert(out.end(), walls.begin(), walls.end()); }
    bool GetWallKind(float, float, int32_t& kind) override {
        kind = kQHWallKindPlain;
        return true;
    }
    uint32_t GetWallCovering(float x, float y, int32_t) override { return CoveringAt(x, y); }
    float GetLightLevel(float, float, int32_t) override { return 0.7f; }
    int32_t GetBusyWord(cIQHObjectInstance*) override { return 0; }

    std::vector<std::vector<sQHFloorTile>> tiles;
    std::vector<sQHWallSegment> walls;
};

class cItems final : public cIQHItemRegistry {
public:
    bool GetCoveringProduct(uint32_t id, sQHCoveringProduct& out) override {
        if (id >= kProducts)
            return false;
        out = kProductTable[id];
        return true;
    }
};

class cThing final : public behaviourtests::cNullObjectInstance {
public:
    bool IsInWorld() override { return true; }
    uint8_t IsHighlighted() override { return 1; }
    int32_t GetObjectKind() override { return kind; }
    int16_t GetRoom() override { return room; }
    void GetLocationVector(float* px, float* py, int32_t* level) override {
        *px = x;
        *py = y;
        *level = 0;
    }
    int16_t GetObjectData(int32_t index) override { return index == 7 ? worth : (index == 59 ? code : 0); }
    int32_t GetDefinitionField18() override { return value; }
    int32_t kind = 0;
    int16_t room = 0;
    float x = 0.0f;
    float y = 0.0f;
    int16_t worth = 0;
    int16_t code = 0;
    int32_t value = 0;
};

struct sLot {
    sLot() {
        current = this;
        things.resize(kObjects);
        for (int32_t i = 0; i < kObjects; ++i) {
            cThing& t = things[static_cast<std::size_t>(i)];
            t.x = static_cast<float>((i * 37) % kSide) + 0.5f;
            t.y = static_cast<float>((i * 53) % kSide) + 0.5f;
            t.room = RoomOf(static_cast<int32_t>(t.x), static_cast<int32_t>(t.y));
            t.worth = static_cast<int16_t>(50 + i % 50);
            t.code = static_cast<int16_t>(21 + i % 3);
            t.value = 10 + i % 90;
            objects.Put(static_cast<int16_t>(i + 1), &t);
        }
        sQHVMComponents c;
        c.roomScoreWorld = [] { return static_cast<cIQHRoomScoreWorld*>(&current->world); };
        c.itemRegistry = [] { return static_cast<cIQHItemRegistry*>(&current->items); };
        c.objectManager = [] { return static_cast<cIQHObjectManager*>(&current->objects); };
        QHSetVMComponents(c);
        scores = JBQueryRef<cIQHRoomScores>(QHCreateRoomScoreManager(), kJBIID_cIQHRoomScores);
        scores->Init();
    }
    ~sLot() {
        scores->Shutdown();
        scores.Reset();
        QHSetVMComponents(sQHVMComponents{});
    }
    static inline sLot* current = nullptr;
    cBenchWorld world;
    cItems items;
    simfake::cFakeObjectManager objects;
    std::vector<cThing> things;
    cJBRefPtr<cIQHRoomScores> scores;
};

void BM_RoomScoresRebuild(benchmark::State& state) {
    sLot lot;
    for (auto _ : state) {
        lot.scores->Rebuild();
        benchmark::DoNotOptimize(lot.scores->GetRecordCount());
    }
}
BENCHMARK(BM_RoomScoresRebuild)->Unit(benchmark::kMicrosecond);

// The baseline: the same walls, tiles and objects as plain arrays, the same
// keys and products, summed into records found through a flat key table.
struct sPlainRecord {
    float wallValue, wallPenalty, wallSides, floorValue, floorPenalty, floorTiles, objectValue, objectPenalty,
        objectCount, score;
};

void BM_RoomScoresRebuildBaseline(benchmark::State& state) {
    const cBenchWorld world;
    struct sObject {
        int16_t room;
        float x, y, worth;
    };
    std::vector<sObject> things;
    for (int32_t i = 0; i < kObjects; ++i)
        things.push_back({RoomOf((i * 37) % kSide, (i * 53) % kSide), static_cast<float>((i * 37) % kSide) + 0.5f,
                          static_cast<float>((i * 53) % kSide) + 0.5f,
                          static_cast<float>(50 + i % 50) * 0.01f * static_cast<float>(10 + i % 90)});
    std::vector<int32_t> slot(0x10000 + 64, -1);
    std::vector<int32_t> used;
    std::vector<sPlainRecord> records;
    auto key = [](int16_t room, float x, float y) {
        if (room != 0)
            return 0x10000 + room;
        return std::clamp(static_cast<int32_t>(y / kCell), 0, 255) * 256 +
               std::clamp(static_cast<int32_t>(x / kCell), 0, 255);
    };
    auto record = [&](int32_t k) -> sPlainRecord& {
        if (slot[static_cast<std::size_t>(k)] < 0) {
            slot[static_cast<std::size_t>(k)] = static_cast<int32_t>(records.size());
            used.push_back(k);
            records.push_back({});
        }
        return records[static_cast<std::size_t>(slot[static_cast<std::size_t>(k)])];
    };
    for (auto _ : state) {
        for (int32_t k : used)
            slot[static_cast<std::size_t>(k)] = -1;
        used.clear();
        records.clear();
        for (const sQHWallSegment& w : world.walls) {
            const float nx = -(w.by - w.ay) * 0.05f;
            const float ny = (w.bx - w.ax) * 0.05f;
            const float mx = (w.ax + w.bx) * 0.5f;
            const float my = (w.ay + w.by) * 0.5f;
            for (int side = 0; side < 2; ++side) {
                const float px = side ? mx - nx : mx + nx;
                const float py = side ? my - ny : my + ny;
                const uint32_t id = CoveringAt(px, py);
                if (id == 0)
                    continue;
                sPlainRecord& r = record(key(w.rooms[side], px, py));
                r.wallValue += static_cast<float>(kProductTable[id].value) * kProductTable[id].factor;
                r.wallPenalty += kProductTable[id].penalty;
                r.wallSides += 1.0f;
            }
        }
        for (std::size_t room = 0; room < world.tiles.size(); ++room)
            for (const sQHFloorTile& t : world.tiles[room]) {
                sPlainRecord& r = record(key(static_cast<int16_t>(room), t.x, t.y));
                if (t.covering != 0) {
                    r.floorValue += static_cast<float>(kProductTable[t.covering].value) * kProductTable[t.covering].factor;
                    r.floorPenalty += kProductTable[t.covering].penalty;
                }
                r.floorTiles += 1.0f;
            }
        for (const sObject& o : things) {
            sPlainRecord& r = record(key(o.room, o.x, o.y));
            r.objectValue += o.worth;
            r.objectCount += 1.0f;
        }
        for (sPlainRecord& r : records) {
            const float floor = r.floorTiles > 0 ? std::min(1.0f, r.floorValue / r.floorTiles / 23.0f) * 25.0f : 0;
            const float wall = r.wallSides > 0 ? std::min(1.0f, r.wallValue / r.wallSides / 14.0f) * 25.0f : 0;
            r.score = floor + wall - r.floorPenalty - r.wallPenalty - r.objectPenalty;
        }
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_RoomScoresRebuildBaseline)->Unit(benchmark::kMicrosecond);

// A person outdoors between cells: 25 cells weighed.
void BM_RoomScoresScoreAtOutdoors(benchmark::State& state) {
    sLot lot;
    lot.scores->Rebuild();
    cThing person;
    person.kind = 2;
    person.room = 0;
    person.x = 8.7f;
    person.y = 31.2f;
    for (auto _ : state)
        benchmark::DoNotOptimize(lot.scores->ScoreAt(&person));
}
BENCHMARK(BM_RoomScoresScoreAtOutdoors);

void BM_RoomScoresScoreAtOutdoorsBaseline(benchmark::State& state) {
    std::vector<float> cells(256 * 256);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<float>(i % 17);
    const float fx = 8.7f / kCell - 0.5f;
    const float fy = 31.2f / kCell - 0.5f;
    const int32_t cx = static_cast<int32_t>(std::floor(fx));
    const int32_t cy = static_cast<int32_t>(std::floor(fy));
    float weights[25];
    int32_t keys[25];
    int32_t n = 0;
    for (int32_t iy = cy - 2; iy <= cy + 2; ++iy)
        for (int32_t ix = cx - 2; ix <= cx + 2; ++ix) {
            weights[n] = std::max(0.0f, 1.0f - std::fabs((fy - static_cast<float>(iy)) * 0.5f)) *
                         std::max(0.0f, 1.0f - std::fabs((fx - static_cast<float>(ix)) * 0.5f));
            keys[n++] = std::max(iy, 0) * 256 + std::max(ix, 0);
        }
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t i = 0; i < 25; ++i)
            sum += cells[static_cast<std::size_t>(keys[i])] * weights[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RoomScoresScoreAtOutdoorsBaseline);

}  // namespace
