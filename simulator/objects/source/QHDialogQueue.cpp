// The dialogs objects raise wait in a queue and are shown one at a time,
// only while the user interface has nothing modal up.
#include <atomic>
#include <set>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "simulator/behaviour/h/QHDialogRequest.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/objects/source/QHObjectModuleClass.h"

namespace {

std::atomic<cIQHModalQuery*> gModalQuery{nullptr};

// Every queued entry is the request's dialog interface.
cIQHWinProcDialog* RequestOf(const cJBRefPtr<cIJBUnknown>& entry) {
    return static_cast<cIQHWinProcDialog*>(entry.Get());
}

}  // namespace

void QHSetModalQuery(cIQHModalQuery* query) {
    gModalQuery.store(query, std::memory_order_relaxed);
}

cIQHModalQuery* QHGetModalQuery() {
    return gModalQuery.load(std::memory_order_relaxed);
}

cIJBUnknown* cQHObjectModule::FindDialogOfObject(cIQHObjectInstance* object) {
    const int16_t id = object ? object->GetObjectId() : 0;
    // The newest: an older request of the object may be closed already and
    // only wait to leave the queue.
    for (auto it = mDialogs.rbegin(); it != mDialogs.rend(); ++it)
        if (id != 0 && it->second == id)
            return it->first.Get();
    return nullptr;
}

bool cQHObjectModule::QueueDialog(int32_t kind, cIJBUnknown* data) {
    cIJBCOM* com = GetCOM();
    void* made = nullptr;
    if (!com || !com->GetClassObject(kQHCLSID_cQHDialogRequest, kJBIID_cIQHWinProcDialog, &made) || !made)
        return false;
    cJBRefPtr<cIJBUnknown> request =
        cJBRefPtr<cIJBUnknown>::Adopt(static_cast<cIQHWinProcDialog*>(made));
    cJBRefPtr<cIQHQueuedDialog> setup;
    if (request->QueryInterface(kJBIID_cIQHQueuedDialog, setup.ReceiveInto()) && setup)
        setup->SetRequest(kind, data);
    int16_t owner = 0;
    cJBRefPtr<cIQHObjectInstance> object;
    if (data && data->QueryInterface(kJBIID_cIQHObjectInstance, object.ReceiveInto()) && object)
        owner = object->GetObjectId();
    mDialogs.emplace_back(std::move(request), owner);
    return true;
}

bool cQHObjectModule::QueueServiceDialog(cIJBUnknown*) {
    // The user interface's dialog factory is not there to make the request.
    return false;
}

bool cQHObjectModule::HasReadyDialog() {
    if (!mDialogQueueEnabled)
        return false;
    for (const auto& entry : mDialogs)
        if (RequestOf(entry.first)->GetState() == kQHDialogReady)
            return true;
    return false;
}

bool cQHObjectModule::ProcessDialogQueue() {
    if (mInDialogQueue)
        return true;
    cIQHModalQuery* modal = QHGetModalQuery();
    if (!modal)
        return false;
    bool shown = false;
    // Each request shows once per call: one that stays ready after its run
    // must not be shown again and again.
    std::set<cIJBUnknown*> done;
    for (bool rescan = true; rescan;) {
        rescan = false;
        cIQHMainToolbar* toolbar = GetMainToolbar();
        if (!toolbar || modal->IsModalActive() || toolbar->IsBlocking())
            break;
        for (std::size_t i = 0; i < mDialogs.size(); ++i) {
            cJBRefPtr<cIJBUnknown> entry = mDialogs[i].first;
            cIQHWinProcDialog* request = RequestOf(entry);
            const uint32_t state = request->GetState();
            if (state == kQHDialogClosed) {
                mDialogs.erase(mDialogs.begin() + static_cast<std::ptrdiff_t>(i));
                rescan = true;
                break;
            }
            if (state != kQHDialogReady || !mDialogQueueEnabled || !done.insert(entry.Get()).second)
                continue;
            mInDialogQueue = true;
            request->RunModal();
            mInDialogQueue = false;
            shown = true;
            rescan = true;
            break;
        }
    }
    return shown;
}
