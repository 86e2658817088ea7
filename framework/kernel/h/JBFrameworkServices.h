#pragma once
// The framework's own small services, which the application creates and
// registers at start-up: the clipboard service (named clipboards of typed
// items, clipboard 0 mirrored onto the system clipboard as text), the name
// map (the resource configuration's "scheme://name/value" entries) and the
// periodic clock (real time, at most a fixed step per tick). Beside them the
// framework class director, which registers the framework's message classes.

#include <cstdint>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/kernel/h/JBUnknown.h"

class cIJBFrameWork;
class cIJBString;

// ---------------------------------------------------------------- clipboard

constexpr uint32_t kJBIID_cIJBClipboardItem = 0x07EC0006;
constexpr uint32_t kJBIID_cIJBClipboard = 0x87EC000B;
constexpr uint32_t kJBIID_cIJBClipboardService = 0x07EC0010;
constexpr uint32_t kJBSID_ClipboardService = 0x27EBFFFD;
constexpr int32_t kJBClipboardServicePriority = 1250100;

// Item format of text; its data object is a framework string.
constexpr uint32_t kJBClipboardFormatText = 0x67EC001D;

// Posted (format changes) or sent (open, close) through the second message
// server while a clipboard's notifications are on: {kind, 0, clipboard id,
// value}. The value is 1 for opened, 0 for closed, else the changed format
// (0xFFFFFFFF for all formats). The clipboard object itself does not fit a
// 32-bit record word: receivers find it by id through the service.
constexpr uint32_t kJBMsgClipboardChanged = 0x87EC0025;

// Clipboard ids with a meaning of their own.
constexpr int32_t kJBClipboardAll = -1;
constexpr int32_t kJBClipboardAny = -2;
constexpr int32_t kJBClipboardNone = -3;  // also "not set"
constexpr uint32_t kJBClipboardAllFormats = 0xFFFFFFFFu;

// One typed data item: a format id and a counted data object (may be null).
class cIJBClipboardItem : public cIJBUnknown {
public:
    virtual uint32_t GetFormat() = 0;
    // The data object's QueryInterface; false without a data object.
    virtual bool QueryData(uint32_t iid, void** out) = 0;
    // No reference for the caller.
    virtual cIJBUnknown* GetData() = 0;

protected:
    virtual ~cIJBClipboardItem() = default;
};

// A named clipboard: at most one item per format, ascending by format id.
// Every operation takes the clipboard's own recursive lock.
class cIJBClipboard : public cIJBUnknown {
public:
    virtual bool Open() = 0;
    // Empties the clipboard.
    virtual bool Close() = 0;
    virtual int32_t GetClipboardID() = 0;
    virtual void SetClipboardID(int32_t id) = 0;
    virtual bool GetNotify() = 0;
    virtual void SetNotify(bool notify) = 0;
    virtual uint32_t GetChangeCount() = 0;
    virtual bool HasFormat(uint32_t format) = 0;
    // With a null array, stores the number of formats in count; else fills
    // at most count format ids, ascending, and stores the number filled.
    // Returns count.
    virtual uint32_t GetFormats(uint32_t* formats, uint32_t& count) = 0;
    virtual bool QueryFormatItem(uint32_t format, uint32_t iid, void** out) = 0;
    // No reference for the caller.
    virtual cIJBClipboardItem* GetFormatItem(uint32_t format) = 0;
    // Stores item under its format (replacing the one there); with
    // replaceAll, every other item goes first. One notification in all.
    virtual bool SetFormatItem(cIJBClipboardItem* item, bool replaceAll) = 0;
    // kJBClipboardAllFormats removes every item.
    virtual bool RemoveFormat(uint32_t format) = 0;
    virtual bool Reserved16(JBWord a, JBWord b, JBWord c) = 0;  // false
    // The text item's text; false without one.
    virtual bool GetText(cIJBString& out) = 0;
    virtual bool Reserved18(JBWord a, JBWord b, JBWord c, JBWord d) = 0;  // false
    virtual bool SetText(const cIJBString& text, bool replaceAll) = 0;

protected:
    virtual ~cIJBClipboard() = default;
};

// The clipboard service. Forwarders take a clipboard id: kJBClipboardAny
// asks the clipboards in ascending id order until one answers true,
// kJBClipboardAll calls every clipboard.
class cIJBClipboardService : public cIJBUnknown {
public:
    // Makes clipboard 0 and opens it.
    virtual bool Init() = 0;
    // Closes and drops every clipboard.
    virtual bool Shutdown() = 0;
    virtual uint32_t GetClipboardCount() = 0;
    // No reference for the caller; null when absent.
    virtual cIJBClipboard* GetClipboard(int32_t id) = 0;
    // The rule of cIJBClipboard::GetFormats, each entry with a reference.
    virtual uint32_t GetClipboards(cIJBClipboard** clipboards, uint32_t& count) = 0;
    // Replaces a clipboard of the same id, and opens the new one.
    virtual bool AddClipboard(cIJBClipboard* clipboard) = 0;
    // kJBClipboardAll drops every clipboard; false for an absent id.
    virtual bool RemoveClipboard(int32_t id) = 0;
    virtual bool RemoveClipboardObject(cIJBClipboard* clipboard) = 0;
    virtual bool HasFormat(uint32_t format, int32_t clipboardId) = 0;
    // kJBClipboardAll gathers the formats of every clipboard into the array.
    virtual uint32_t GetFormats(uint32_t* formats, uint32_t& count, int32_t clipboardId) = 0;
    // The first clipboard (ascending id) with the format, or kJBClipboardNone.
    virtual int32_t FindClipboardWithFormat(uint32_t format) = 0;
    virtual bool QueryFormatItem(uint32_t format, uint32_t iid, void** out, int32_t clipboardId) = 0;
    // With kJBClipboardAll every clipboard is set and the answer is false.
    virtual bool SetFormatItem(cIJBClipboardItem* item, bool replaceAll, int32_t clipboardId) = 0;
    virtual bool RemoveFormat(uint32_t format, int32_t clipboardId) = 0;
    virtual bool Reserved17(JBWord a, JBWord b, JBWord c, int32_t clipboardId) = 0;
    virtual bool GetText(cIJBString& out, int32_t clipboardId) = 0;
    virtual bool Reserved19(JBWord a, JBWord b, JBWord c, int32_t clipboardId) = 0;
    virtual bool SetText(const cIJBString& text, bool replaceAll, int32_t clipboardId) = 0;

protected:
    ~cIJBClipboardService() = default;
};

// New objects, each with one reference for the caller. A new clipboard has
// the id kJBClipboardNone, is closed and has notifications off.
cIJBClipboardItem* JBCreateClipboardItem(uint32_t format, cIJBUnknown* data);
cIJBClipboard* JBCreateClipboard();

// ---------------------------------------------------------------- name map

constexpr uint32_t kJBIID_cIJBStringMap = 0xA237613C;
constexpr uint32_t kJBSID_StringMapService = 0x25076B9E;
constexpr int32_t kJBStringMapServicePriority = 10000010;

using JBStringMapEnumFn = void (*)(const cIJBString& name, const cIJBString& value, JBWord user);

// Entries {scheme, name, value}, kept by scheme (compared byte by byte) and,
// within a scheme, in the order they were added. For the main thread.
class cIJBStringMap : public cIJBUnknown {
public:
    // text is scheme "://" name "/" value; anything after a further "/" is
    // dropped. A text without "://" stores nothing and gives false; without
    // a "/" after the name the value is empty.
    virtual bool AddEntry(const cIJBString& text) = 0;
    // Removes the first entry of the scheme, when there is one. True.
    virtual bool RemoveEntry(const char* scheme) = 0;
    // The value of the first entry of the scheme with that name (exact
    // case); false when there is none.
    virtual bool FindValue(const char* scheme, const cIJBString& name, cIJBString& out) = 0;
    // out = scheme "://" name "/" value; false for a null scheme.
    virtual bool FormatEntry(const char* scheme, const cIJBString& name, const cIJBString& value,
                             cIJBString& out) = 0;
    // Calls function for every entry of the scheme, in order of addition.
    // False when the function or the user value is null.
    virtual bool EnumerateScheme(const char* scheme, JBStringMapEnumFn function, JBWord user) = 0;

protected:
    ~cIJBStringMap() = default;
};

// ---------------------------------------------------------------- periodic clock

constexpr uint32_t kJBIID_cIJBPeriodicService = 0x48E9562E;
constexpr uint32_t kJBSID_PeriodicService = 0x68E9565A;
constexpr int32_t kJBPeriodicServicePriority = -1999999;
constexpr uint32_t kJBPeriodicDefaultMaxStep = 2000;

// A clock in milliseconds that follows real time once per framework tick but
// never moves by more than the maximum step in one tick: time lost to a
// stall is dropped, not caught up.
class cIJBPeriodicService : public cIJBUnknown {
public:
    virtual uint32_t GetTime() = 0;
    virtual uint32_t GetLastStep() = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual void SetMaxStep(uint32_t step) = 0;

protected:
    ~cIJBPeriodicService() = default;
};

// The periodic service's primary interface (the system-service id answers
// it): the service with one operation more.
class cIJBPeriodicSystemService : public cIJBSystemService {
public:
    // Moves the clock: the next tick reads offset plus the stopwatch.
    virtual void SetOffset(uint32_t offset) = 0;

protected:
    ~cIJBPeriodicSystemService() = default;
};

// ---------------------------------------------------------------- creation

// New services, each with one reference for the caller.
cIJBSystemService* JBCreateClipboardService();
cIJBSystemService* JBCreateStringMapService();
cIJBSystemService* JBCreatePeriodicService();

// Creates the three services and registers them with framework, in the
// application's order: periodic clock, name map, clipboard. True when all
// three were registered.
bool JBRegisterFrameworkServices(cIJBFrameWork& framework);
