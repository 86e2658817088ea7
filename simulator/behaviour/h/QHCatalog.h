#pragma once
// The application's catalog of buyable items as the simulator reads it:
// each item's object definition, in index order. Reached through the
// component table (QHGetCatalog); the application implements it.

#include <cstdint>

class cIQHObjectDefinition;

class cIQHCatalog {
public:
    virtual int32_t GetItemCount() = 0;
    // Null for an item without a definition; no reference added.
    virtual cIQHObjectDefinition* GetItemDefinition(int32_t index) = 0;

protected:
    ~cIQHCatalog() = default;
};
