#include "simulator/sim/h/QHSimulatorCheats.h"

#include <cstring>
#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/cheats/h/QHUICheatCommand.h"
#include "commandparser/h/JBArgumentList.h"
#include "commandparser/h/JBCommandParser.h"
#include "commandparser/h/JBCommandParserError.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/QHTextFiles.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHMainToolbar.h"
#include "simulator/behaviour/h/QHMotiveVector.h"
#include "simulator/behaviour/h/QHObjectErrorReport.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPersonServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHAutonomyTunables.h"
#include "simulator/people/h/QHPersonData.h"
#include "simulator/sim/h/QHFamilyDirectory.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

using nJBCommandParser::cError;

constexpr int32_t kDebugSocialGlobal = 25;
constexpr int32_t kDebugSocialBit = 2;
constexpr int32_t kMotiveDecayWord = 29;
constexpr int32_t kAspirationLockWord = 193;
constexpr int32_t kMotiveCount = 16;
constexpr float kMaxMotive = 100.0f;

class cSimulatorCheat;
using CheatRun = void (*)(cSimulatorCheat& cheat, cJBArgumentList& args);

struct sRow {
    sQHSimulatorCheatInfo info;
    CheatRun run;
    int32_t amount;  // what kaChing and motherLode add
};

// One command class for the whole table: the row says what it does.
class cSimulatorCheat final : public cQHUICheatCommand {
public:
    explicit cSimulatorCheat(const sRow& row) : cQHUICheatCommand(row.info.name, row.info.help), mRow(row) {}
    void Execute(cJBArgumentList& args) override { mRow.run(*this, args); }
    const sRow& Row() const { return mRow; }
    cIJBCommandParser* Parser() { return mParser; }

private:
    const sRow& mRow;
};

// ---------------------------------------------------------------- arguments

// The default arguments when there are exactly n of them (and no switch);
// otherwise the line fails with the cheat's usage.
const char* const* Arguments(cSimulatorCheat& cheat, cJBArgumentList& args, uint32_t n, const char* usage) {
    if (args.GetSwitchCount() != 0 || args.GetDefaultCount() != n)
        throw cError("%s: expects %s", cheat.Row().info.name, usage);
    return args.GetDefaultArguments(nullptr, n, n);
}

// A signed decimal: a non-empty run of digits with an optional leading '+'
// or '-' (a sign alone is not one). Only its shape is checked here: the
// callers limit the length before anything is converted.
bool IsSignedDecimal(const char* text, bool& hasSign) {
    hasSign = text[0] == '+' || text[0] == '-';
    const char* digits = text + (hasSign ? 1 : 0);
    if (*digits == 0)
        return false;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// The value of a signed decimal of at most 8 characters (so at most 8
// digits: no overflow).
int32_t DecimalValue(const char* text) {
    const bool negative = text[0] == '-';
    int32_t value = 0;
    for (const char* p = text + (text[0] == '+' || text[0] == '-' ? 1 : 0); *p; ++p)
        value = value * 10 + (*p - '0');
    return negative ? -value : value;
}

int32_t LimitFunds(int64_t funds) {
    if (funds > kQHCheatFundsLimit)
        return kQHCheatFundsLimit;
    if (funds < -kQHCheatFundsLimit)
        return -kQHCheatFundsLimit;
    return static_cast<int32_t>(funds);
}

const char* SignedDecimal(cSimulatorCheat& cheat, const char* text, bool& hasSign) {
    if (!IsSignedDecimal(text, hasSign))
        throw cError("%s: '%s' is not a whole number (digits with an optional + or -)", cheat.Row().info.name,
                     text);
    return text;
}

bool BoolArgument(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const char* text = Arguments(cheat, args, 1, "on or off")[0];
    cIJBCommandParser* parser = cheat.Parser();
    if (!parser)
        throw cError("%s: not registered with a parser", cheat.Row().info.name);
    return parser->EvaluateBool(text);
}

// ---------------------------------------------------------------- services

void NoteCheatUsed(const char* name) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgCheatUsed));
    if (!message)
        return;
    cJBRefPtr<cXKString> text(new cXKString(name));
    message->SetString(text.Get());
    server->Send(message.Get());
}

void SetCheatFunds(cSimulatorCheat& cheat, cIQHSimulator& simulator, int32_t funds) {
    simulator.SetFunds(funds);
    if (cIQHMainToolbar* toolbar = GetMainToolbar())
        toolbar->RefreshFunds();
    NoteCheatUsed(cheat.Row().info.name);
}

const QHPersonList* Persons() {
    cIQHObjectManager* module = QHGetObjectManager();
    return module ? module->GetPersons() : nullptr;
}

template <class F>
void ForEachPerson(F f) {
    if (const QHPersonList* persons = Persons())
        for (cIQHPersonData* person : *persons)
            if (person)
                f(*person);
}

bool NameMatches(cIQHPersonData& person, const char* name) {
    cIQHObjectInstance* object = person.GetPerson();
    cIQHObjectType* type = object ? object->GetObjectDefinition() : nullptr;
    cIQHPersonList* list = QHGetPersonList();
    cIQHPersonRecord* record = type && list ? list->FindByOwnerId(type->Field202()) : nullptr;
    if (!record)
        return false;
    cXKString given;
    cXKString family;
    record->GetGivenName(given);
    record->GetFamilyName(family);
    return std::strcmp(given.CStr(), name) == 0 || std::strcmp(family.CStr(), name) == 0;
}

cXKPropertyHolderBase* AppProperties(cJBRefPtr<cXKPropertyHolderBase>& holder) {
    cIJBFrameWork* framework = GetFrameWork();
    if (!framework || !framework->FindService(kJBSID_AppProperties, kJBIID_cXKPropertyHolderBase,
                                              holder.ReceiveInto()))
        return nullptr;
    return holder.Get();
}

// ---------------------------------------------------------------- the cheats

void Money(cSimulatorCheat& cheat, cJBArgumentList& args) {
    bool hasSign = false;
    const char* text = SignedDecimal(cheat, Arguments(cheat, args, 1, "a value such as 500, +500 or -500")[0], hasSign);
    cIQHSimulator* simulator = QHGetSimulator();
    if (!simulator)
        return;
    const size_t length = std::strlen(text);
    int32_t funds = 0;
    if (hasSign) {
        if (length > 8)
            return;
        funds = LimitFunds(int64_t{simulator->GetFunds()} + DecimalValue(text));
    } else {
        funds = length > 7 ? kQHCheatFundsLimit : DecimalValue(text);
    }
    SetCheatFunds(cheat, *simulator, funds);
}

void AddFunds(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    cIQHSimulator* simulator = QHGetSimulator();
    if (!simulator)
        return;
    const int64_t funds = int64_t{simulator->GetFunds()} + cheat.Row().amount;
    SetCheatFunds(cheat, *simulator, funds > kQHCheatFundsLimit ? kQHCheatFundsLimit : static_cast<int32_t>(funds));
}

void FamilyFunds(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const char* const* values = Arguments(cheat, args, 2, "a family name and a value such as 500, +500 or -500");
    const char* name = values[0];
    bool relative = false;
    const char* text = SignedDecimal(cheat, values[1], relative);
    if (std::strlen(text) > (relative ? 8u : 7u))
        return;
    const int32_t value = DecimalValue(text);
    if (value == 0)
        return;
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    cIQHFamilyDirectory* families = manager ? manager->GetFamilyDirectory() : nullptr;
    if (!families)
        return;
    std::vector<int16_t> ids;
    families->CollectFamilyIds(ids);
    for (int16_t id : ids) {
        cIQHFamily* family = families->FindFamily(id);
        if (!family || std::strcmp(family->GetName().CStr(), name) != 0)
            continue;
        const int32_t funds = LimitFunds(relative ? int64_t{family->GetFunds()} + value : value);
        if (funds != family->GetFunds()) {
            family->SetFunds(funds);
            family->SetLastSavedFunds(funds);
        }
        return;
    }
}

void SetHour(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const char* text = Arguments(cheat, args, 1, "an hour from 0 to 23")[0];
    cIJBCommandParser* parser = cheat.Parser();
    const int32_t hour = parser ? parser->EvaluateInt(text) : -1;
    if (hour < 0 || hour > 23)
        throw cError("setHour: '%s' is not an hour from 0 to 23", text);
    if (cIQHSimulator* simulator = QHGetSimulator())
        simulator->SetDateTime(hour, 0, -1, -1, -1, -1);
}

void AllMenus(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const bool on = BoolArgument(cheat, args);
    if (cIQHSimulatorSystem* system = GetKynSystem())
        system->SetShowAllMenus(on);
}

void DebugSocial(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const bool on = BoolArgument(cheat, args);
    cIQHSimulator* simulator = QHGetSimulator();
    if (!simulator)
        return;
    const int32_t flags = simulator->GetSimulatorGlobal(kDebugSocialGlobal);
    simulator->SetSimulatorGlobal(kDebugSocialGlobal, on ? flags | kDebugSocialBit : flags & ~kDebugSocialBit);
}

// No happiness log exists to write: the cheat finds its person and stops.
void DumpHappy(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const char* name = Arguments(cheat, args, 1, "a first or last name")[0];
    if (!QHTestingCheatsEnabled())
        return;
    if (const QHPersonList* persons = Persons())
        for (cIQHPersonData* person : *persons)
            if (person && NameMatches(*person, name))
                return;
}

void DumpLotState(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    if (QHTestingCheatsEnabled())
        QHWriteLotStateDump(nullptr);
}

void CheckTreeLogging(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const bool on = BoolArgument(cheat, args);
    if (!QHTestingCheatsEnabled())
        return;
    cIQHTreeTrace* trace = QHGetTreeTrace();
    if (!trace || trace->IsEnabled() == on)
        return;
    if (on)
        trace->Enable();
    else
        trace->Disable();
}

void MaxMotives(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    ForEachPerson([](cIQHPersonData& person) {
        cIQHMotiveVector* motives = person.GetMotiveSet();
        if (!motives)
            return;
        // Motives 1, 2 and 10 to 13 are not needs the player tops up.
        for (int32_t i = 0; i < kMotiveCount; ++i)
            if (i != 1 && i != 2 && (i < 10 || i > 13))
                motives->SetCurrent(i, kMaxMotive);
    });
}

void MotiveDecay(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const int32_t word = BoolArgument(cheat, args) ? 0 : 2;
    ForEachPerson([word](cIQHPersonData& person) { person.SetPersonData(kMotiveDecayWord, word); });
}

void LockAspiration(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const int32_t word = BoolArgument(cheat, args) ? 1 : 0;
    ForEachPerson([word](cIQHPersonData& person) { person.SetPersonData(kAspirationLockWord, word); });
}

void PlumbBobToggle(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    cIQHObjectManager* module = QHGetObjectManager();
    if (!GetKynSystem() || !module)
        return;
    if (cIQHObjectInstance* object = module->GetFirstObjectOfDefinitionGuid(kQHPlumbBobGuid))
        object->RunTreeByName(cXKString("PlumbBobToggle - Cheat"), 0);
}

void ForceTwins(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    cIQHObjectManager* module = QHGetObjectManager();
    cIJBUnknown* selected = module && GetKynSystem() ? module->GetSelectedPerson() : nullptr;
    cJBRefPtr<cIQHObjectInstance> person;
    if (!selected || !selected->QueryInterface(kJBIID_cIQHObjectInstance, person.ReceiveInto()) || !person)
        return;
    person->PushTreeByName(person->GetTreeSource(), 0, cXKString("DEBUG - Force Twins"), nullptr, 0, 0, false);
}

void AddNeighborToFamily(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const bool on = BoolArgument(cheat, args);
    cJBRefPtr<cXKPropertyHolderBase> holder;
    if (cXKPropertyHolderBase* properties = AppProperties(holder))
        properties->SetProperty(kQHAddNeighborToFamilyProperty, AnyBoolean(on));
}

// The count has no visible use.
void DumpObjectInstances(cSimulatorCheat& cheat, cJBArgumentList& args) {
    Arguments(cheat, args, 0, "no arguments");
    cIQHObjectManager* module = QHGetObjectManager();
    const QHObjectRunList* objects = module ? module->GetRunList() : nullptr;
    [[maybe_unused]] const size_t count = objects ? objects->size() : 0;
}

// Any argument but 2 selects the first implementation, a word included.
void FindBestActionOption(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const char* text = Arguments(cheat, args, 1, "1 or 2")[0];
    bool hasSign = false;
    const bool two = IsSignedDecimal(text, hasSign) && std::strlen(text) <= 8 && DecimalValue(text) == 2;
    QHSetFindBestActionOption(two ? 2 : 1);
}

void AgeKynsCheat(cSimulatorCheat& cheat, cJBArgumentList& args) {
    const bool on = BoolArgument(cheat, args);
    cJBRefPtr<cXKPropertyHolderBase> holder;
    if (cXKPropertyHolderBase* properties = AppProperties(holder))
        properties->SetProperty(kQHAgeKynsCheatProperty, AnyBoolean(on));
}

constexpr const char* kMoneyHelp = "*Increases the amount of funds.";

const sRow kRows[] = {
    {{"money", true,
      "Use 'money [value]' to set the amount of funds.  Use 'money [+/-][value]' to add/subtract from current "
      "funds."},
     &Money, 0},
    {{"kaChing", false, kMoneyHelp}, &AddFunds, 1000},
    {{"motherLode", false, kMoneyHelp}, &AddFunds, 50000},
    {{"familyFunds", false,
      "Use 'familyFunds [familyName][value]' to set the amount of funds.  Use 'familyFunds [familyName] "
      "[+/-][value]' to add/subtract from current funds."},
     &FamilyFunds, 0},
    {{"setHour", false, "[0-23] sets the hour of the day"}, &SetHour, 0},
    {{"allMenus", true, "[on/off] toggle the showing of unavailable interactions in person control menus"},
     &AllMenus, 0},
    {{"debugSocial", true,
      "[on/off] turns on/off the debug flag to show outcome choice dialogs for social interactions"},
     &DebugSocial, 0},
    {{"dumpHappy", true, " [object1] ... Dump out happy logging on specified Kyn."}, &DumpHappy, 0},
    {{"DumpLotState", true, " Dumps lot object state to text file LotState.txt."}, &DumpLotState, 0},
    {{"kynCheckTreeFullLogging", true, " start/stop kyn logging to text file and console."}, &CheckTreeLogging, 0},
    {{"maxMotives", false, "Sets all the motives to maximum for all kyns on the lot"}, &MaxMotives, 0},
    {{"motiveDecay", false, "motiveDecay [on/off]: Turns motive decay on/off for all kyns on the lot "},
     &MotiveDecay, 0},
    {{"lockAspiration", false, "lockAspiration [on/off]: Locks/Unlocks the aspiration score of kyns on the lot."},
     &LockAspiration, 0},
    {{"PlumbBobToggle", false, "Toggle the showing of plumbBob"}, &PlumbBobToggle, 0},
    // It has a text ("Force the selected pregnant kyn to have twins.") but
    // shows no help.
    {{"forcetwins", false, nullptr}, &ForceTwins, 0},
    {{"addNeighborToFamilyCheat", false, "Usage:  addNeighborToFamilyCheat <on|off>"}, &AddNeighborToFamily, 0},
    {{"dumpObjectInstances", true, "dump current list of object instances"}, &DumpObjectInstances, 0},
    {{"FBA", true,
      "[FBA (1-2)] Option 1 uses the original implementation of Find Best Action. Option 2 uses the "
      "experimental implementation."},
     &FindBestActionOption, 0},
    {{"AgeKynsCheat", false, "Usage:  AgeKynsCheat <on|off>"}, &AgeKynsCheat, 0},
};
constexpr int32_t kRowCount = static_cast<int32_t>(sizeof kRows / sizeof kRows[0]);

bool WriteText(cXKTextFile& file, void* context) {
    const std::string& text = *static_cast<const std::string*>(context);
    return file.WriteExact(text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

int32_t QHSimulatorCheatCount() { return kRowCount; }

const sQHSimulatorCheatInfo* QHSimulatorCheatAt(int32_t index) {
    return index >= 0 && index < kRowCount ? &kRows[index].info : nullptr;
}

int32_t QHRegisterSimulatorCheats() {
    int32_t registered = 0;
    for (const sRow& row : kRows) {
        auto* cheat = new cSimulatorCheat(row);
        if (row.info.testing ? RegisterTestingCheat(cheat) : RegisterCheat(cheat))
            ++registered;
    }
    return registered;
}

void QHUnregisterSimulatorCheats() {
    AcquireCheatSystem cheats;
    if (!cheats)
        return;
    for (const sRow& row : kRows)
        cheats->RemoveCheat(row.info.name);
}

bool QHWriteLotStateDump(cIJBString* path) {
    cXKString raw;
    cXKString neighbourhood;
    cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager();
    // The name becomes part of a file name: only safe characters are kept.
    QHSafeNeighbourhoodPrefix(QHGetCurrentNeighborhoodName(manager, raw) ? raw.CStr() : "", neighbourhood);
    cIQHSimulator* simulator = QHGetSimulator();
    cXKString name;
    name.Format("LotState_%s_t%d.txt", neighbourhood.CStr(),
                simulator ? static_cast<int32_t>(simulator->GetTickCount()) : 0);
    cXKString target;
    if (!QHLogsFilePath(name.CStr(), target))
        return false;
    if (path)
        path->AssignString(target);

    cXKString head;
    QHFormatReportHead(head);
    cQHStringTextStream dump;
    dump.WriteCString(head.CStr());
    dump.WriteCString("\n\nGlobal Simulator Variables\n");
    cXKString globals;
    QHAppendSimulatorGlobals(simulator, globals);
    dump.WriteCString(globals.CStr());
    dump.WriteCString("\n\n");
    QHDumpLotObjects(dump, false);
    dump.WriteCString("\n\nAll Objects with Details\n\n");
    QHDumpLotObjects(dump, true);
    if (cIQHNeighbourRegistry* neighbours = QHGetNeighbourRegistry())
        neighbours->Dump(dump);
    QHDumpProperties(dump);
    std::string text = dump.Text();
    return QHReplaceTextFile(target.CStr(), &WriteText, &text);
}
