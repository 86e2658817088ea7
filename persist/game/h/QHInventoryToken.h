#pragma once
// An inventory token: a small record that stands for an object or a counted
// good by the GUID of its object definition, with flags, a word, a list of
// 16-bit properties and the id of the object state stored with it. Every
// object instance owns one, its temporary token, which it saves inside its
// own record; inventories hand tokens out. The token is streamable: its
// record's layout follows the save version of the stream's context.

#include <cstdint>

#include "framework/io/h/XKStream.h"

constexpr uint32_t kQHCLSID_cQHInventoryToken = 0x4ABA86F3;
constexpr uint32_t kJBIID_cIQHInventoryToken = 0x4ABA86DD;

// Set on a token removed from the searches of its inventory.
constexpr uint16_t kQHTokenRemovedFlag = 4;

class cIQHInventoryToken : public cIJBStreamable {
public:
    virtual uint32_t GetGuid() = 0;
    virtual void SetGuid(uint32_t guid) = 0;
    virtual uint16_t GetFlags() = 0;
    virtual void SetFlags(uint16_t flags) = 0;
    virtual bool HasFlags(uint16_t mask) = 0;
    virtual void AddFlags(uint16_t mask) = 0;
    virtual void RemoveFlags(uint16_t mask) = 0;
    virtual int16_t GetTokenWord() = 0;
    virtual void SetTokenWord(int16_t word) = 0;
    virtual void ClearProperties() = 0;
    virtual int32_t GetPropertyCount() = 0;
    // False when there is none.
    virtual bool PopProperty(int16_t& out) = 0;
    virtual void PushProperty(int16_t value) = 0;
    // 0 for an index outside the properties.
    virtual int16_t GetProperty(int32_t index) = 0;
    // Grows the properties with zeros up to the index; false for a negative
    // index.
    virtual bool SetProperty(int32_t index, int16_t value) = 0;
    virtual bool RemoveProperty(int32_t index) = 0;
    // The end for an index outside the properties.
    virtual int16_t* GetPropertyAddress(int32_t index) = 0;
    virtual int16_t* PropertiesBegin() = 0;
    virtual int16_t* PropertiesEnd() = 0;
    virtual int32_t GetInstanceId() = 0;
    virtual void SetInstanceId(int32_t id) = 0;
    virtual void CopyFrom(cIQHInventoryToken* token) = 0;

protected:
    virtual ~cIQHInventoryToken() = default;
};
