#pragma once
// The main toolbar as the simulator sees it: whether it holds dialogs back,
// and the live-mode camera it drives. The user interface library implements
// it; headless runs have none (GetMainToolbar answers null).

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

// The type the framework's main-toolbar accessor answers.
constexpr uint32_t kJBIID_cIQHMainToolbar = 0x292DB38C;

class cIQHMainToolbar : public cIJBUnknown {
public:
    // True while the toolbar holds dialogs back.
    virtual bool IsBlocking() = 0;
    virtual void CenterCameraOnObject(int16_t objectId) = 0;
    // 0 stops following.
    virtual void FollowObject(int16_t objectId) = 0;
    // The toolbar's mode (10 while a snapshot is being taken).
    virtual int32_t GetMode() { return 0; }
    // Redraws the funds display after the funds were set from outside the
    // simulation (the money cheats).
    virtual void RefreshFunds() {}

protected:
    ~cIQHMainToolbar() = default;
};
