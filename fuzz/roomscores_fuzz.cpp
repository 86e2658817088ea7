// Room scores from any tunables, wall and floor positions, covering products,
// objects and person positions (any float bit patterns): Rebuild, then the
// score and the key of each position. Every score is a number from -100 to
// 100 and every key is -1, an outdoor cell or a room.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "fuzz/FuzzSupport.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHRoomScores.h"
#include "simulator/tests/FakeObjectManager.h"
#include "simulator/tests/FakeRoomScoreWorld.h"
#include "simulator/tests/NullObjectInstance.h"

namespace {

using k2gfuzz::Check;

class cReader {
public:
    cReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
    bool Empty() const { return mAt >= mSize; }
    uint8_t Byte() { return mAt < mSize ? mData[mAt++] : 0; }
    template <class T>
    T Value() {
        T v{};
        uint8_t bytes[sizeof(T)] = {};
        for (uint8_t& b : bytes)
            b = Byte();
        std::memcpy(&v, bytes, sizeof(T));
        return v;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mAt = 0;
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
    int16_t GetObjectData(int32_t index) override { return index == 7 ? worth : (index == 86 ? penalty : 0); }
    int32_t GetDefinitionField18() override { return value; }
    int32_t kind = 0;
    int16_t room = 0;
    float x = 0.0f;
    float y = 0.0f;
    int16_t worth = 0;
    int16_t penalty = 0;
    int32_t value = 0;
};

simfake::cFakeRoomScoreWorld* gWorld = nullptr;
simfake::cFakeItemRegistry* gItems = nullptr;
simfake::cFakeObjectManager* gObjects = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    simfake::cFakeRoomScoreWorld world;
    simfake::cFakeItemRegistry items;
    simfake::cFakeObjectManager objects;
    gWorld = &world;
    gItems = &items;
    gObjects = &objects;
    sQHVMComponents c;
    c.roomScoreWorld = [] { return static_cast<cIQHRoomScoreWorld*>(gWorld); };
    c.itemRegistry = [] { return static_cast<cIQHItemRegistry*>(gItems); };
    c.objectManager = [] { return static_cast<cIQHObjectManager*>(gObjects); };
    QHSetVMComponents(c);

    cReader in(data, size);
    cJBRefPtr<cIQHRoomScores> scores = JBQueryRef<cIQHRoomScores>(QHCreateRoomScoreManager(), kJBIID_cIQHRoomScores);
    Check(scores.Get() != nullptr);
    scores->Init();
    for (int32_t i = 0; i < kQHRoomScoreTunableCount; ++i)
        scores->SetTunable(i, in.Value<float>());
    world.originX = in.Value<float>();
    world.originY = in.Value<float>();
    world.light = in.Value<float>();
    for (uint32_t id = 1; id <= 3; ++id)
        items.products[id] = {in.Value<int32_t>(), in.Value<float>(), in.Value<float>()};
    for (int n = in.Byte() % 8; n > 0; --n) {
        const float ax = in.Value<float>(), ay = in.Value<float>(), bx = in.Value<float>(), by = in.Value<float>();
        const uint8_t rooms = in.Byte();
        const uint8_t coverings = in.Byte();
        simfake::cFakeRoomScoreWorld::sWall& wall =
            world.Wall(ax, ay, bx, by, static_cast<int16_t>(rooms & 3), static_cast<int16_t>((rooms >> 2) & 3),
                       coverings & 3, (coverings >> 2) & 3);
        wall.hasKind = (coverings & 0x10) != 0;
        wall.kind = (coverings & 0x20) ? 7 : kQHWallKindPlain;
        wall.coverings[1][0] = (coverings >> 6) & 3;
    }
    for (int n = in.Byte() % 16; n > 0; --n) {
        const uint8_t b = in.Byte();
        world.Floor(static_cast<int16_t>(b & 3), in.Value<float>(), in.Value<float>(), (b >> 2) & 3);
    }
    cThing things[3];
    for (int16_t i = 0; i < 3; ++i) {
        cThing& t = things[i];
        t.kind = in.Byte() & 7;
        t.room = static_cast<int16_t>(static_cast<int8_t>(in.Byte()));
        t.x = in.Value<float>();
        t.y = in.Value<float>();
        t.worth = in.Value<int16_t>();
        t.penalty = in.Value<int16_t>();
        t.value = in.Value<int32_t>();
        objects.Put(static_cast<int16_t>(i + 1), &t);
    }
    scores->Rebuild();
    while (!in.Empty()) {
        cThing person;
        person.kind = 2;
        person.room = static_cast<int16_t>(static_cast<int8_t>(in.Byte()));
        person.x = in.Value<float>();
        person.y = in.Value<float>();
        const float s = scores->ScoreAt(&person);
        Check(std::isfinite(s) && s >= -100.0f && s <= 100.0f);
        const int32_t key = scores->KeyForPosition(person.room, person.x, person.y);
        Check(key == -1 || (key >= 0 && key <= 0xFFFF) || key > kQHIndoorRoomKeyBase);
        if (in.Byte() & 1) {
            scores->SetTunable(in.Byte() % kQHRoomScoreTunableCount, in.Value<float>());
            scores->ApplyTunables();
        }
    }
    scores->Shutdown();
    scores.Reset();
    QHSetVMComponents(sQHVMComponents{});
    return 0;
}
