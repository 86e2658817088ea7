#pragma once
// The registry of the items each neighbour keeps under fixed keys: the
// application service owns it; the object module's helpers list a
// neighbour's items through it. Objects are handed out without a
// reference; tests install a fake through the component table.

#include <cstdint>

// An item of a neighbour's record.
class cIQHNeighborItem {
public:
    virtual bool IsValid() = 0;
    virtual bool IsActive() = 0;

protected:
    ~cIQHNeighborItem() = default;
};

// The kind property of a record: 0 is its default kind.
constexpr uint32_t kQHNeighborItemKindProperty = 0xF087AC5C;

class cIQHNeighborItemRecord {
public:
    // The item stored under the key; GetEnd() when there is none.
    virtual cIQHNeighborItem* GetItem(uint32_t key) = 0;
    virtual cIQHNeighborItem* GetEnd() = 0;
    virtual int32_t GetProperty(uint32_t id) = 0;

protected:
    ~cIQHNeighborItemRecord() = default;
};

class cIQHNeighborItemRegistry {
public:
    // The record of a neighbour id; null when there is none.
    virtual cIQHNeighborItemRecord* GetRecord(int16_t neighbourId) = 0;

protected:
    ~cIQHNeighborItemRegistry() = default;
};
