#pragma once
// The folder watcher: watches one folder (and, when asked, every folder
// below it) on a thread of its own and reports each change as the framework
// message kJBMsgFolderChanged, delivered on the main thread by the message
// server: to one receiver when one is set, else to every subscriber of the
// message. Its first data word is the watcher's message data and its string
// the folder's path.
//
// Use: create through the component object, Init, SetReceiver, Configure,
// Start; finally Stop (or Shutdown) and Release.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBMessageTarget;
class cIJBString;

constexpr uint32_t kJBCLSID_cJBPersistDirectoryWatcher = 0xE953DA68;
constexpr uint32_t kJBIID_cIJBPersistDirectoryWatcher = 0xE953DA64;
constexpr uint32_t kJBMsgFolderChanged = 0x6AE76406;

// Kinds of change (the filter).
constexpr uint32_t kJBWatchFileNames = 0x01;
constexpr uint32_t kJBWatchFolderNames = 0x02;
constexpr uint32_t kJBWatchAttributes = 0x04;
constexpr uint32_t kJBWatchSizes = 0x08;
constexpr uint32_t kJBWatchLastWrites = 0x10;
constexpr uint32_t kJBWatchSecurity = 0x20;
// Flags.
constexpr uint32_t kJBWatchSubtree = 0x01;
constexpr uint32_t kJBWatchFirstChangeOnly = 0x02;

class cIJBPersistDirectoryWatcher : public cIJBUnknown {
public:
    virtual uint32_t GetFlags() = 0;
    virtual bool Init() = 0;
    // Stops a running watcher and lets the receiver go.
    virtual bool Shutdown() = 0;
    // True when the thread was started: the watcher is idle, has a filter
    // and a path.
    virtual bool Start() = 0;
    // False when the watcher was not running; else waits up to 3 seconds for
    // its thread to end.
    virtual bool Stop() = 0;
    virtual void SetReceiver(cIJBMessageTarget* receiver) = 0;
    virtual void SetMessageData(uint32_t data) = 0;
    // Ignored while running.
    virtual void Configure(const cIJBString& path, uint32_t filter, uint32_t flags) = 0;
    virtual bool IsRunning() = 0;
    virtual void GetPath(cIJBString& out) = 0;
    virtual uint32_t GetFilter() = 0;

protected:
    virtual ~cIJBPersistDirectoryWatcher() = default;
};

// The creator for the component object (count 0).
cIJBUnknown* JBCreateDirectoryWatcher();
