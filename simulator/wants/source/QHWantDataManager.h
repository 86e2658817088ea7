#pragma once
// Messages of the want data manager.

#include <cstdint>

// Posted by the manager when a watched folder changed; its delivery reloads.
constexpr uint32_t kQHMsgWantReload = 0x0DABA8B9;
// Sent by the folder watchers.
constexpr uint32_t kQHMsgWantFolderChanged = 0x6AE76406;
