#pragma once
// The two failures of the graphics device layer that end the run: the
// program's guarded run catches both, shows a fatal box and exits with -1.

#include <cstdint>

#include "framework/kernel/h/JBException.h"

namespace nZIDededud4 {

// A device that cannot be brought up at all.
class cError : public cIJBExceptionBase {
public:
    enum Kind : uint32_t {
        kInternalDriverError = 0,   // the driver failed and re-creating the device did not cure it
        kDirect3DCreateFailure = 1, // no device interface could be created
        kNoAdapters = 2,            // no adapter, or none whose device could be set up
    };

    explicit cError(uint32_t kind) : mKind(kind) {}

    // The kind's name; "UNKNOWN" for a kind outside the list.
    virtual const char* GetName() const;
    const char* GetMessage() const override { return GetName(); }
    uint32_t GetKind() const { return mKind; }

private:
    uint32_t mKind;
};

}  // namespace nZIDededud4

namespace nXKVuzized4 {

// A failing device call, carrying its result code.
class cD3DException : public cIJBExceptionBase {
public:
    explicit cD3DException(int32_t result) : mResult(result) {}

    // The text of the result code.
    const char* GetMessage() const override;
    int32_t GetResult() const { return mResult; }

private:
    int32_t mResult;
};

// The text of a device result code; "unknown Direct3D error" for a code the
// graphics system has no text for (and while there is no graphics system).
const char* GetDirect3DErrorText(int32_t result);

}  // namespace nXKVuzized4
