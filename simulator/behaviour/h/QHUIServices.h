#pragma once
// What behaviour primitives ask of the user interface: the text notification
// service and the tutorial controller of the UI service manager, the lookup
// of windows and controls by GUID. The user-interface library implements them (completing each
// in its own slot order); tests fill them with fakes. A missing service
// makes the primitive take its no-interface path.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;

constexpr uint32_t kJBIID_cIQHTextNotificationService = 0x4BC50829;
constexpr uint32_t kJBIID_cIQHTutorialController = 0x4CD9DA98;

// Notification types.
enum eQHNotificationType : int32_t {
    kQHNotificationPerson = 0,
    kQHNotificationSystem = 1,
    kQHNotificationSystemDialog = 2,
    kQHNotificationBirthday = 3,
};

// Small messages that stay on screen for a while. The icon is a reference
// the UI resolves (an object definition or a person), or null.
class cIQHTextNotificationService : public cIJBUnknown {
public:
    // The new notification's id, -1 when refused.
    virtual int32_t PostNotification(int32_t type, const cIJBString& text, cIJBUnknown* icon, int16_t objectId) = 0;
    virtual bool UpdateNotification(int32_t id, const cIJBString& text, cIJBUnknown* icon, int16_t objectId,
                                    bool append) = 0;
    virtual void SetNotificationTimeout(int32_t id, int32_t timeout) = 0;
    virtual void SetNotificationPriority(int32_t id, int32_t priority) = 0;
    virtual bool RemoveNotification(int32_t id) = 0;
    // The notification runs tree treeId of object objectId when the player
    // uses it.
    virtual void SetNotificationEventTree(int32_t id, int16_t treeId, int16_t objectId) = 0;

protected:
    ~cIQHTextNotificationService() = default;
};

// The tutorial's hold on the game's controls, and its step panel. Controls
// are windows of the window library.
class cIQHTutorialController : public cIJBUnknown {
public:
    virtual void PressControl(cIJBUnknown* control) = 0;
    virtual void ClearControlState(cIJBUnknown* control) = 0;
    virtual void SetControlEnabled(cIJBUnknown* control, bool on) = 0;
    // Null: on no control.
    virtual void PlayControlEffect(cIJBUnknown* control) = 0;
    virtual void SetControlEventTree(cIJBUnknown* control, int16_t objectId, int16_t treeId) = 0;
    virtual void ResetControlState(cIJBUnknown* control) = 0;
    virtual void ResetAllEventTrees() = 0;
    virtual void SetControlVisible(cIJBUnknown* control, bool on) = 0;
    virtual void ShowTutorialStep(const cIJBString& title, const cIJBString& message, uint32_t elementId,
                                  int16_t value1, int16_t value2, bool modal) = 0;
    virtual void HideTutorialStep() = 0;

protected:
    ~cIQHTutorialController() = default;
};

// The window library's windows and controls by their 32-bit GUIDs (a seam
// of ours: the window manager finds them in its window tree). No reference
// is added; null when there is none.
class cIQHWindowLookup {
public:
    virtual cIJBUnknown* FindWindowByGuid(uint32_t guid) = 0;
    virtual cIJBUnknown* FindControlByGuid(cIJBUnknown* window, uint32_t guid) = 0;

protected:
    ~cIQHWindowLookup() = default;
};

// The UI services the primitives use, from the UI service manager and the
// component table; each null when absent.
cIQHTextNotificationService* QHGetNotificationService();
cIQHTutorialController* QHGetTutorialController();
cIQHWindowLookup* QHGetWindowLookup();
