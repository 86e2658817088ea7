#pragma once
// What happens when an object's trees fail: the error code turned into a
// message, and the object error report, which saves the stack trace and
// the simulator state to a file in the logs folder and lets the user (or a
// stored automatic answer) trace, cancel, reset or delete the object.
// Reports run one at a time; one asked for while another runs does nothing.

#include <cstdint>

class cIJBString;
class cIQHObjectInstance;
class cIQHSimulator;

// The message the report sends first: its string is the error message,
// data word 1 the object id, word 2 the object and word 3 the top frame of
// its tree stack (both pointers, valid only while the message is handled).
constexpr uint32_t kQHMessageObjectError = 0x0E0BB1C7;
// Asks the behaviour editor to open the failing tree (data word 1: the
// object id).
constexpr uint32_t kQHMessageOpenFailingTree = 133;
// The key under which an automatic answer ("trace", "reset" or "delete")
// replaces the dialog.
constexpr const char* kQHObjectErrorAnswerKey = "objecterror";

// The choices of the report dialog.
enum eQHObjectErrorChoice : int32_t {
    kQHObjectErrorTrace = 0,  // "Trace" with the behaviour editor, else "Cancel"
    kQHObjectErrorReset = 1,
    kQHObjectErrorDelete = 2,
};

// One of the router's two route-callback records: where the callback that
// tried to route was running.
struct sQHRouteCallbackRecord {
    int16_t el = 0;
    uint16_t nd = 0;
    int16_t onObj = 0;
    int16_t stk = 0;
};

// The report dialog as it is to be shown.
struct sQHErrorDialogRequest {
    const char* title = "";
    const char* text = "";
    uint8_t red = 192;
    uint8_t green = 192;
    uint8_t blue = 192;
    // Button labels with their result numbers, in order.
    int32_t buttonCount = 0;
    const char* buttons[3] = {};
    int32_t results[3] = {};
};

// The parts of the report that other subsystems own. Every member may be
// null: the report then goes on without that part.
struct sQHErrorReportServices {
    // The router's record 0 or 1; null or false: there is no router.
    bool (*routeCallbackRecord)(int32_t index, sQHRouteCallbackRecord* out) = nullptr;
    // The current neighbourhood's file prefix; null or false: none.
    bool (*neighbourhoodPrefix)(cIJBString& out) = nullptr;
    // Makes the dialog and shows it modally through the main toolbar; the
    // chosen result number (0 without a toolbar), or -1 when no dialog could
    // be made. Null: no dialog class (a headless run).
    int32_t (*showDialog)(const sQHErrorDialogRequest& request) = nullptr;
};

// Replaces the whole table (a default table clears it).
void QHSetErrorReportServices(const sQHErrorReportServices& services);

// The message of an error code, with the simulator system's error detail
// text on a line of its own when there is one (for 155 and 158 the detail
// is the message).
void QHFormatVMError(int16_t code, cIJBString& out);
// The message of the error the object's tree stack holds; false without a
// tree stack.
bool QHGetObjectErrorText(cIQHObjectInstance& object, cIJBString& out);
// The report. resetNotice is the object class's notice before a reset or a
// delete (none for plain objects).
void QHReportObjectError(cIQHObjectInstance& object, bool cancelOnly,
                         void (*resetNotice)(cIQHObjectInstance& object) = nullptr);
// True while a report is being made.
bool QHIsReportingObjectError();

// text as one component of a file name: letters, digits, '_' and '-' only;
// "NbhdUnknown" when nothing is left.
void QHSafeNeighbourhoodPrefix(const char* text, cIJBString& out);

// The date and time of the build ("Dec 18 2026, 01:06:29"), set when the
// build is configured.
const char* QHBuildStamp();
// The head of every report file: "Build: <file version>\nat <build stamp>\n\n".
void QHFormatReportHead(cIJBString& out);
// The path of a file of that name in the logs folder (user folder
// 0x4D4896BA); false when there is no logs folder (reports are never
// written relative to the working folder).
bool QHLogsFilePath(const char* fileName, cIJBString& out);
// Appends one line "<name> = <value>" for each of the simulator's globals,
// the name from the globals' text list (empty when the list is missing),
// the value 0 without a simulator.
void QHAppendSimulatorGlobals(cIQHSimulator* simulator, cIJBString& out);
