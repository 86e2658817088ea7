// The behaviour dumps and the behaviour debug log. Each line is built in a
// std::string and written whole, so names of any length come out complete.
#include "simulator/behaviour/h/QHBehaviourDumps.h"

#include <cstdio>
#include <string>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/glue/h/JBTaggedValue.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHInventory.h"
#include "persist/game/h/QHInventoryToken.h"
#include "persist/game/h/QHObjectType.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPrimitiveServices.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"

namespace {

constexpr uint32_t kLogsFolder = 0x4D4896BA;
constexpr uint32_t kPropertiesService = 0x0AC1887E;
constexpr uint32_t kLabelGroup = 0x7FE59FD0;
constexpr uint32_t kPersonDataLabels = 200;
constexpr uint32_t kMotiveLabels = 134;
constexpr uint32_t kObjectDataLabels = 141;
constexpr uint32_t kAttributeLabels = 256;
constexpr uint32_t kArrayLabels = 280;
constexpr int32_t kObjectDataCount = 108;
constexpr int32_t kMotiveCount = 16;
constexpr int32_t kTempCount = 8;
constexpr int32_t kPersonWordNeighbour = 31;
constexpr int32_t kPersonWordFamily = 61;
constexpr uint32_t kStateKilled = 0x30000;
constexpr uint16_t kState2DeleteWhenUnused = 1;

template <class... A>
std::string Format(const char* format, A... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0)
        return {};
    std::string text(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::string Text(const cIJBString& text) { return std::string(text.Data(), text.Length()); }

void Put(cXKOStream& out, const std::string& text) { out.WriteCString(text.c_str()); }

std::string Label(uint32_t list, int32_t index, uint32_t group) {
    if (index < 0)
        return {};
    const cXKLocalizedString text(list, static_cast<uint32_t>(index) + 1, group);
    return std::string(text.Data(), text.Length());
}

std::string NameOf(cIQHObjectInstance* object) {
    cXKString name;
    if (object)
        object->GetName(name);
    return Text(name);
}

cIQHPersonData* PersonOf(cIQHObjectInstance* object) {
    cIQHPersonData* data = nullptr;
    if (!object || !object->QueryInterface(kJBIID_cIQHPersonData, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    data->Release();  // the object holds it
    return data;
}


cIQHObjectManager* ModuleOf(cIQHObjectInstance& object) {
    cIQHObjectManager* module = object.GetObjectModule();
    return module ? module : QHGetObjectManager();
}

std::string TaggedText(const cJBTaggedValue& value) {
    cXKString text;
    if (value.GetKind() == kJBTaggedTable || !value.ToText(text))
        return "<unknown>";
    return Text(text);
}

void WriteToken(cXKOStream& out, cIQHInventoryToken* token, bool counted) {
    Put(out, Format("\nToken GUID %u\n", token->GetGuid()));
    Put(out, Format("Token Flags %u\n", static_cast<unsigned>(token->GetFlags())));
    const int32_t count = token->GetPropertyCount();
    for (int32_t i = 0; i < count; ++i) {
        const int value = token->GetProperty(i);
        if (counted && i == 0)
            Put(out, Format("Token Count : %d\n", value));
        else if (counted && i == 1)
            Put(out, Format("Token Category : %d\n", value));
        else
            Put(out, Format("Token Property %d: %d\n", i, value));
    }
}

cIQHDataTables* TablesOf(cIJBUnknown* unknown) {
    cIQHDataTables* tables = nullptr;
    if (!unknown || !unknown->QueryInterface(kJBIID_cIQHDataTables, reinterpret_cast<void**>(&tables)) || !tables)
        return nullptr;
    tables->Release();  // the object holds them
    return tables;
}

}  // namespace

// ---------------------------------------------------------------- debug log

cQHBehaviorDebugLog::cQHBehaviorDebugLog() = default;

cQHBehaviorDebugLog::~cQHBehaviorDebugLog() { CloseNodeActionLog(); }

void cQHBehaviorDebugLog::OpenNodeActionLog() {
    cXKString folder;
    if (!GetUserDirectory(kLogsFolder, &folder, 0, 0, static_cast<JBWord>(-1)) || folder.Length() == 0) {
        mActive = 1;  // nothing is written relative to the working folder
        return;
    }
    OpenNodeActionLogIn(folder.CStr());
}

void cQHBehaviorDebugLog::OpenNodeActionLogIn(const char* folder) {
    mActive = 1;
    mPath = folder ? folder : "";
    if (!mPath.empty() && mPath.back() != '/' && mPath.back() != '\\')
        mPath += '/';
    mPath += "KynDoNodeActionLog.xls";
    if (mFile)
        return;
    mPending.clear();
    auto* file = new cXKOFileStream(mPath.c_str(), false, true, false, false);
    file->AddRef();
    mFile = file;
}

void cQHBehaviorDebugLog::CloseNodeActionLog() {
    if (mFile) {
        for (const std::string& line : mPending)
            mFile->WriteCString(line.c_str());
        mPending.clear();
        mFile->Flush();
        mFile->Release();
        mFile = nullptr;
    }
    mActive = 0;
}

bool cQHBehaviorDebugLog::IsTreeEnabled(int16_t treeId) const {
    const auto it = mTrees.find(treeId);
    return it != mTrees.end() && it->second != 0;
}

cQHBehaviorDebugLog& GetBehaviorDebugLog() {
    static cQHBehaviorDebugLog log;
    return log;
}

// ---------------------------------------------------------------- dumps

void QHDumpTokens(cIQHInventory* inventory, cXKOStream& out) {
    if (!inventory)
        return;
    Put(out, "\nCounted Tokens");
    const int32_t counted = inventory->GetCountedCount();
    for (int32_t i = 0; i < counted; ++i) {
        if (cIQHInventoryToken* token = inventory->GetCountedAt(i))
            WriteToken(out, token, true);
    }
    Put(out, "\nSingular Tokens");
    const int32_t singular = inventory->GetSingularCount();
    for (int32_t i = 0; i < singular; ++i) {
        if (cIQHInventoryToken* token = inventory->GetSingularAt(i))
            WriteToken(out, token, false);
    }
}

void QHDumpInventories(cIQHObjectInstance* object, cXKOStream& out) {
    if (!object)
        return;
    cIQHInventorySource* inventories = QHGetInventorySource();
    Put(out, "\nGlobal Inventory\n");
    if (inventories)
        QHDumpTokens(inventories->GetGlobalInventory(), out);
    Put(out, "\nLot Inventory\n");
    if (inventories)
        QHDumpTokens(inventories->GetLotInventory(static_cast<int16_t>(QHGetCurrentLotId())), out);
    cIQHPersonData* person = PersonOf(object);
    if (!person)
        return;
    Put(out, "\nFamily Inventory\n");
    if (inventories)
        QHDumpTokens(inventories->GetFamilyInventory(person->GetPersonData(kPersonWordFamily)), out);
    Put(out, "\nPersonal Inventory for Person " + NameOf(object) + "\n");
    if (inventories)
        QHDumpTokens(inventories->GetNeighborInventory(person->GetPersonData(kPersonWordNeighbour)), out);
}

void QHDumpDataTables(cIQHDataTables* tables, cXKOStream& out) {
    if (!tables)
        return;
    JBTableIdList ids;
    tables->GetTableIds(ids);
    for (const uint32_t id : ids) {
        cXKString name;
        tables->GetTableName(id, name);
        Put(out, "Table: " + Text(name) + Format(" - %u\n", id));
        const cJBTaggedTable* table = tables->GetTableData(id);
        if (!table)
            continue;
        for (const auto& [key, value] : *table)
            Put(out, "\t" + TaggedText(key) + " = " + TaggedText(value) + "\n");
    }
}

void QHDumpProperties(cXKOStream& out) {
    Put(out, "\nDumping all current cheats\n");
    static cJBCachedService cache(kPropertiesService, kJBIID_cXKPropertyHolderBase);
    if (auto* properties = cache.As<cXKPropertyHolderBase>()) {
        std::string name;
        Any* value = nullptr;
        for (bool more = properties->First(&name, &value); more; more = properties->Next(&name, &value)) {
            if (!value)
                continue;
            const char* n = name.c_str();
            switch (value->GetTypeId()) {
            case AnyString::kTypeId:
                Put(out, Format("%-20s = %s\n", n, Text(static_cast<AnyString*>(value)->Get()).c_str()));
                break;
            case AnySint32::kTypeId: Put(out, Format("%-20s = %d\n", n, static_cast<AnySint32*>(value)->Get())); break;
            case AnyUint32::kTypeId:
                Put(out, Format("%-20s = %d\n", n, static_cast<int32_t>(static_cast<AnyUint32*>(value)->Get())));
                break;
            case AnyFloat32::kTypeId:
                Put(out, Format("%-20s = %g\n", n, static_cast<double>(static_cast<AnyFloat32*>(value)->Get())));
                break;
            case AnyBoolean::kTypeId:
                Put(out, Format("%-20s = %s\n", n, static_cast<AnyBoolean*>(value)->Get() ? "true" : "false"));
                break;
            default: Put(out, Format("%-20s = UNKNOWN TYPE 0x%08x\n", n, value->GetTypeId())); break;
            }
        }
    }
    Put(out, "\n");
}

std::string QHSafeFileComponent(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (out.size() >= 64)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out.push_back(c);
    }
    return out;
}

void QHDumpInteraction(cIQHInteraction* interaction, cXKOStream& out) {
    if (!interaction)
        return;
    int32_t tableIndex = 0;
    uint32_t guid = 0;
    interaction->GetIcon(&tableIndex, &guid);
    Put(out, "Name\t" + Text(interaction->GetLabel()) + "\n");
    Put(out, Format("Index\t%d\nTreeID\t%d\nInitiating Object\t%d\nCurrent Icon Object\t%d\n",
                    interaction->GetInteractionIndex(), interaction->GetTreeId(),
                    interaction->GetInitiatingObjectId(), interaction->GetIconObjectId()));
    Put(out, Format("Icon Table Index\t%d\nIcon GUID\t%u\n\n", tableIndex, guid));
}

void QHDumpObjectDetails(cIQHObjectInstance* object, cXKOStream& out) {
    if (!object)
        return;
    const std::string name = NameOf(object);
    cIQHPersonData* person = PersonOf(object);
    if (person) {
        Put(out, "Interaction details for Person\t" + name + "\n");
        Put(out, "Current Interaction\n");
        QHDumpInteraction(person->GetCurrentInteraction(), out);
        for (int32_t i = 0, n = person->GetQueueCount(); i < n; ++i)
            QHDumpInteraction(person->GetQueued(i), out);
        // The running interaction is the nested one; the pending queue holds
        // the nested interactions still waiting.
        if (cIQHInteraction* nested = person->GetRunningInteraction()) {
            Put(out, "Current Nested Interaction\n");
            QHDumpInteraction(nested, out);
            for (int32_t i = 0, n = person->GetPendingCount(); i < n; ++i)
                QHDumpInteraction(person->GetPending(i), out);
        }
        Put(out, "\nPerson Data for Person " + name + "\n");
        for (int32_t i = 0; i < kQHPersonDataCount; ++i)
            Put(out, Format("%d, ", i) + Label(kPersonDataLabels, i, kLabelGroup) +
                         Format(" = %d\n", person->GetPersonData(i)));
        Put(out, "\nMotives:\n");
        for (int32_t i = 0; i < kMotiveCount; ++i)
            Put(out, Format("%d, ", i) + Label(kMotiveLabels, i, kLabelGroup) +
                         Format(" = %g\n", static_cast<double>(person->GetMotive(i))));
    }
    bool contained = false;
    const int32_t slots = object->GetSlotCount();
    for (int32_t i = 0; i < slots; ++i) {
        cIQHObjectInstance* held = object->GetObjectInSlot(i);
        if (!held)
            continue;
        if (!contained)
            Put(out, "\nContained Objects:\n");
        contained = true;
        Put(out, Format("  Slot %d contains object %d\n", i, held->GetObjectId()));
    }
    Put(out, "\nData:\n");
    for (int32_t i = 0; i < kObjectDataCount; ++i)
        Put(out, Format("%d, ", i) + Label(kObjectDataLabels, i, kLabelGroup) +
                     Format(" = %d\n", object->GetObjectData(i)));
    cIQHObjectType* definition = object->GetObjectDefinition();
    const uint32_t group = definition ? definition->GetGroup() : 0;
    Put(out, "\nAttributes:\n");
    const int32_t attributes = object->GetAttributeCount();
    for (int32_t j = 0; j < attributes; ++j)
        Put(out, Format("%d, ", j) + (definition ? Label(kAttributeLabels, j, group) : std::string()) +
                     Format(" = %d\n", object->GetAttribute(j)));
    if (definition && definition->GetSecondOwner()) {
        Put(out, "\nSemi Global Attributes:\n");
        const uint32_t semiGroup = definition->GetSecondGroup();
        const int32_t count = object->GetSemiAttributeCount();
        for (int32_t j = 0; j < count; ++j)
            Put(out, Format("%d, ", j) + Label(kAttributeLabels, j, semiGroup) +
                         Format(" = %d\n", object->GetSemiAttribute(j)));
    }
    Put(out, "\nArrays:\n");
    const int32_t arrays = object->GetObjectArrayCount();
    for (int32_t j = 0; j < arrays; ++j) {
        const int32_t size = object->GetObjectArrayLength(j);
        Put(out, Format("%d, ", j) + (definition ? Label(kArrayLabels, j, group) : std::string()) +
                     Format(", num entries = %d\n", size));
        for (int32_t k = 0; k < size; ++k)
            Put(out, Format("%d = %d\n", k, object->GetObjectArrayElement(j, k)));
    }
    Put(out, "\nTemps:\n");
    for (int32_t j = 0; j < kTempCount; ++j)
        Put(out, Format("%d = %d\n", j, object->GetTemp(j)));
    Put(out, "Object Data Tables:\n");
    QHDumpDataTables(TablesOf(object->GetObjectDataTables()), out);
    Put(out, "\n\n");
    if (person) {
        cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry();
        const int16_t neighbour = person->GetPersonData(kPersonWordNeighbour);
        cIQHPersonDescription* description = registry ? registry->GetNeighbor(neighbour, 1) : nullptr;
        if (description) {
            Put(out, "Neighbor Data Tables:\n");
            QHDumpDataTables(description->GetDataTables(false), out);
            Put(out, "\n\n");
        }
    }
}

void QHDumpLotObjects(cXKOStream& out, bool details) {
    Put(out, "Lot Object Dump\n\n");
    cIQHObjectManager* manager = QHGetObjectManager();
    const QHObjectRunList* objects = manager ? manager->GetRunList() : nullptr;
    if (objects) {
        for (cIQHObjectInstance* object : *objects) {
            if (!object)
                continue;
            std::string line = "Object Name : " + NameOf(object) + Format(" id : %d", object->GetObjectId());
            if (object->IsContained())
                line += Format("\tContained within object id\t%d\tin slot\t%d", object->GetContainerId(),
                               object->GetContainerSlot());
            if (object->GetStateFlags() & kStateKilled)
                line += "\tKilled";
            else if (object->TestStateFlags2(kState2DeleteWhenUnused))
                line += "\tMarked for delete when no longer in use";
            line += Format("\tRoom: %d\n", object->GetRoom());
            Put(out, line);
            if (details) {
                QHDumpObjectDetails(object, out);
                Put(out, "\n\nInventory contents:\n");
                QHDumpInventories(object, out);
                Put(out, "\n\n");
            }
        }
    }
    Put(out, "\n");
}

void QHDumpStackState(cIQHObjectInstance& object, cXKOStream& out) {
    cQHTreeStack* stack = object.GetTreeStack();
    const int32_t frames = stack ? stack->GetFrameCount() : 0;
    Put(out, Format("Object id: %d\nname: ", object.GetObjectId()) + NameOf(&object) +
                 Format("\nStack size: %d\n", frames));
    if (stack && stack->GetError() != 0) {
        cXKString error;
        object.GetErrorText(error);
        Put(out, "Error: " + Text(error) + "\n");
    }
    Put(out, Format("Iterations: %d\n", stack ? stack->GetNodeCounter() : 0));
    cIQHObjectManager* module = ModuleOf(object);
    cIQHSimulator* simulator = QHGetSimulator();
    cIQHBehaviourEditorLink* link = nullptr;
    if (cIJBUnknown* attachment = simulator ? simulator->GetAttachment() : nullptr)
        if (attachment->QueryInterface(kJBIID_cIQHBehaviourEditorLink, reinterpret_cast<void**>(&link)) && link)
            link->Release();  // the simulator holds it
    for (int32_t index = frames - 1; index >= 0; --index) {
        cQHTreeStackFrame* frame = stack->GetFrame(index);
        if (!frame)
            continue;
        const int16_t stackObjectId = frame->GetStackObjectId();
        Put(out, Format("  Frame %d:\n    Stack Object id: %d\n", index, stackObjectId));
        if (cIQHObjectInstance* stackObject = module ? module->GetObjectById(stackObjectId) : nullptr)
            Put(out, "    Stack Object name: " + NameOf(stackObject) + "\n");
        cXKString treeName;
        frame->DescribeTreeSource(treeName);
        const auto treeId = static_cast<int16_t>(frame->GetTreeId());
        std::string source;
        int32_t version = 0;
        if (cIQHTreeFinder* finder = frame->GetTreeSource()) {
            cXKString sourceName;
            if (finder->GetSourceNameForId(treeId, sourceName))
                source = Text(sourceName);
            if (cIQHBehaviorTree* tree = finder->GetTree(treeId)) {
                version = tree->GetTreeVersion();
                if (link) {
                    cXKString nodeText;
                    link->GetNodeText(finder, treeId, frame->GetNodeIndex(), nodeText);
                    Put(out, "    Node text: " + Text(nodeText) + "\n");
                }
            }
        }
        Put(out, Format("    Node: %d\n    Tree: id %d name '", frame->GetNodeIndex(), treeId) + Text(treeName) +
                     Format("' version %d\n    from ", version) + source +
                     Format("\n    Prim state: %d\n    Params:", static_cast<int32_t>(frame->GetPrimitiveState())));
        std::string values;
        for (int32_t i = 0; i < frame->GetParamCount(); ++i)
            values += Format(" %d", frame->GetParam(i));
        values += "    Locals:";
        for (int32_t i = 0; i < frame->GetLocalCount(); ++i)
            values += Format(" %d", frame->GetLocal(i));
        Put(out, values + "\n");
    }
}

void cQHObjectInstance::DumpStackState(cIJBString& out) {
    cQHStringTextStream text;
    QHDumpStackState(*this, text);
    out.SetChars(text.Text().data(), static_cast<uint32_t>(text.Text().size()));
}
