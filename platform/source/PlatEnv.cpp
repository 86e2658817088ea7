#include "platform/h/PlatEnv.h"

#include "platform/source/PlatEnvLock.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

namespace plat {

namespace {
// Statically initialised so that it works before and after any constructor.
pthread_mutex_t gEnvLock = PTHREAD_MUTEX_INITIALIZER;

bool ValidName(const char* name) {
    return name && *name && !strchr(name, '=');
}
}  // namespace

EnvLock::EnvLock() { pthread_mutex_lock(&gEnvLock); }
EnvLock::~EnvLock() { pthread_mutex_unlock(&gEnvLock); }

bool GetEnv(const char* name, std::string& out) {
    out.clear();
    if (!ValidName(name))
        return false;
    EnvLock lock;
    // Copied under the lock: the pointer getenv gives may be reused by a
    // later write.
    const char* value = getenv(name);
    if (!value)
        return false;
    out.assign(value);
    return true;
}

bool SetEnv(const char* name, const char* value) {
    if (!ValidName(name))
        return false;
    EnvLock lock;
    if (!value)
        return unsetenv(name) == 0;
    return setenv(name, value, 1) == 0;
}

}  // namespace plat
