#pragma once
// The simplest resource: one text. A string resource is a framework string
// (0x089B7DC8) that is also a resource; its factory makes one for whatever
// type it is asked and stores the text as one string of the record.

#include <cstdint>

class cIJBUnknown;

constexpr uint32_t kJBCLSID_cXKStringResourceFactory = 0x00436EB4;

// The factory's creator for the component object (count 0).
cIJBUnknown* JBCreateStringResourceFactory();
// A new empty string resource (count 0, zero key), answering the framework
// string and the resource interface.
cIJBUnknown* JBCreateStringResource();
