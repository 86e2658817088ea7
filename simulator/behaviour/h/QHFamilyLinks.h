#pragma once
// What the behaviour primitives read of the neighbourhood beyond its
// people: a person's links in the family tree (three single links and two
// lists of neighbour ids) and the order of the lot table. The family tree
// and the neighbourhood implement these; tests install fakes through the
// component table (QHVMServices.h).

#include <cstdint>
#include <vector>

class cIQHPersonData;

class cIQHFamilyLinkRecord {
public:
    // Link k (0, 1 or 2) into *id; false when the link is absent.
    virtual bool GetLink(int32_t k, int16_t* id) = 0;
    // The two lists of neighbour ids; false when the list cannot be read.
    virtual bool GetListA(std::vector<int16_t>& out) = 0;
    virtual bool GetListB(std::vector<int16_t>& out) = 0;

protected:
    ~cIQHFamilyLinkRecord() = default;
};

class cIQHFamilyTreeService {
public:
    // The neighbour's record, null when it has none. Not held.
    virtual cIQHFamilyLinkRecord* GetLinkRecord(int16_t neighbourId) = 0;
    // Links the two neighbours by kind (2 partners, 4 the first a child of
    // the second); false when refused. Unlink removes their link.
    virtual bool Link(int16_t, int16_t, int32_t) { return false; }
    virtual bool Unlink(int16_t, int16_t) { return false; }

protected:
    ~cIQHFamilyTreeService() = default;
};

class cIQHLotTable {
public:
    // The lot id that follows id (0 gives the first; 0 when none follows).
    virtual int16_t NextLotId(int16_t id) = 0;
    // The lot's integer rectangle {left, top, right, bottom}; false when
    // there is no such lot.
    virtual bool GetLotBounds(int16_t, int32_t[4]) { return false; }
    // The state value the lot's record reports; false when there is no such
    // lot.
    virtual bool GetLotState(int16_t, int32_t&) { return false; }
    // A person was removed from the lot; what follows is the lot table's.
    virtual void OnPersonRemoved(cIQHPersonData*) {}

protected:
    ~cIQHLotTable() = default;
};
