// The room graph: nodes per room, open edges between neighbouring rooms and
// portal edges whose crossing may be checked by the portal's far end.
#include "simulator/objects/h/QHRoomGraph.h"

#include <atomic>
#include <map>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr int32_t kPortalEntry = 15;
constexpr int32_t kNoPortalEntry = 26;
constexpr int16_t kNoRoom = -1;
constexpr int16_t kOutside = static_cast<int16_t>(0xFFFF);
constexpr int32_t kDataPortalFlags = 22;
constexpr int16_t kPortalChecked = 4;

std::atomic<cIQHRoomService*> gRoomService{nullptr};
// A portal hands in the connections its portal links make.
void PortalRoomConnections(cIQHObjectInstance* portal, cIQHRoomGraph* graph) {
    portal->ConnectOwnLinkedRooms(reinterpret_cast<JBWord>(graph));
}

std::atomic<QHPortalConnectionsHook> gPortalConnections{&PortalRoomConnections};

class cQHRoomGraph final : public cJBUnknownImplOf<cIQHRoomGraph> {
public:
    explicit cQHRoomGraph(cIQHObjectManager* module) : mModule(module) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHRoomGraph*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHRoomGraph});
    }

    void Clear() override {
        mNodes.clear();
        mRooms.clear();
    }

    void Build() override {
        Clear();
        cIQHRoomService* rooms = gRoomService.load(std::memory_order_relaxed);
        if (!rooms)
            return;
        std::vector<int16_t> ids;
        rooms->GetRoomIds(ids);
        std::map<int16_t, bool> ordered;
        for (int16_t id : ids)
            ordered[id] = true;
        for (const auto& [id, unused] : ordered) {
            mRooms[id] = mNodes.size();
            mNodes.push_back(sNode{{}, id, 0, 0});
        }
        std::vector<int16_t> neighbours;
        for (const auto& [id, node] : mRooms) {
            if (id == kOutside)
                continue;
            neighbours.clear();
            rooms->GetNeighbourRooms(id, neighbours);
            for (int16_t other : neighbours) {
                auto target = mRooms.find(other);
                if (other == kNoRoom || target == mRooms.end())
                    continue;
                sQHRoomConnection open;
                open.fromRoom = id;
                open.toRoom = other;
                mNodes[node].edges.push_back({node, target->second, open});
            }
        }
        QHPortalConnectionsHook hook = gPortalConnections.load(std::memory_order_relaxed);
        const sQHObjectIndexRecord* portals = mModule ? mModule->GetEntryPointIndex(kPortalEntry) : nullptr;
        if (!hook || !portals)
            return;
        // Copied: a portal's code may touch the index while it reports.
        std::vector<int16_t> portalIds;
        for (const auto& entry : portals->entries)
            portalIds.push_back(entry.first);
        for (int16_t id : portalIds) {
            cIQHObjectInstance* portal = mModule->GetObjectById(id);
            if (portal && portal->GetFunctionTableValue8(kNoPortalEntry) == 0 &&
                portal->GetFunctionTableValue9(kNoPortalEntry) == 0)
                hook(portal, this);
        }
    }

    void AddConnection(const sQHRoomConnection& connection) override {
        auto from = mRooms.find(connection.fromRoom);
        auto to = mRooms.find(connection.toRoom);
        if (from == mRooms.end() || to == mRooms.end())
            return;
        mNodes[from->second].edges.push_back({from->second, to->second, connection});
    }

    bool FindReachableRooms(cIQHRoomSearchCaller* caller, int16_t start, std::vector<int16_t>& rooms) override {
        rooms.clear();
        auto first = mRooms.find(start);
        if (start == kNoRoom || first == mRooms.end())
            return false;
        if (++mGeneration == 0) {
            // A wrapped counter could meet an old mark: start them all anew.
            for (sNode& node : mNodes)
                node.visited = node.queued = 0;
            mGeneration = 1;
        }
        std::vector<std::size_t> queue{first->second};
        mNodes[first->second].queued = mGeneration;
        for (std::size_t next = 0; next < queue.size(); ++next) {
            sNode& node = mNodes[queue[next]];
            if (node.visited == mGeneration)
                continue;
            node.visited = mGeneration;
            rooms.push_back(node.room);
            for (auto edge = node.edges.rbegin(); edge != node.edges.rend(); ++edge) {
                sNode& target = mNodes[edge->target];
                if (target.queued == mGeneration || !Passable(caller, edge->connection))
                    continue;
                target.queued = mGeneration;
                queue.push_back(edge->target);
            }
        }
        return true;
    }

private:
    struct sEdge {
        std::size_t source;
        std::size_t target;
        sQHRoomConnection connection;
    };
    struct sNode {
        std::vector<sEdge> edges;
        int16_t room;
        uint32_t visited;
        uint32_t queued;
    };

    bool Passable(cIQHRoomSearchCaller* caller, const sQHRoomConnection& c) {
        if (c.owner == 0)
            return true;  // an open connection
        cIQHObjectInstance* owner = mModule ? mModule->GetObjectById(c.owner) : nullptr;
        if (!owner)
            return false;
        if ((owner->GetObjectData(kDataPortalFlags) & kPortalChecked) == 0)
            return true;
        cIQHObjectInstance* far = mModule->GetObjectById(c.toObject);
        if (!far)
            return false;
        const int16_t tree = far->GetFunctionTableValue9(kPortalEntry);
        cQHTreeStack* stack = far->GetTreeStack();
        cIQHTreeFinder* source = far->GetTreeSource();
        bool result = false;
        if (tree != 0 && stack) {
            const int16_t id = far->GetObjectId();
            const int16_t parameters[9] = {c.fromRoom, c.toRoom, c.fromObject, c.toObject, c.fromLevel,
                                           c.toLevel,  c.fromSlot, c.toSlot, 1};
            cJBRefPtr<cIQHObjectInstance> hold(far);
            result = stack->RunTreeImmediately(source, id, tree, id, 1, parameters, 9, 0, 0);
        }
        return caller ? caller->AcceptsCrossing(result) : result;
    }

    cIQHObjectManager* mModule;  // the owner: not held
    std::vector<sNode> mNodes;
    std::map<int16_t, std::size_t> mRooms;
    uint32_t mGeneration = 0;
};

}  // namespace

void QHSetRoomService(cIQHRoomService* service) {
    gRoomService.store(service, std::memory_order_relaxed);
}

cIQHRoomService* QHGetRoomService() {
    return gRoomService.load(std::memory_order_relaxed);
}

void QHSetPortalConnectionsHook(QHPortalConnectionsHook hook) {
    gPortalConnections.store(hook, std::memory_order_relaxed);
}

cIQHRoomGraph* QHCreateRoomGraph(cIQHObjectManager* module) {
    return new cQHRoomGraph(module);
}
