#include "platform/h/PlatChangeNotify.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "platform/h/PlatFile.h"

namespace plat {

class ChangeNotification {
public:
    ChangeNotification(int inotify, int stop, bool subtree, uint32_t filter)
        : mInotify(inotify), mStop(stop), mSubtree(subtree), mFilter(filter) {}
    ~ChangeNotification() {
        const uint64_t one = 1;
        if (write(mStop, &one, sizeof one) < 0) {
            // The counter cannot overflow from one write; nothing to do.
        }
        if (mThread.joinable())
            mThread.join();
        close(mInotify);
        close(mStop);
    }

    // The system events a filter needs. Folders below are followed through
    // their creation and arrival even when the filter does not report those.
    uint32_t WatchMask() const {
        uint32_t mask = IN_ONLYDIR;
        if (mFilter & (kNotifyFileName | kNotifyDirName))
            mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        if (mFilter & (kNotifyAttributes | kNotifySecurity))
            mask |= IN_ATTRIB;
        if (mFilter & (kNotifySize | kNotifyLastWrite))
            mask |= IN_MODIFY;
        if (mFilter & kNotifyLastWrite)
            mask |= IN_CLOSE_WRITE;
        if (mSubtree)
            mask |= IN_CREATE | IN_MOVED_TO;
        return mask;
    }

    // Watches a folder and, for a subtree, every folder below it. False when
    // the top folder cannot be watched.
    bool AddWatch(const std::string& path, int depth = 0) {
        const int wd = inotify_add_watch(mInotify, path.c_str(), WatchMask());
        if (wd < 0)
            return false;
        mFolders[wd] = path;
        // Deep trees stop somewhere: a link loop cannot make this endless,
        // since inotify gives a folder seen twice its old number.
        if (!mSubtree || depth > 64)
            return true;
        DIR* dir = opendir(path.c_str());
        if (!dir)
            return true;
        while (dirent* entry = readdir(dir)) {
            if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
                continue;
            const std::string child = path + "/" + entry->d_name;
            struct stat st;
            if (lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                AddWatch(child, depth + 1);
        }
        closedir(dir);
        return true;
    }

    bool Reports(uint32_t mask) const {
        if (mask & IN_Q_OVERFLOW)
            return true;
        const bool folder = mask & IN_ISDIR;
        if ((mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) &&
            (mFilter & (folder ? kNotifyDirName : kNotifyFileName)))
            return true;
        if ((mask & IN_ATTRIB) && (mFilter & (kNotifyAttributes | kNotifySecurity)))
            return true;
        if ((mask & IN_MODIFY) && (mFilter & (kNotifySize | kNotifyLastWrite)))
            return true;
        return (mask & IN_CLOSE_WRITE) && (mFilter & kNotifyLastWrite);
    }

    void Run() {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            pollfd fds[2] = {{mInotify, POLLIN, 0}, {mStop, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents)
                return;
            const ssize_t n = read(mInotify, buffer, sizeof buffer);
            if (n <= 0) {
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                return;
            }
            bool changed = false;
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_IGNORED) {
                    mFolders.erase(event->wd);
                    continue;
                }
                if (mSubtree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) &&
                    event->len) {
                    auto folder = mFolders.find(event->wd);
                    if (folder != mFolders.end())
                        AddWatch(folder->second + "/" + event->name);
                }
                changed |= Reports(event->mask);
            }
            if (changed)
                mSignal.Set();
        }
    }

    void Start() {
        mThread = std::thread([this] { Run(); });
    }

    Event mSignal{false, false};

private:
    int mInotify;
    int mStop;
    bool mSubtree;
    uint32_t mFilter;
    std::map<int, std::string> mFolders;  // touched by the helper thread only once it runs
    std::thread mThread;
};

ChangeNotification* FindFirstChangeNotification(std::string_view path, bool watchSubtree, uint32_t filter) {
    constexpr uint32_t kKnown = kNotifyFileName | kNotifyDirName | kNotifyAttributes | kNotifySize |
                                kNotifyLastWrite | kNotifySecurity;
    if (!(filter & kKnown) || path.empty())
        return nullptr;
    std::string folder = ToSystemPath(path);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    const int inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify < 0)
        return nullptr;
    const int stop = eventfd(0, EFD_CLOEXEC);
    if (stop < 0) {
        close(inotify);
        return nullptr;
    }
    auto* notification = new ChangeNotification(inotify, stop, watchSubtree, filter & kKnown);
    if (!notification->AddWatch(folder)) {
        delete notification;
        return nullptr;
    }
    try {
        notification->Start();
    } catch (...) {
        delete notification;
        return nullptr;
    }
    return notification;
}

bool FindNextChangeNotification(ChangeNotification* notification) {
    // The handle re-arms itself when a wait takes its signal.
    return notification != nullptr;
}

bool FindCloseChangeNotification(ChangeNotification* notification) {
    if (!notification)
        return false;
    delete notification;
    return true;
}

Waitable* GetChangeNotificationHandle(ChangeNotification* notification) {
    return notification ? &notification->mSignal : nullptr;
}

}  // namespace plat
