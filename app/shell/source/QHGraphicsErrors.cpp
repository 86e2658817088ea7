#include "app/shell/h/QHGraphicsErrors.h"

namespace nZIDededud4 {

const char* cError::GetName() const {
    switch (mKind) {
    case kInternalDriverError:
        return "kInternalDriverError";
    case kDirect3DCreateFailure:
        return "kDirect3DCreateFailure";
    case kNoAdapters:
        return "kNoAdapters";
    default:
        return "UNKNOWN";
    }
}

}  // namespace nZIDededud4

namespace nXKVuzized4 {

const char* GetDirect3DErrorText(int32_t) {
    // The result-code names belong to the graphics system service; until the
    // device layer brings it, no code has a text of its own.
    return "unknown Direct3D error";
}

const char* cD3DException::GetMessage() const { return GetDirect3DErrorText(mResult); }

}  // namespace nXKVuzized4
