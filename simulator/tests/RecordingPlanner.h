#pragma once
// A route planner that writes down every call with its arguments, in order,
// keeps the obstacles it was given so that its remove and has questions
// answer like a planner's, and answers FindPath from a script. In counting
// mode it only counts the obstacle adds (for the bench).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "simulator/sim/h/QHRoutePlanner.h"

namespace routetests {

class cRecordingPlanner final : public cIQHRoutePlanner {
public:
    struct sObstacle {
        uint32_t id;
        float x0, y0, x1, y1;
        int32_t level;
        float cost;
        int32_t cls;
        int32_t kind;
        QHRouteObstacleCallback callback;
        cIJBUnknown* object;
        uint8_t flag;
    };
    struct sFindPathCall {
        QHRouteWalker walker;
        cIQHRouteStyle* style;
        std::vector<sQHRouteStartRecord> starts;
        sQHRoutePoint goalPoint;
        std::vector<sQHRouteGoalRecord> goals;
        uint32_t flags;
        bool wantsBlockers;
    };
    struct sAnswer {
        bool found = false;
        int32_t startIndex = 0;
        int32_t goalIndex = 0;
    };

    std::vector<std::string> calls;
    std::vector<sObstacle> obstacles;  // live ones, in the order added
    std::vector<sQHRouteGateRecord> gates;
    std::vector<sQHRouteGateBox> gateBoxes;
    std::vector<sQHRouteConnectorRecord> connectors;
    std::vector<sFindPathCall> findPaths;
    std::deque<sAnswer> answers;  // FindPath pops one per call; none: not found
    bool refuseAdds = false;
    bool counting = false;
    uint64_t addCount = 0;
    uint32_t refs = 1;
    uint32_t nextGate = 1;

    // The calls whose text starts with prefix.
    std::vector<std::string> Calls(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    std::vector<sObstacle> Obstacles(int32_t kind, uint32_t id) const {
        std::vector<sObstacle> out;
        for (const sObstacle& o : obstacles)
            if (o.kind == kind && o.id == id)
                out.push_back(o);
        return out;
    }
    std::vector<sObstacle> Obstacles(int32_t kind) const {
        std::vector<sObstacle> out;
        for (const sObstacle& o : obstacles)
            if (o.kind == kind)
                out.push_back(o);
        return out;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHRoutePlanner))
            return false;
        *out = static_cast<cIQHRoutePlanner*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }

    void Init(float originX, float originY, float width, float height, int32_t firstLevel, int32_t levelCount,
              float smallestCell, float scale) override {
        obstacles.clear();
        Log("Init %g %g %g %g %d %d %g %g", originX, originY, width, height, firstLevel, levelCount, smallestCell,
            scale);
    }
    void Clear() override {
        obstacles.clear();
        Log("Clear");
    }
    void ClearAgain() override { Clear(); }
    void SetLevels(int32_t firstLevel, int32_t levelCount) override { Log("SetLevels %d %d", firstLevel, levelCount); }
    void ResizeLevels(int32_t firstLevel, int32_t levelCount) override {
        Log("ResizeLevels %d %d", firstLevel, levelCount);
    }
    bool AddObstacle(uint32_t id, float x0, float y0, float x1, float y1, int32_t level, float cost, int32_t cls,
                     int32_t kind, QHRouteObstacleCallback callback, cIJBUnknown* object, uint8_t flag) override {
        if (counting) {
            ++addCount;
            return !refuseAdds;
        }
        Log("AddObstacle %u %g %g %g %g %d %g %d %d %d", id, x0, y0, x1, y1, level, cost, cls, kind, flag);
        if (refuseAdds)
            return false;
        obstacles.push_back({id, x0, y0, x1, y1, level, cost, cls, kind, callback, object, flag});
        return true;
    }
    bool RemoveObstacles(int32_t kind, uint32_t id) override {
        if (!counting)
            Log("RemoveObstacles %d %u", kind, id);
        bool any = false;
        for (size_t i = obstacles.size(); i-- > 0;)
            if (obstacles[i].kind == kind && obstacles[i].id == id) {
                obstacles.erase(obstacles.begin() + static_cast<std::ptrdiff_t>(i));
                any = true;
            }
        return any;
    }
    bool HasObstacles(int32_t kind, uint32_t id) override {
        for (const sObstacle& o : obstacles)
            if (o.kind == kind && o.id == id)
                return true;
        return false;
    }
    uint32_t AddGate(const sQHRouteGateRecord& gate) override {
        Log("AddGate %d %g %g %g %g %g %d", gate.ownerId, gate.ax, gate.ay, gate.bx, gate.by, gate.cost, gate.level);
        gates.push_back(gate);
        return nextGate++;
    }
    bool AddGatePassage(const sQHRouteGateBox& box) override {
        Log("AddGatePassage %u %g %g %g %g %d %g %d", box.gateId, box.x0, box.y0, box.x1, box.y1, box.level, box.cost,
            box.cls);
        gateBoxes.push_back(box);
        return true;
    }
    bool AddGateDoor(const sQHRouteGateBox& box) override {
        Log("AddGateDoor %u %g %g %g %g %d %g %d", box.gateId, box.x0, box.y0, box.x1, box.y1, box.level, box.cost,
            box.cls);
        gateBoxes.push_back(box);
        return true;
    }
    bool RemoveGates(int32_t ownerId) override {
        Log("RemoveGates %d", ownerId);
        return true;
    }
    bool AddConnector(const sQHRouteConnectorRecord& c) override {
        Log("AddConnector %d", c.ownerId);
        connectors.push_back(c);
        return true;
    }
    bool RemoveConnectors(int32_t ownerId) override {
        Log("RemoveConnectors %d", ownerId);
        return false;
    }
    void Precompute() override { Log("Precompute"); }
    bool FindPath(QHRouteWalker walker, cIQHRouteStyle* style, const std::vector<sQHRouteStartRecord>& starts,
                  const sQHRoutePoint& goalPoint, const std::vector<sQHRouteGoalRecord>& goals,
                  cIQHWaypointList** waypoints, int32_t* startIndex, int32_t* goalIndex, uint32_t flags,
                  cIQHIdPairList** blockers) override {
        Log("FindPath");
        findPaths.push_back({walker, style, starts, goalPoint, goals, flags, blockers != nullptr});
        if (waypoints)
            *waypoints = nullptr;
        if (answers.empty())
            return false;
        const sAnswer a = answers.front();
        answers.pop_front();
        if (!a.found)
            return false;
        if (startIndex)
            *startIndex = a.startIndex;
        if (goalIndex)
            *goalIndex = a.goalIndex;
        return true;
    }
    bool HasLevel(int32_t) override { return true; }
    cQHRouteLevelGrid* GetLevelGridAgain(int32_t) override { return nullptr; }
    std::vector<sQHConnectorEndRecord> GetConnectorEnds() override { return {}; }
    void SetGridOptions(uint8_t, uint8_t) override {}
    void Refresh() override {}
    bool IsSegmentBlocked(cQHRouteRequest*, const sQHRoutePoint&, const sQHRoutePoint&, float) override {
        return false;
    }
    cQHRouteLevelGrid* GetLevelGrid(int32_t) override { return nullptr; }

private:
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

}  // namespace routetests
