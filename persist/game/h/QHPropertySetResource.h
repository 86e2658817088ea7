#pragma once
// Property sets kept as resources. A property-set resource holds one set and
// reads or writes it as either property-set document: the binary one when a
// record's first word is a binary document's magic, the XML one otherwise.
// Read from a record, the XML text is taken by the record's size; written to
// a record, the record is cut where the document ends, so a shorter document
// leaves no stale bytes behind.
//
// The factory (class 0xEBFEEC33) makes them for four resource types: two
// hold a set keyed by names (interface 0x4BB0D269), two a set keyed by
// numbers (interface 0xEBB10CDD); the second of each pair is written as a
// binary document, the first as XML. The resource configuration maps the
// types to the factory's class.

#include <cstdint>

class cJBCOMDirector;

constexpr uint32_t kQHCLSID_cQHPropertySetResourceFactory = 0xEBFEEC33;
constexpr uint32_t kQHTypeNamedPropertySetXml = 0xEBFEE33F;
constexpr uint32_t kQHTypeNamedPropertySetBinary = 0xEBFEE342;
constexpr uint32_t kQHTypeKeyedPropertySetXml = 0xEBFEE345;
constexpr uint32_t kQHTypeKeyedPropertySetBinary = 0xEBFEE349;
// The first word of an older binary form that no reader accepts; it still
// selects the binary reader, which refuses it.
constexpr uint32_t kQHPropertySetOldBinaryMagic = 0x2BEA4862;

void QHRegisterPropertySetFactoryClass(cJBCOMDirector& director);
// A new factory with one reference for the caller.
class cIJBResourceFactory;
cIJBResourceFactory* QHCreatePropertySetFactory();
