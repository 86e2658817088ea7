#include "simulator/behaviour/h/QHObjectErrorReport.h"

#include <string>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKFile.h"
#include "framework/io/h/XKTextFile.h"
#include "framework/kernel/h/JBAutoAnswers.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"
#include "framework/system/h/XKSysInfo.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHBehaviourDumps.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHTreeStack.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

namespace {

// The user folder that takes logs and reports.
constexpr uint32_t kLogsFolder = 0x4D4896BA;
// The names of the simulator globals: entry i + 1 of this list.
constexpr uint32_t kGlobalNamesList = 129;
constexpr uint32_t kLabelGroup = 0x7FE59FD0;
constexpr int32_t kSimulatorGlobalCount = 56;

sQHErrorReportServices gServices;
// Reports run on the main thread only; the flag keeps a report that a
// nested error asks for from starting inside another.
bool gReporting = false;

// Whatever happens inside the report, the guard and the detail text are
// cleared when it ends.
class cReportScope {
public:
    explicit cReportScope(cIQHSimulatorSystem* system) : mSystem(system) { gReporting = true; }
    ~cReportScope() {
        if (mSystem)
            mSystem->SetErrorText(cXKString());
        gReporting = false;
    }
    cReportScope(const cReportScope&) = delete;
    cReportScope& operator=(const cReportScope&) = delete;

private:
    cIQHSimulatorSystem* mSystem;
};

void AppendRouteCallbackDetail(int16_t code, cXKString& text) {
    text.SetCStr(code == kQHVMErrorPreRouteCallback ? "Trying to route while in an pre route callback."
                                                     : "Trying to route while in an along route callback.");
    sQHRouteCallbackRecord first;
    sQHRouteCallbackRecord second;
    if (!gServices.routeCallbackRecord || !gServices.routeCallbackRecord(0, &first))
        return;
    if (!gServices.routeCallbackRecord(1, &second))
        second = sQHRouteCallbackRecord();
    if (first.el == 0)
        return;
    const cXKString head(text);
    if (second.el == 0) {
        text.Format("%s \n(el=%d, nd=%d, onObj=%d, stk=%d).", head.CStr(), first.el, first.nd, first.onObj,
                    first.stk);
    } else {
        text.Format("%s \n(el=%d, nd=%d, onObj=%d, stk=%d), \n(el=%d, nd=%d, onObj=%d, stk=%d).", head.CStr(),
                    first.el, first.nd, first.onObj, first.stk, second.el, second.nd, second.onObj, second.stk);
    }
}

const char* BoolText(bool on) { return on ? "true\n" : "false\n"; }

// The file's path, or false when there is no logs folder (nothing is ever
// written relative to the working directory).
bool ReportPath(cIQHSimulatorSystem* system, cXKString& path) {
    cXKString prefix;
    cXKString raw;
    if (gServices.neighbourhoodPrefix && gServices.neighbourhoodPrefix(raw))
        QHSafeNeighbourhoodPrefix(raw.CStr(), prefix);
    else
        prefix.SetCStr("NbhdUnknown");
    int32_t tick = 0;
    if (cIQHSimulator* simulator = QHGetSimulator())
        tick = static_cast<int32_t>(simulator->GetTickCount());
    if (tick == 0) {
        // A report before the first tick must not overwrite an earlier one.
        cXKRandom* random = system ? system->GetRandom() : nullptr;
        tick = random ? static_cast<int32_t>(random->NextBelow(2147483647u)) + 1 : 1;
    }
    cXKString name;
    name.Format("ObjectError_%s_t%d.txt", prefix.CStr(), tick);
    return QHLogsFilePath(name.CStr(), path);
}

bool WriteReport(cXKTextFile& file, cIQHObjectInstance& object, cIQHSimulatorSystem* system) {
    cXKString text;
    QHFormatReportHead(text);
    cXKString stack;
    object.DumpStackState(stack);
    text.AppendString(stack);
    text.AppendCStr("\n\nGlobal Simulator Variables\n");
    if (cIQHSimulator* simulator = QHGetSimulator())
        QHAppendSimulatorGlobals(simulator, text);
    text.AppendCStr("\n\nOther Simulator Details:\n");
    text.AppendCStr("All Menus On = ");
    text.AppendCStr(BoolText(system && system->IsShowAllMenusOn()));
    text.AppendCStr("Move Objects On = ");
    text.AppendCStr(BoolText(system && system->GetMoveFlag()));
    cQHStringTextStream dump;
    dump.WriteCString("\n\nMy Object:\n");
    QHDumpObjectDetails(&object, dump);
    dump.WriteCString("\n\nInventory contents:\n");
    QHDumpInventories(&object, dump);
    dump.WriteCString("\n\n");
    cQHTreeStack* treeStack = object.GetTreeStack();
    cQHTreeStackFrame* top = treeStack ? treeStack->GetTopFrame() : nullptr;
    cIQHObjectManager* manager = QHGetObjectManager();
    if (cIQHObjectInstance* stackObject = top && manager ? manager->GetObjectById(top->GetStackObjectId()) : nullptr) {
        dump.WriteCString("Current Stack Object:\n");
        QHDumpObjectDetails(stackObject, dump);
        dump.WriteCString("\n\n");
    }
    QHDumpLotObjects(dump, false);
    if (cIQHNeighbourRegistry* registry = QHGetNeighbourRegistry())
        registry->Dump(dump);
    QHDumpProperties(dump);
    text.AppendChars(dump.Text().data(), static_cast<uint32_t>(dump.Text().size()));
    uint32_t n = text.Length();
    return file.Write(text.CStr(), n) && n == text.Length();
}

void SendObjectErrorMessage(cIQHObjectInstance& object, const cXKString& message) {
    cIJBMessageServer* server = GetMessageServer();
    if (!server)
        return;
    cJBRefPtr<cIJBMessage> note = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessageObjectError));
    if (!note)
        return;
    cQHTreeStack* treeStack = object.GetTreeStack();
    cJBRefPtr<cXKString> text(new cXKString(message));
    note->SetString(text.Get());
    note->SetData1(static_cast<JBWord>(static_cast<uint16_t>(object.GetObjectId())));
    note->SetData2Ptr(&object);
    note->SetData3Ptr(treeStack ? treeStack->GetTopFrame() : nullptr);
    server->Send(note.Get());
}

int32_t AnswerToChoice(const std::string& answer) {
    if (answer == "reset")
        return kQHObjectErrorReset;
    if (answer == "delete")
        return kQHObjectErrorDelete;
    return kQHObjectErrorTrace;
}

}  // namespace

void QHSetErrorReportServices(const sQHErrorReportServices& services) { gServices = services; }

bool QHIsReportingObjectError() { return gReporting; }

void QHFormatVMError(int16_t code, cIJBString& out) {
    cIQHSimulatorSystem* system = GetKynSystem();
    const cIJBString* detail = system ? system->GetErrorText() : nullptr;
    const bool hasDetail = detail && detail->Length() != 0;
    cXKString text;
    if (code == kQHVMErrorPreRouteCallback || code == kQHVMErrorAlongRouteCallback) {
        AppendRouteCallbackDetail(code, text);
    } else if (code == kQHVMErrorScriptCheck || code == kQHVMErrorDetailText) {
        if (hasDetail)
            text.AssignString(*detail);
        out.AssignString(text);
        return;
    } else if (const char* fixed = QHGetVMErrorText(code)) {
        text.SetCStr(fixed);
    } else {
        text.Format("Unrecognized error condition : %d", code);
    }
    if (hasDetail) {
        const cXKString message(text);
        text.Format("%s\n%s", message.CStr(), detail->CStr());
    }
    out.AssignString(text);
}

bool QHGetObjectErrorText(cIQHObjectInstance& object, cIJBString& out) {
    cQHTreeStack* treeStack = object.GetTreeStack();
    if (!treeStack)
        return false;
    QHFormatVMError(treeStack->GetError(), out);
    return true;
}

void QHFormatReportHead(cIJBString& out) {
    cXKString version;
    cXKVersionInfo().GetFileVersion(version);
    out.Format("Build: %s\nat %s\n\n", version.CStr(), QHBuildStamp());
}

void QHAppendSimulatorGlobals(cIQHSimulator* simulator, cIJBString& out) {
    for (int32_t i = 0; i < kSimulatorGlobalCount; ++i) {
        const cXKLocalizedString name(kGlobalNamesList, static_cast<uint32_t>(i + 1), kLabelGroup);
        cXKString line;
        line.Format("%s = %d\n", name.CStr(), simulator ? simulator->GetSimulatorGlobal(i) : 0);
        out.AppendString(line);
    }
}

bool QHLogsFilePath(const char* fileName, cIJBString& out) {
    cXKString folder;
    if (!fileName || !GetUserDirectory(kLogsFolder, &folder, 0, 0, static_cast<JBWord>(-1)) ||
        folder.Length() == 0)
        return false;
    const char last = folder.CStr()[folder.Length() - 1];
    out.Format("%s%s%s", folder.CStr(), last == '/' || last == '\\' ? "" : "/", fileName);
    return true;
}

void QHSafeNeighbourhoodPrefix(const char* text, cIJBString& out) {
    std::string safe;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            safe.push_back(c);
    }
    out.SetCStr(safe.empty() ? "NbhdUnknown" : safe.c_str());
}

void QHReportObjectError(cIQHObjectInstance& object, bool cancelOnly, void (*resetNotice)(cIQHObjectInstance&)) {
    if (gReporting)
        return;
    cIQHSimulatorSystem* system = GetKynSystem();
    cReportScope scope(system);

    cXKString message;
    QHGetObjectErrorText(object, message);
    SendObjectErrorMessage(object, message);

    cXKString name;
    object.GetName(name);
    const int16_t id = object.GetObjectId();
    cXKString text;
    text.Format("An error occurred in object \"%s\" #%d, \n", name.CStr(), id);

    cXKString path;
    bool saved = false;
    if (ReportPath(system, path)) {
        cJBRefPtr<cXKTextFile> file(new cXKTextFile(path));
        if (file->Open(kJBFileAccessWrite, kJBFileCreateAlways, kJBFileShareRead)) {
            saved = WriteReport(*file, object, system);
            saved = file->Close() && saved;
        }
    }
    if (saved) {
        cXKString tail;
        tail.Format("Error: %s\n The stack trace is saved in \"%s\".", message.CStr(), path.CStr());
        text.AppendString(tail);
    } else {
        text.AppendCStr(" The stack trace could not be saved.");
    }

    if (!system || !system->ShowFullObjectErrors())
        return;
    std::string answer;
    const bool answered = GetAutoAnswer(kQHObjectErrorAnswerKey, &answer);
    if (!answered && !gServices.showDialog)
        return;

    cIQHSimulator* simulator = QHGetSimulator();
    const bool editorLink = simulator && simulator->GetAttachment();
    sQHErrorDialogRequest request;
    request.title = "Object Error";
    request.text = text.CStr();
    request.buttons[0] = editorLink && !cancelOnly ? "Trace" : "Cancel";
    request.results[0] = kQHObjectErrorTrace;
    request.buttonCount = 1;
    if (!cancelOnly) {
        request.buttons[1] = "Reset";
        request.results[1] = kQHObjectErrorReset;
        request.buttons[2] = "Delete";
        request.results[2] = kQHObjectErrorDelete;
        request.buttonCount = 3;
    }

    system->SuppressErrorDialogs();
    int32_t choice = kQHObjectErrorTrace;
    if (answered) {
        choice = AnswerToChoice(answer);
    } else {
        choice = gServices.showDialog(request);
        if (choice < 0) {
            system->ReleaseErrorDialogs();
            return;
        }
    }

    if (cancelOnly) {
        system->ReleaseErrorDialogs();
        return;
    }
    switch (choice) {
        case kQHObjectErrorReset:
            if (resetNotice)
                resetNotice(object);
            object.ResetObject(nullptr, 0);
            system->ReleaseErrorDialogs();
            break;
        case kQHObjectErrorDelete:
            if (resetNotice)
                resetNotice(object);
            system->ReleaseErrorDialogs();
            if (cIQHObjectManager* manager = object.GetObjectModule() ? object.GetObjectModule()
                                                                     : QHGetObjectManager())
                manager->DeleteObject(id);
            break;
        default:
            if (editorLink) {
                if (cIJBMessageServer* server = GetMessageServer()) {
                    cJBRefPtr<cIJBMessage> open =
                        cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMessageOpenFailingTree));
                    if (open) {
                        open->SetData1(static_cast<JBWord>(static_cast<uint16_t>(id)));
                        server->Send(open.Get());
                    }
                }
            }
            if (cQHTreeStack* treeStack = object.GetTreeStack())
                treeStack->ClearError();
            system->ReleaseErrorDialogs();
            break;
    }
}
