#pragma once
// The group of an object that spans several tiles. Every tile is an object
// of its own (a part); each part holds one part-list member, and the members
// of a group are linked from the lead part through their next links, every
// other member pointing at the lead. A lone part is its own lead. Walks
// along a group stop after 256 parts or when they meet a part again, so a
// damaged link (from a saved lot) can never loop.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIQHObjectInstance;
class cQHComponentList;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHMultiTilePartList = 0x5A6216F6;
// Answered by a multi-tile part with the part itself.
constexpr uint32_t kJBIID_cQHMultiTileObject = 0xFA623054;
// The save tag of every multi-tile part: "XMTO".
constexpr uint32_t kQHSaveTagMultiTile = 0x584D544F;
// The part number is one byte.
constexpr int32_t kQHMaxGroupParts = 256;

struct sQHTileOffset {
    int32_t first = 0;
    int32_t second = 0;
    int32_t level = 0;

    friend bool operator==(const sQHTileOffset&, const sQHTileOffset&) = default;
};

class cIQHMultiTilePartList : public cIJBUnknown {
public:
    // These three act on the part object.
    virtual bool Save(cXKOStream& stream) = 0;
    virtual bool Load(cXKIStream& stream) = 0;
    virtual uint32_t GetSaveTag() = 0;
    // The lead's member (this one when the part is the lead).
    virtual cIQHMultiTilePartList* GetLead() = 0;
    virtual cIQHMultiTilePartList* GetNext() = 0;
    virtual void GetOffset(int32_t* first, int32_t* second, int32_t* level) = 0;
    virtual void GetSecondOffset(int32_t* first, int32_t* second, int32_t* level) = 0;
    virtual int32_t GetSecondOffsetThird() = 0;
    virtual cIQHObjectInstance* GetPart() = 0;
    virtual cIJBUnknown* GetPartObject() = 0;
    // Calls operation on every part's component list.
    virtual void ForEachPartTick(void (*operation)(cQHComponentList* list, JBWord a, JBWord b), JBWord a,
                                 JBWord b) = 0;
    // Each part's place relative to the lead, turned by the lead's facing.
    virtual void RecomputeOffsets() = 0;
    virtual bool HasEntryPoint8() = 0;
    // Joins the same-definition parts on the four neighbouring tiles.
    virtual void LinkNeighbours() = 0;
    // Leaves the group; a leaving lead hands the group to its next part.
    virtual void Unlink() = 0;
    // Joins the group of lead (null or this member: leaves any group); with
    // append the part is also linked at the end of that group's list.
    virtual void SetLead(cIQHMultiTilePartList* lead, bool append) = 0;
    virtual void SetOffset(int32_t first, int32_t second, int32_t level) = 0;
    virtual void SetSecondOffset(int32_t first, int32_t second, int32_t level) = 0;

protected:
    ~cIQHMultiTilePartList() = default;
};

// What the group needs of the lot: the ids of the objects on a tile (x, y in
// tiles, 1-based level). Null: no world, so no neighbours.
using QHTileObjectsQuery = void (*)(int32_t x, int32_t y, int32_t level, std::vector<int16_t>& ids);
void QHSetTileObjectsQuery(QHTileObjectsQuery query);

// The member a part object holds. Its reference count is the part's.
class cQHMultiTilePartList final : public cIQHMultiTilePartList {
public:
    explicit cQHMultiTilePartList(cIQHObjectInstance* part) : mPart(part) {}
    cQHMultiTilePartList(const cQHMultiTilePartList&) = delete;
    cQHMultiTilePartList& operator=(const cQHMultiTilePartList&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool Save(cXKOStream& stream) override;
    bool Load(cXKIStream& stream) override;
    uint32_t GetSaveTag() override { return kQHSaveTagMultiTile; }
    cIQHMultiTilePartList* GetLead() override { return mLead ? mLead : this; }
    cIQHMultiTilePartList* GetNext() override { return mNext; }
    void GetOffset(int32_t* first, int32_t* second, int32_t* level) override;
    void GetSecondOffset(int32_t* first, int32_t* second, int32_t* level) override;
    int32_t GetSecondOffsetThird() override { return mSecondOffset.level; }
    cIQHObjectInstance* GetPart() override { return mPart; }
    cIJBUnknown* GetPartObject() override;
    void ForEachPartTick(void (*operation)(cQHComponentList* list, JBWord a, JBWord b), JBWord a,
                         JBWord b) override;
    void RecomputeOffsets() override;
    bool HasEntryPoint8() override;
    void LinkNeighbours() override;
    void Unlink() override;
    void SetLead(cIQHMultiTilePartList* lead, bool append) override;
    void SetOffset(int32_t first, int32_t second, int32_t level) override { mOffset = {first, second, level}; }
    void SetSecondOffset(int32_t first, int32_t second, int32_t level) override {
        mSecondOffset = {first, second, level};
    }

    // The members of the group from the lead, at most kQHMaxGroupParts.
    std::vector<cQHMultiTilePartList*> Members();
    bool IsLead() { return GetLead() == this; }
    // True when other is a part of the same group.
    bool SameGroup(cIQHObjectInstance* other);
    // Sets, for every part of the group in the world, the bit of each of
    // its eight directions (relative to its facing) whose neighbouring tile
    // holds a part of the group, and hands it to the part's entry point 8.
    void UpdateNeighbourMasks();
    // The record tail after the part's object record: second offset, offset,
    // the lead's object id (0 for a lead). Loading relinks to the saved lead
    // only when that object is a multi-tile part of the same group number.
    bool SaveTail(cXKOStream& stream);
    bool LoadTail(cXKIStream& stream, int32_t version);
    // Unlink; a part that is going away leaves its own masks alone.
    void Leave(bool updateOwnMasks);
    // The raw links, for the part object's own operations: the lead link
    // (null or this: the part leads; data word 19 follows it) and the next.
    void SetLeadLink(cQHMultiTilePartList* lead);
    void SetNextLink(cQHMultiTilePartList* next) { mNext = next == this ? nullptr : next; }
    // The member of object's part list; null when it has none.
    static cQHMultiTilePartList* Of(cIQHObjectInstance* object);

private:
    void Join(cQHMultiTilePartList* other);

    cIQHObjectInstance* mPart;
    cQHMultiTilePartList* mLead = nullptr;
    cQHMultiTilePartList* mNext = nullptr;
    sQHTileOffset mOffset;
    sQHTileOffset mSecondOffset;
};
