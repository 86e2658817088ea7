#include "framework/kernel/h/JBAutoAnswers.h"

#include <map>
#include <mutex>

namespace {

struct Store {
    std::mutex lock;
    std::map<std::string, std::string, std::less<>> answers;
};

Store& TheStore() {
    static Store store;
    return store;
}

}  // namespace

bool GetAutoAnswer(const char* key, std::string* out) {
    if (!key || !out)
        return false;
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    auto it = store.answers.find(std::string_view(key));
    if (it == store.answers.end())
        return false;
    *out = it->second;
    return true;
}

void SetAutoAnswer(const char* key, const char* answer) {
    if (!key)
        return;
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    if (answer)
        store.answers[key] = answer;
    else
        store.answers.erase(std::string(key));
}

void ClearAutoAnswers() {
    Store& store = TheStore();
    std::lock_guard<std::mutex> guard(store.lock);
    store.answers.clear();
}
