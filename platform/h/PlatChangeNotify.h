#pragma once
// Change notifications on a folder: a waitable handle that becomes
// signalled when something the filter asks about changes in the folder (and,
// when asked, in every folder below it, also those made later). A helper
// thread reads the system's notifications and signals the handle.
//
// The handle behaves like an auto-reset event: a wait that ends on it takes
// the signal, and any change after that signals it again, so nothing that
// happens between two waits is lost. It waits together with other waitables
// through WaitForMultiple.

#include <cstdint>
#include <string_view>

#include "platform/h/PlatSync.h"

namespace plat {

// Filter bits.
constexpr uint32_t kNotifyFileName = 0x01;    // files created, deleted or moved
constexpr uint32_t kNotifyDirName = 0x02;     // the same for folders
constexpr uint32_t kNotifyAttributes = 0x04;
constexpr uint32_t kNotifySize = 0x08;        // written
constexpr uint32_t kNotifyLastWrite = 0x10;   // written, or closed after writing
constexpr uint32_t kNotifySecurity = 0x100;   // permissions or owner

class ChangeNotification;

// Starts watching; null when the path is not a folder, the filter has none of
// the bits above, or the system refuses.
ChangeNotification* FindFirstChangeNotification(std::string_view path, bool watchSubtree, uint32_t filter);
// Re-arms the handle for the next change; false for null.
bool FindNextChangeNotification(ChangeNotification* notification);
// Stops the helper thread and frees the handle; nobody may wait on it any
// more. False for null.
bool FindCloseChangeNotification(ChangeNotification* notification);
// The handle to wait on, or null.
Waitable* GetChangeNotificationHandle(ChangeNotification* notification);

}  // namespace plat
