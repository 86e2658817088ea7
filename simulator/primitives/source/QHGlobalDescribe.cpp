// Describe texts of the global call, material change and object effect
// nodes.
#include "simulator/primitives/source/QHGlobalDescribe.h"

#include "simulator/primitives/source/QHDescribeWriter.h"

namespace {

using qhdescribe::cWriter;

constexpr uint32_t kGlobalCallNames = 220;
constexpr uint32_t kMaterialNames = 136;
constexpr uint32_t kMeshGroupNames = 135;
constexpr uint32_t kEffectNames = 143;
constexpr uint32_t kSheetNames = 149;
constexpr uint32_t kGlobalGroup = 0x7FD46CD0;

// Entry index + 1 of a list in the global, semi-global or own group of the
// context; "???" when there is none.
void PutName(cWriter& w, uint32_t list, int32_t index, bool global, bool semiGlobal) {
    cXKString name;
    cIQHObjectType* context = w.Context();
    bool found = false;
    if (index >= 0) {
        const auto entry = static_cast<uint32_t>(index) + 1;
        if (global)
            found = cWriter::Text(list, entry, kGlobalGroup, name);
        else if (semiGlobal)
            found = context && context->GetSecondOwner() && cWriter::Text(list, entry, context->GetSecondGroup(), name);
        else
            found = context && cWriter::Text(list, entry, context->GetGroup(), name);
    }
    if (found)
        w.Put(name);
    else
        w << "???";
}

void DescribeChangeMaterial(cWriter& w) {
    const uint8_t flagsA = w.Byte(2);
    const uint8_t flagsB = w.Byte(13);
    const auto materialIndex = static_cast<uint16_t>(w.At(0));
    const int16_t meshIndex = w.At(3);
    const bool video = flagsB & 0x01;
    auto materialIndexText = [&] {
        if (flagsA & 0x10)
            w << (video ? ", using Moving Texture Name index from temp 0" : ", using material index from temp 0");
        else
            w.Format(video ? ", using Moving Texture Name index %d" : ", using material index %d", materialIndex);
    };
    w << "(change Material";
    if (flagsB & 0x02) {
        w << " using snap shot generated material";
    } else if (flagsA & 0x08) {
        w << ", found in obj in ";
        w.RefAt(8);
        materialIndexText();
    } else {
        w << ", found in me, to: ";
        if (flagsA & 0x10)
            materialIndexText();
        else
            PutName(w, kMaterialNames, materialIndex, flagsA & 0x02, flagsA & 0x04);
    }
    if (flagsA & 0x01) {
        w << ", mesh found in obj in ";
        w.RefAt(8);
        if (flagsA & 0x20)
            w << ", using mesh group index from temp 1";
        else
            w.Format(", using mesh group index %d", meshIndex);
    } else if (flagsA & 0x20) {
        w << ", using mesh group index from temp 1";
    } else if (meshIndex < 0) {
        w << ", over all model";
    } else {
        w << ", On Mesh Group: ";
        PutName(w, kMeshGroupNames, meshIndex, flagsA & 0x40, flagsA & 0x80);
    }
    w << ", affecting ID in ";
    w.RefAt(5);
    w << ")";
}

void DescribeObjectEffect(cWriter& w) {
    static const char* const kActions[] = {
        " Soft Start Effect on object in ",
        " Hard start effect on object in ",
        " Soft stop effect on object in ",
        " Hard stop effect on object in ",
        " Soft stop all effects on object in ",
        " Hard stop all effects on object in ",
        " Fire and Forget Effect on object in ",
        " Interrogate Bone for effects on object in ",
        " Hard stop all effects and clear Queue on object in ",
        " Hard stop ALL effects on object in ",
    };
    const uint8_t action = w.Byte(0);
    const auto flags = static_cast<uint16_t>(w.At(10));
    w << "(";
    if (action < 10)
        w << kActions[action];
    else if (action <= 13)
        w.Format(" Set State %d for all effects on object in ", action - 9);
    else if (action == 14)
        w << " Soft stop ALL effects on object in";
    w.RefAt(1);
    if (action <= 3 || action == 6 || action == 14) {
        if (w.Byte(4) == 255) {
            w << ", Affecting default effect";
        } else {
            w << ", Affecting ";
            PutName(w, kEffectNames, w.Byte(4), flags & 0x1, flags & 0x2);
        }
    }
    if ((action == 4 || action == 5) && (flags & 0x40))
        w << "Passing in effect ID in temp 1";
    if (action != 9) {
        const uint8_t type = w.Byte(9);
        w << ", of Slot Type " << (type == 0 ? "Target" : type == 1 ? "Routing" : "Containment");
        w.Format(",using slot number %d", w.Byte(6));
    }
    const char* modelText = (flags & 0x800) ? " getting model name index from Temp6" : " using default object model";
    if (flags & 0x1000) {
        w << ", getting icon value from Temp6";
    } else if (flags & 0x400) {
        w << ", putting in Icon with GUID in temp4/5 " << modelText;
    } else if (flags & 0x10) {
        w << ", putting in Icon from neighbor ID in ";
        w.RefAt(12);
    } else if (flags & 0x20) {
        w << ", putting in Conversation Icon index found in ";
        w.RefAt(12);
        w << " using sheet ";
        cXKString sheet;
        cIQHObjectType* context = w.Context();
        const auto entry = static_cast<uint32_t>(w.Byte(15)) + 1;
        if (context && cWriter::Text(kSheetNames, entry, context->GetGroup(), sheet))
            w << "P:" << sheet.CStr();
        else if (context && context->GetSecondOwner() &&
                 cWriter::Text(kSheetNames, entry, context->GetSecondGroup(), sheet))
            w << "S:" << sheet.CStr();
        else if (cWriter::Text(kSheetNames, entry, kGlobalGroup, sheet))
            w << "G:" << sheet.CStr();
        else
            w << "???";
    } else if (flags & 0x4) {
        w << ", putting in Icon from object in ";
        w.RefAt(12);
        w << modelText;
    }
    if (flags & 0x80)
        w << ", putting effect in priority Queue";
    w << ")";
}

}  // namespace

bool QHDescribeGlobalPrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                               cIJBString& out, int16_t treeId) {
    cWriter w(context, namer, bytes, out, treeId);
    switch (opcode) {
    case 1: {
        const int16_t call = w.Word(0);
        w << "(";
        w.Entry(kGlobalCallNames, call, call);
        w << ")";
        return true;
    }
    case 109: DescribeChangeMaterial(w); return true;
    case 112: DescribeObjectEffect(w); return true;
    default: return false;
    }
}
