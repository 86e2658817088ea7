#pragma once
// The person as the rest of the game sees it: the 199 person data values
// that behaviour trees read and write, the motives and the motive set. A
// person answers it beside its object interface. The operations keep their
// slot order; the people's own code completes the interface.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHInteraction;
class cIQHMotiveVector;
class cIQHObjectInstance;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHPersonData = 0x5A69D3D5;
constexpr uint32_t kQHCLSID_cQHPerson = 0x50455253;  // PERS
// The person data values, indices 0 to 198.
constexpr int32_t kQHPersonDataCount = 199;
// Motive 13 reads this person data value instead when it is not 0.
constexpr int32_t kQHPersonDataMotive13Override = 121;

class cIQHPersonData : public cIJBUnknown {
public:
    virtual bool Save(cXKOStream& stream) = 0;
    virtual bool Load(cXKIStream& stream) = 0;
    virtual uint32_t GetClassId() = 0;
    virtual cIQHObjectInstance* GetPerson() = 0;
    virtual cIQHObjectInstance* GetPerson2() = 0;
    virtual cIQHObjectInstance* GetPerson3() = 0;
    virtual cIJBUnknown* GetTreeStackInterface() = 0;
    virtual int16_t GetPersonData(int32_t index) = 0;
    // Stores the low 16 bits.
    virtual void SetPersonData(int32_t index, int32_t value) = 0;
    // The 199 values.
    virtual int16_t* GetPersonDataArray() = 0;
    virtual float GetMotive(int32_t motive) = 0;
    virtual float GetMotiveSetValue(int32_t index) = 0;
    virtual float GetMotiveArrayA(int32_t index) = 0;
    virtual float GetMotiveArrayB(int32_t index) = 0;
    virtual cIQHMotiveVector* GetMotiveSet() = 0;
    // The interaction running now, null when none (no reference added). Not
    // yet at its place in the slot order: the people code moves it there.
    virtual cIQHInteraction* GetCurrentInteraction() { return nullptr; }
    // Whether routes may leave the person's facing out of their turns; a
    // person that answers false has its facing shape its routes.
    virtual bool IgnoresFacing() { return false; }

protected:
    ~cIQHPersonData() = default;
};
