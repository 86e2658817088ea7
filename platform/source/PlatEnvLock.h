#pragma once
// The lock behind every read and write of the environment. Spawning holds it
// too, since the child's environment is read from the live table.

namespace plat {

struct EnvLock {
    EnvLock();
    ~EnvLock();
    EnvLock(const EnvLock&) = delete;
    EnvLock& operator=(const EnvLock&) = delete;
};

}  // namespace plat
