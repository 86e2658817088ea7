#pragma once
// Window procedures and the small helpers that build and send window message
// records.
//
// A window procedure is a counted object attached to a window; the window
// offers each record to it before its own handling. cJBWinProcBase splits a
// record by kind into one overridable handler per kind, so a procedure
// overrides only what it cares about.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

struct cJBWinMessage;
class cIJBString;
class cIJBWin;
class cIJBWinGen;
class cIJBWinMessageServer;

constexpr uint32_t kJBIID_cIJBWinProc = 0x22E85D8E;
constexpr uint32_t kJBIID_cIQHDirectories = 0xEBABD35C;
constexpr uint32_t kJBSID_ContentPackManifest = 0x17AA3541;
constexpr uint32_t kJBIID_cIQHContentPackManifest = 0x47AA34DA;

// Window message kinds. Mouse kinds carry x and y in the low halves of
// words 1 and 2 and the modifier and button flags in the upper half of word 3.
constexpr uint32_t kJBWinMsgKeyDown = 5;  // word 3 is 1 on the first press
constexpr uint32_t kJBWinMsgKeyUp = 6;
constexpr uint32_t kJBWinMsgButton1Down = 7;
constexpr uint32_t kJBWinMsgButton2Down = 8;
constexpr uint32_t kJBWinMsgButton3Down = 9;
constexpr uint32_t kJBWinMsgButton1Up = 10;
constexpr uint32_t kJBWinMsgButton2Up = 11;
constexpr uint32_t kJBWinMsgButton3Up = 12;
constexpr uint32_t kJBWinMsgMouseMove = 13;
constexpr uint32_t kJBWinMsgMouseWheel = 14;
constexpr uint32_t kJBWinMsgMouseEnter = 19;
constexpr uint32_t kJBWinMsgMouseExit = 20;
constexpr uint32_t kJBWinMsgOwnerProcSet = 0xA2BF8AD5;
constexpr uint32_t kJBWinMsgOwnerProcCleared = 0xA2BF8AD6;
constexpr uint32_t kJBWinMsgOwnerProcReady = 0xA2BF8AD8;
constexpr uint32_t kJBWinMsgBubbled = 0x67D46195;

// The application's user-data directories, answered by the application
// object. Directory ids name folders of the user's data tree.
constexpr uint32_t kJBUserDirectoryMain = 0x4C4324C5;
constexpr uint32_t kJBUserDirectoryAlternate = 0x8CE453ED;

using JBDirectoryList = std::vector<std::string>;

class cIQHDirectories : public cIJBUnknown {
public:
    // Sets the entry of id in the table that secondTable chooses, or removes
    // it there when path is null.
    virtual bool SetDirectory(uint32_t id, JBWord extra, const char* path, bool secondTable, JBWord extra2) = 0;
    // False for a null out; else out is replaced by the directory's path.
    virtual bool GetDirectory(uint32_t id, cIJBString* out, JBWord a, JBWord b, JBWord c) = 0;
    virtual bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord a, JBWord b, JBWord c) = 0;
    virtual bool HasDirectory(uint32_t id) = 0;

protected:
    ~cIQHDirectories() = default;
};

// Content-pack manifest lookups: each finds an entry and asks it for iid.
class cIQHContentPackManifest : public cIJBUnknown {
public:
    virtual bool QueryEntry(JBWord key, uint32_t iid, void** out) = 0;
    virtual bool QueryEntryForObject(cIJBUnknown* object, uint32_t iid, void** out) = 0;

protected:
    ~cIQHContentPackManifest() = default;
};

class cIJBWinProc : public cIJBUnknown {
public:
    // True when the record was handled.
    virtual bool DoWinProcMessage(cIJBWin* window, const cJBWinMessage& message) = 0;
    virtual bool DoWinMsg(cIJBWin* window, uint32_t kind, uint32_t word1, uint32_t word2, uint32_t word3) = 0;

protected:
    virtual ~cIJBWinProc() = default;
};

// The base of window procedures. Handlers answer what a procedure that
// handles nothing should answer; mouse handlers get signed client
// coordinates and the modifier flags (the upper half of word 3).
class cJBWinProcBase : public cIJBWinProc, public cJBHeapObject {
public:
    cJBWinProcBase() = default;
    cJBWinProcBase(const cJBWinProcBase&) = delete;
    cJBWinProcBase& operator=(const cJBWinProcBase&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool DoWinProcMessage(cIJBWin* window, const cJBWinMessage& message) override;
    bool DoWinMsg(cIJBWin* window, uint32_t kind, uint32_t word1, uint32_t word2, uint32_t word3) override;
    ~cJBWinProcBase() override = default;

    virtual bool OnOwnerProcSet(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnOwnerProcCleared(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnA2BF8AD3(cIJBWin* window, uint32_t value);
    virtual bool OnA2BF8AD2(cIJBWin* window, uint32_t value);
    virtual bool OnA2BF8AD0(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnA2BF8AD1(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnKind18(cIJBWin* window, uint32_t value);
    virtual bool OnKind3(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnBubbledMessage(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnKeyDown(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnKeyUp(cIJBWin* window, const cJBWinMessage& message);
    virtual bool OnButton1Down(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers);
    // Unhandled, the press bubbles up the parents as kJBWinMsgBubbled.
    virtual bool OnButton2Down(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers);
    virtual bool OnMouseMove(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers);
    virtual bool OnButton1Up(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers);
    virtual bool OnMouseSpare(cIJBWin* window, int32_t x, int32_t y, uint32_t modifiers);
    // other: the window the mouse left (enter) or enters (exit), or 0.
    virtual bool OnMouseEnter(cIJBWin* window, uint32_t other);
    virtual bool OnMouseExit(cIJBWin* window, uint32_t other);
    virtual bool OnKind28(cIJBWin* window);

    uint32_t GetRefCount() const { return mRefCount; }

private:
    uint32_t mRefCount = 0;
};

// ---------------------------------------------------------------- sending

// Posts through the window's manager; false for a null window or one
// without a manager.
bool SendWinMessageRecord(cIJBWin* window, const cJBWinMessage& record);
bool SendWinMessage(cIJBWin* window, uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
// Hands the record to the target's DoMessage at once; false for null.
bool DispatchWinMessageRecord(cIJBWin* target, const cJBWinMessage& record);
bool DispatchWinMessage(cIJBWin* target, uint32_t kind, uint32_t a, uint32_t b, uint32_t c);
// Tells a generic window's own window that its owner procedure is ready.
bool NotifyWinGenManager(cIJBUnknown* object);
// Releases what out held, then asks the object for its generic window.
bool QueryWinGen(cIJBUnknown* object, cIJBWinGen** out);
bool WinGenCall18(cIJBWin* window, uint32_t id, cIJBUnknown* object);
bool WinGenCall6(cIJBWin* window, uint32_t bits, bool on);
// Both values are clamped to 0..255.
bool WinGenSetByteParams(cIJBWin* window, int32_t a, int32_t b);
// Sets (or creates) the window's property under key to an unsigned value.
bool SetWinUIntProperty(cIJBWin* window, uint32_t key, uint32_t value);

// The message kinds a window listens to on the window-message server.
using JBWinMessageIdSet = std::set<uint32_t>;
bool SetInsert(JBWinMessageIdSet& set, uint32_t id);
// Subscribes (or unsubscribes) the window's message target to each id, in
// ascending order; server null means the framework's. False when the server
// or the window's target is missing.
bool SubscribeWinToMessages(const JBWinMessageIdSet& ids, cIJBWinMessageServer* server, cIJBWin* window);
bool UnsubscribeWinFromMessages(const JBWinMessageIdSet& ids, cIJBWinMessageServer* server, cIJBWin* window);

// ---------------------------------------------------------------- application services

// Forward to the application's directories; false when it has none.
bool QueryUserDirectoryEx(uint32_t id, JBWord extra, const char* path, bool secondTable, JBWord extra2);
bool GetUserDirectory(uint32_t id, cIJBString* out, JBWord a, JBWord b, JBWord c);
bool GetUserDirectoryList(uint32_t id, JBDirectoryList* out, JBWord a, JBWord b, JBWord c);
bool QueryUserDirectory(uint32_t id);

// Content-pack manifest lookups; false when the service is missing.
bool GetContentPackService(JBWord key, uint32_t iid, void** out);
bool GetContentPackServiceB(cIJBUnknown* object, uint32_t iid, void** out);
