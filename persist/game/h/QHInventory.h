#pragma once
// The token inventory as its users see it (the lot catalog, the behaviour
// dumps); the inventory class implements it.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHInventoryToken;
class cXKIStream;

constexpr uint32_t kQHCLSID_cQHInventory = 0x0ABA73AF;
constexpr uint32_t kJBIID_cIQHInventory = 0x0ABA72B8;

// A token inventory: a singular list of tokens that may carry instance data
// and a counted list of (GUID, category) tokens with a count. Lot catalog
// packages store a lot's objects as one (kQHCLSID_cQHInventory). Positions
// are pointers into a list: the list's end for an index outside it. Tokens
// are handed out without a reference.
class cIQHInventory : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual bool Read(cXKIStream& stream) = 0;  // slot 4
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual void Spare16() {}
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual void Spare19() {}
    virtual void Spare20() {}
    virtual cIQHInventoryToken* const* GetSingularAt(int32_t index) = 0;  // slot 21
    virtual void Spare22() {}
    virtual void Spare23() {}
    virtual void Spare24() {}
    virtual void Spare25() {}
    virtual cIQHInventoryToken* const* SingularBegin() = 0;  // slot 26
    virtual cIQHInventoryToken* const* SingularEnd() = 0;    // slot 27
    virtual void Spare28() {}
    virtual int32_t GetSingularCount() = 0;  // slot 29
    virtual void Spare30() {}
    virtual void Spare31() {}
    virtual void Spare32() {}
    virtual void Spare33() {}
    virtual void Spare34() {}
    virtual void Spare35() {}
    virtual void Spare36() {}
    virtual cIQHInventoryToken* const* GetCountedAt(int32_t index) = 0;  // slot 37
    virtual void Spare38() {}
    virtual void Spare39() {}
    virtual cIQHInventoryToken* const* CountedBegin() = 0;  // slot 40
    virtual cIQHInventoryToken* const* CountedEnd() = 0;    // slot 41
    virtual int32_t GetCountedCount() = 0;                   // slot 42

protected:
    ~cIQHInventory() = default;
};
