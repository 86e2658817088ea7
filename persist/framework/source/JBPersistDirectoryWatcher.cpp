#include "persist/framework/h/JBPersistDirectoryWatcher.h"

#include <atomic>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKLock.h"
#include "framework/system/h/XKThread.h"
#include "framework/system/h/XKTimer.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatChangeNotify.h"
#include "platform/h/PlatSync.h"
#include "platform/h/PlatThread.h"

namespace {

class cJBPersistDirectoryWatcher final : public cJBAtomicUnknownImplOf<cIJBPersistDirectoryWatcher> {
public:
    ~cJBPersistDirectoryWatcher() override {
        Stop();
        // A thread that outlived the wait still ends promptly: its stop event
        // is set. It must be gone before the state it uses is.
        if (mRunning)
            mThread.Wait(0);
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBPersistDirectoryWatcher*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDirectoryWatcher});
    }

    uint32_t GetFlags() override { return mFlags; }
    bool Init() override { return true; }
    // Stop waits outside the state lock: the watcher's thread takes it to
    // report a change.
    bool Shutdown() override {
        Stop();
        SetReceiver(nullptr);
        return true;
    }
    bool Start() override {
        ScopedLock hold(mLock);
        if (mRunning || mFilter == 0 || mPath.Length() == 0)
            return false;
        // A thread that has just finished its watch is let end first.
        if (mThread.IsRunning())
            mThread.Wait(0);
        mStopRequested = false;
        mStop.Reset();
        mRunning = true;
        if (!mThread.Start(&Watch, reinterpret_cast<JBWord>(this))) {
            mRunning = false;
            return false;
        }
        mThread.SetName("cJBPersistDirectoryWatcher");
        return true;
    }
    bool Stop() override {
        {
            ScopedLock hold(mLock);
            if (!mRunning)
                return false;
            mStopRequested = true;
        }
        // The event exists for the watcher's whole life, so a stop that comes
        // before the thread waits still ends that wait.
        mStop.Set();
        cXKTimer timer(cXKTimer::kModeMilliseconds);
        timer.Start();
        while (mRunning && timer.GetElapsed() < 3000)
            plat::SleepEx(100, false);
        return true;
    }
    void SetReceiver(cIJBMessageTarget* receiver) override {
        ScopedLock hold(mLock);
        mReceiver = receiver;
    }
    void SetMessageData(uint32_t data) override { mMessageData = data; }
    void Configure(const cIJBString& path, uint32_t filter, uint32_t flags) override {
        ScopedLock hold(mLock);
        if (mRunning)
            return;
        mPath.AssignString(path);
        mFilter = filter;
        mFlags = flags;
    }
    bool IsRunning() override { return mRunning; }
    void GetPath(cIJBString& out) override {
        ScopedLock hold(mLock);
        out.AssignString(mPath);
    }
    uint32_t GetFilter() override { return mFilter; }

private:
    static uint32_t Watch(JBWord argument) {
        auto* self = reinterpret_cast<cJBPersistDirectoryWatcher*>(argument);
        const uint32_t result = self->Run();
        self->mRunning = false;  // the last touch of the watcher
        return result;
    }

    uint32_t Run() {
        const uint32_t flags = GetFlags(), filter = GetFilter();
        cXKString path;
        GetPath(path);
        if (filter == 0 || path.Length() == 0)
            return static_cast<uint32_t>(-1);
        // The system's filter keeps the bits up to last writes and moves
        // security to its own bit.
        const uint32_t system = (filter & 0x1F) | (filter & kJBWatchSecurity ? plat::kNotifySecurity : 0);
        plat::ChangeNotification* change =
            plat::FindFirstChangeNotification(path.Data(), flags & kJBWatchSubtree, system);
        if (!change)
            return static_cast<uint32_t>(-1);
        plat::Waitable* handles[2] = {plat::GetChangeNotificationHandle(change), &mStop};
        if (!mStopRequested) {
            if (plat::WaitForMultiple(handles, 2, false, plat::kInfinite) == plat::kWaitObject0)
                Report();
            if (!(flags & kJBWatchFirstChangeOnly)) {
                while (!mStopRequested && plat::FindNextChangeNotification(change) &&
                       plat::WaitForMultiple(handles, 2, false, plat::kInfinite) == plat::kWaitObject0)
                    Report();
            }
        }
        plat::FindCloseChangeNotification(change);
        return 0;
    }

    void Report() {
        ScopedLock hold(mLock);
        cIJBMessageServer* server = GetMessageServer();
        if (!server)
            return;
        cJBRefPtr<cIJBMessage> message;
        if (!JBCreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, message.ReceiveInto()) || !message)
            return;
        message->SetType(kJBMsgFolderChanged);
        message->SetData1(mMessageData);
        cJBRefPtr<cXKString> text(new cXKString(mPath));
        message->SetString(text.Get());
        if (mReceiver)
            server->PostTo(message.Get(), mReceiver.Get());
        else
            server->Post(message.Get(), false);
    }

    cXKCriticalSection mLock;
    cXKString mPath;
    uint32_t mFilter = 0;
    uint32_t mFlags = 0;
    cJBRefPtr<cIJBMessageTarget> mReceiver;
    std::atomic<uint32_t> mMessageData{0};
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mStopRequested{false};
    plat::Event mStop{true, false};
    cXKThread mThread;
};

}  // namespace

cIJBUnknown* JBCreateDirectoryWatcher() {
    return static_cast<cIJBPersistDirectoryWatcher*>(new cJBPersistDirectoryWatcher);
}
