// Taking objects off the lot, with the removal log kept while testing
// cheats are on, and the object arrays trees use as lists.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHAuxRecords.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPrimitiveSupport.h"
#include "simulator/sim/h/QHSimulator.h"

using namespace qhprim;

namespace {

constexpr uint32_t kLogsFolder = 0x4D4896BA;
constexpr int32_t kMaxArrayLength = 32767;

// Definitions whose objects trees may never remove.
bool IsProtected(uint32_t guid) {
    static const uint32_t kProtected[] = {0xcc7b08f8, 0x6c7b0905, 0xcc203477, 0x865a6812,
                                          0x81e6bef9, 0xd20c0aee, 0x39ccf441};
    return std::find(std::begin(kProtected), std::end(kProtected), guid) != std::end(kProtected);
}

// A name as one field of the log: tabs and line ends become blanks so that
// each removal stays one line of its columns.
std::string Field(const cIJBString& text) {
    std::string out(text.Data(), text.Length());
    for (char& c : out)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string NameOf(cIQHObjectInstance* object) {
    cXKString name;
    if (object)
        object->GetName(name);
    return Field(name);
}

void LogRemoval(cQHObjectInstance& me, cQHTreeStackFrame* frame, cIQHObjectInstance* removed, int16_t removedId) {
    cXKString folder;
    if (!GetUserDirectory(kLogsFolder, &folder, 0, 0, static_cast<JBWord>(-1)) || folder.Length() == 0)
        return;
    std::string path(folder.Data(), folder.Length());
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += "OETreeDelete.xls";
    cXKOFileStream file(path.c_str(), false, false, false, true);
    if (file.IsEnd())
        return;
    cIQHSimulator* simulator = QHGetSimulator();
    cXKString treeName;
    frame->DescribeTreeSource(treeName);
    cXKString first;
    first.Format("Object being deleted on tick\t%d\t:\t%s\tID\t%d, in tree\t%s\tID\t%d\t on node\t%d\t with object\t%s\tas me",
                 simulator ? static_cast<int32_t>(simulator->GetTickCount()) : 0, NameOf(removed).c_str(),
                 static_cast<int32_t>(removedId), Field(treeName).c_str(), static_cast<int32_t>(frame->GetTreeId()),
                 static_cast<int32_t>(frame->GetNodeIndex()), NameOf(&me).c_str());
    if (cIQHObjectInstance* owner = RawObject(me, frame->GetMeId())) {
        cXKString more;
        more.Format(", and object\t%s\t as the tree owning object", NameOf(owner).c_str());
        first.AppendString(more);
    }
    file.WriteCString(first.CStr());
    cXKString second("\n");
    if (cIQHObjectInstance* stackObject = RawObject(me, frame->GetStackObjectId()))
        second.Format(", stack object\t%s\tID\t%d\n", NameOf(stackObject).c_str(),
                      static_cast<int32_t>(stackObject->GetObjectId()));
    file.WriteCString(second.CStr());
}

}  // namespace

int32_t cQHPrimitives::RemoveObject(cQHObjectInstance& me, cQHTreeStackFrame* frame, const uint8_t* operand) {
    const int16_t whom = QHOperandWord(operand, 0);
    Check(whom >= 0 && whom <= 2, kBadWhom);
    const int16_t id = whom == 0 ? me.GetObjectId() : whom == 1 ? frame->GetStackObjectId() : static_cast<int16_t>(0);
    cIQHObjectInstance* found = RawObject(me, id);
    if (!found)
        return kPrimitiveFalse;
    cIQHObjectType* type = found->GetObjectDefinition();
    if (type && IsProtected(type->Field202()))
        return kPrimitiveFalse;
    // The object module may drop its last reference while removing it.
    cJBRefPtr<cIQHObjectInstance> object(found);
    // Where it stood, in tiles: the kind-5 notice names that tile.
    cJBVector3 position;
    int32_t level = 0;
    object->GetLocationVector(&position.x, &position.y, &level);
    position.z = static_cast<float>(level);
    const uint8_t flags = operand[2];
    if (cIQHObjectManager* objects = me.GetObjectModule())
        objects->RemoveObject(id, (flags & 2) != 0);
    SendKind5TileMessage(object.Get(), position, 0);
    if (QHTestingCheatsEnabled())
        LogRemoval(me, frame, object.Get(), id);
    cJBRefPtr<cIQHPersonData> person;
    if (object->QueryInterface(kJBIID_cIQHPersonData, person.ReceiveInto()) && person)
        if (cIQHLotTable* lots = QHGetLotTable())
            lots->OnPersonRemoved(person.Get());
    if (id == me.GetObjectId() && me.MayYield() && !(flags & 1))
        return kPrimitiveYield;
    return kPrimitiveTrue;
}

int32_t cQHPrimitives::ObjectArray(cQHObjectInstance& me, cQHTreeStackFrame*, const uint8_t* operand) {
    cQHObjectInstance* owner = &me;
    if (operand[2] != 0) {
        cQHTreeStackFrame* top = me.GetTopFrame();
        owner = dynamic_cast<cQHObjectInstance*>(top ? RawObject(me, top->GetStackObjectId()) : nullptr);
        Check(owner != nullptr, kBadParam);
    }
    const int16_t number = Word16At(operand, 3);
    std::vector<int16_t>* array = owner->ObjectArrayRow(number);
    Check(number >= 0 && number < owner->GetObjectArrayCount() && array != nullptr, kBadArray);
    cQHShortVarRef valueRef;
    const int16_t v = me.EvaluateOperand(operand[5], Word16At(operand, 6), &valueRef, nullptr, false, false);
    const uint8_t op = operand[1];
    const auto n = static_cast<int32_t>(array->size());
    auto iterator = [&](cQHShortVarRef* ref) {
        return me.EvaluateOperand(operand[8], Word16At(operand, 9), ref, nullptr, false, ref == nullptr);
    };
    auto position = [&](int32_t at) {
        Check(at >= 0 && at < n, kBadArrayPosition);
        return array->begin() + at;
    };
    auto room = [&] { Check(n < kMaxArrayLength, kBadArrayPosition); };
    switch (op) {
    case 0: array->clear(); break;
    case 1: Store(valueRef, n); break;
    case 2: array->resize(v < 0 ? 0u : static_cast<std::size_t>(v), 0); break;
    case 3: std::fill(array->begin(), array->end(), v); break;
    case 4: room(); array->insert(array->begin(), v); break;
    case 5: room(); array->push_back(v); break;
    case 6: {
        const auto at = position(iterator(nullptr));
        room();
        array->insert(at, v);
        break;
    }
    case 7: array->erase(position(0)); break;
    case 8: array->erase(position(n - 1)); break;
    case 9: array->erase(position(iterator(nullptr))); break;
    case 10: {
        cQHShortVarRef itRef;
        const int16_t it = iterator(&itRef);
        if (it < 0 || it >= n)
            return kPrimitiveFalse;
        const auto found = std::find(array->begin() + it, array->end(), v);
        if (found == array->end())
            return kPrimitiveFalse;
        Store(itRef, static_cast<int32_t>(found - array->begin()));
        break;
    }
    case 11: std::iter_swap(position(v), position(iterator(nullptr))); break;
    case 12: std::sort(array->begin(), array->end(), std::greater<int16_t>()); break;
    case 13: std::sort(array->begin(), array->end()); break;
    default: Raise(kBadOperator);
    }
    return kPrimitiveTrue;
}
