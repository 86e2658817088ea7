#pragma once
// A resource that keeps a record's bytes as they are. Its factory can serve
// any resource type: loading copies the whole record, saving writes the bytes
// back unchanged.

#include <cstdint>

#include "persist/framework/h/JBPersistResource.h"

constexpr uint32_t kJBCLSID_cJBRawDataResource = 0x4C56F767;
constexpr uint32_t kJBCLSID_cJBRawDataResourceFactory = 0x0A63DF8C;
constexpr uint32_t kJBIID_cIJBRawDataResource = 0xCA63D8E9;

class cIJBRawDataResource : public cIJBUnknown {
public:
    // With bytes and a non-zero size the buffer grows to exactly size when
    // it is smaller and takes a copy; else it is freed. True.
    virtual bool SetData(const void* bytes, uint32_t size) = 0;
    virtual const uint8_t* GetData() = 0;  // null when empty
    virtual uint32_t GetSize() = 0;

protected:
    ~cIJBRawDataResource() = default;
};

// Creators for the component object (count 0): the resource answers with
// its raw-data interface, the factory with its factory interface.
cIJBUnknown* JBCreateRawDataResource();
cIJBUnknown* JBCreateRawDataResourceFactory();
