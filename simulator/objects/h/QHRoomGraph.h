#pragma once
// The room graph of the loaded lot: one node per room, joined by the open
// connections between neighbouring rooms and by the connections portal
// objects (doors, stairs) hand in. The object module owns it and rebuilds it
// when the rooms change; searches walk it breadth first.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;

// Our own id: the graph is reached through the object module only.
constexpr uint32_t kJBIID_cIQHRoomGraph = 0x4F626A52;

// A connection between two rooms. A portal fills every field; an open
// connection carries owner 0 and levels 1.
struct sQHRoomConnection {
    int16_t fromRoom = -1;
    int16_t toRoom = -1;
    int16_t owner = 0;  // the portal object doing the work (a group's lead)
    int16_t part = 0;
    int16_t fromObject = 0;
    int16_t toObject = 0;
    int16_t fromLevel = 1;
    int16_t toLevel = 1;
    int16_t fromSlot = 0;
    int16_t toSlot = 0;
    int16_t fromObject2 = 0;
    int16_t toObject2 = 0;
};

// Who searches: decides whether a portal's crossing check lets it through.
class cIQHRoomSearchCaller {
public:
    virtual bool AcceptsCrossing(bool checkResult) = 0;

protected:
    ~cIQHRoomSearchCaller() = default;
};

class cIQHRoomGraph : public cIJBUnknown {
public:
    // The rooms reachable from start (start first); false when start is -1
    // or no room of the graph. Without a caller a crossing check passes
    // when it answers true.
    virtual bool FindReachableRooms(cIQHRoomSearchCaller* caller, int16_t start, std::vector<int16_t>& rooms) = 0;
    virtual void Clear() = 0;
    virtual void Build() = 0;
    // A portal's connection; ignored when either room has no node.
    virtual void AddConnection(const sQHRoomConnection& connection) = 0;

protected:
    ~cIQHRoomGraph() = default;
};

// The lot world's room service: the ids of the lot's rooms and the rooms
// that neighbour one of them. Null: a lot without rooms.
class cIQHRoomService {
public:
    virtual void GetRoomIds(std::vector<int16_t>& out) = 0;
    virtual void GetNeighbourRooms(int16_t room, std::vector<int16_t>& out) = 0;

protected:
    ~cIQHRoomService() = default;
};
void QHSetRoomService(cIQHRoomService* service);
cIQHRoomService* QHGetRoomService();

// The portal code's part: a portal object hands the graph its connections
// (by default through the object's own room connections; null: none).
using QHPortalConnectionsHook = void (*)(cIQHObjectInstance* portal, cIQHRoomGraph* graph);
void QHSetPortalConnectionsHook(QHPortalConnectionsHook hook);

// A new graph (count 0) that finds its portals through module.
class cIQHObjectManager;
cIQHRoomGraph* QHCreateRoomGraph(cIQHObjectManager* module);
