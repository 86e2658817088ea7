#include "framework/static/h/JBStatics.h"

#include <mutex>

JBNameValueVector StringVectorFromList(const JBNameValue* list) {
    JBNameValueVector result;
    if (!list)
        return result;
    for (const JBNameValue* entry = list; entry->name; ++entry)
        result.emplace_back(entry->name, entry->value);
    return result;
}

namespace {

struct ExpressionRegistration {
    std::mutex lock;
    JBExpressionRegistrar registrar = nullptr;
    bool done = false;
};

ExpressionRegistration& Registration() {
    // Never destroyed: registration may be asked for from other statics'
    // clean-up.
    static ExpressionRegistration* const registration = new ExpressionRegistration;
    return *registration;
}

}  // namespace

void SetExpressionFunctionsRegistrar(JBExpressionRegistrar registrar) {
    ExpressionRegistration& r = Registration();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.registrar != registrar)
        r.done = false;
    r.registrar = registrar;
}

void RegisterExpressionFunctions() {
    ExpressionRegistration& r = Registration();
    std::lock_guard<std::mutex> hold(r.lock);
    if (r.done || !r.registrar)
        return;
    r.registrar();
    r.done = true;
}

bool ExpressionFunctionsRegistered() {
    ExpressionRegistration& r = Registration();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.done;
}

void UnloadJpegLibrary() {}
