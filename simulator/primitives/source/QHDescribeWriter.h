#pragma once
// The operand writer the describe routines share: literal texts, operand
// bytes and words, data references written by the describer's formatter,
// list entries with their quoted fallbacks, and flag texts by bit.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectFolder.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHTreeFinder.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/primitives/h/QHPrimitiveDescriber.h"
#include "simulator/primitives/h/QHPrimitives.h"

namespace qhdescribe {

constexpr uint32_t kTextGroup = 0x7FE59FD0;

class cWriter {
public:
    cWriter(cIQHObjectType* context, cIQHTreeFinder* namer, const uint8_t* bytes, cIJBString& out, int16_t treeId)
        : mContext(context), mNamer(namer), mBytes(bytes), mOut(out), mTreeId(treeId) {}

    cWriter& operator<<(const char* text) {
        mOut.AppendChars(text, static_cast<uint32_t>(std::strlen(text)));
        return *this;
    }
    cWriter& Put(const cIJBString& text) {
        mOut.AppendString(text);
        return *this;
    }
    template <class... A>
    cWriter& Format(const char* format, A... args) {
        cXKString text;
        text.Format(format, args...);
        return Put(text);
    }
    uint8_t Byte(int32_t n) const { return mBytes[n]; }
    bool Bit(int32_t n, int32_t bit) const { return (mBytes[n] >> bit) & 1; }
    int16_t Word(int32_t n) const { return QHOperandWord(mBytes, n); }
    int16_t At(int32_t n) const { return static_cast<int16_t>(mBytes[n] | (mBytes[n + 1] << 8)); }
    uint32_t Guid(int32_t n) const {
        return static_cast<uint32_t>(mBytes[n]) | (static_cast<uint32_t>(mBytes[n + 1]) << 8) |
               (static_cast<uint32_t>(mBytes[n + 2]) << 16) | (static_cast<uint32_t>(mBytes[n + 3]) << 24);
    }
    // A reference of an owner byte and a 16-bit index.
    cWriter& Ref(int32_t owner, int16_t index) {
        QHFormatDataReference(mContext, owner, index, mOut, mTreeId, false);
        return *this;
    }
    cWriter& RefAt(int32_t ownerByte) { return Ref(mBytes[ownerByte], At(ownerByte + 1)); }
    // Entry value + 1 of a list, or the fallback number in double quotes.
    cWriter& Entry(uint32_t list, int32_t value, int32_t fallback) {
        cXKString text;
        if (value >= 0 && Text(list, static_cast<uint32_t>(value + 1), kTextGroup, text))
            return Put(text);
        return Format("\"%d\"", fallback);
    }
    static bool Text(uint32_t list, uint32_t entry, uint32_t group, cXKString& out) {
        if (entry > 0xFFFF)
            return false;
        out = cXKLocalizedString(list, entry, group);
        return out.Length() != 0;
    }
    // The animation of a list in the object's group, then in its semi-global
    // group marked "S: ", else "???".
    cWriter& Animation(uint32_t list, int32_t id) {
        cXKString name;
        if (id >= 0 && mContext) {
            const auto entry = static_cast<uint32_t>(id + 1);
            if (Text(list, entry, mContext->GetGroup(), name))
                return Put(name);
            if (mContext->GetSecondOwner() && Text(list, entry, mContext->GetSecondGroup(), name))
                return *this << "S: " << name.CStr();
        }
        return *this << "???";
    }
    cWriter& TreeName(int16_t tree) {
        if (tree == 0)
            return *this << "No Event Tree";
        cXKString name;
        if (mNamer)
            mNamer->GetTreeName(tree, name);
        return Put(name);
    }
    cWriter& EventTree(uint8_t scope, int16_t tree, bool leadingComma = true) {
        const char* text = scope == 0 ? ", Private Event Tree: " : scope == 1 ? ", SemiGlobal Event Tree: "
                                                                               : ", Global Event Tree: ";
        *this << (leadingComma ? text : text + 2);
        return TreeName(tree);
    }
    cWriter& Flags(std::initializer_list<std::pair<int32_t, const char*>> bits, int32_t byte) {
        for (const auto& [bit, text] : bits)
            if (Bit(byte, bit))
                *this << text;
        return *this;
    }
    cWriter& AnimId() {
        *this << (Bit(2, 2) ? "anim id in s.v. " : "anim id ");
        return Format("%d", Word(0));
    }
    cIQHObjectType* Context() const { return mContext; }
    cIJBString& Out() { return mOut; }

private:
    cIQHObjectType* mContext;
    cIQHTreeFinder* mNamer;
    const uint8_t* mBytes;
    cIJBString& mOut;
    int16_t mTreeId;
};

// The registry definition name of a GUID; false when there is none.
inline bool DefinitionName(uint32_t guid, cXKString& out) {
    cIQHObjectType* type = QHFindDefinitionByGuid(guid);
    return type && type->GetName(out) && out.Length() != 0;
}

}  // namespace qhdescribe
