#include "persist/game/h/QHVersionContext.h"

#include "framework/io/h/XKStream.h"
#include "framework/text/h/JBVariant.h"

namespace {

cIJBUnknown* Hold(cIJBUnknown* context) {
    if (context)
        context->AddRef();
    return context;
}

}  // namespace

cIJBUnknown* QHNewVersionContext(int32_t version) {
    return static_cast<cIJBVariant*>(new cJBVariant(version));
}

cQHVersionScope::cQHVersionScope(cXKIStream& stream, int32_t version)
    : mIn(&stream), mPrevious(Hold(stream.GetContext())) {
    stream.SetContext(QHNewVersionContext(version));
}

cQHVersionScope::cQHVersionScope(cXKOStream& stream, int32_t version)
    : mOut(&stream), mPrevious(Hold(stream.GetContext())) {
    stream.SetContext(QHNewVersionContext(version));
}

cQHVersionScope::~cQHVersionScope() {
    if (mIn)
        mIn->SetContext(mPrevious);
    else if (mOut)
        mOut->SetContext(mPrevious);
    if (mPrevious)
        mPrevious->Release();
}

int32_t QHVersionOfContext(cIJBUnknown* context, int32_t fallback) {
    cIJBVariant* variant = nullptr;
    if (!context || !context->QueryInterface(kJBIID_cIJBVariant, reinterpret_cast<void**>(&variant)) || !variant)
        return fallback;
    int32_t version = fallback;
    switch (variant->GetType()) {
    case kJBVarUint8:
    case kJBVarSint8:
    case kJBVarUint16:
    case kJBVarSint16:
    case kJBVarUint32:
    case kJBVarSint32:
        version = variant->GetValSint32();
        break;
    default:
        break;
    }
    variant->Release();
    return version;
}

int32_t QHGetStreamVersion(cXKIStream& stream, int32_t fallback) {
    return QHVersionOfContext(stream.GetContext(), fallback);
}

int32_t QHGetStreamVersion(cXKOStream& stream, int32_t fallback) {
    return QHVersionOfContext(stream.GetContext(), fallback);
}
