#include "framework/static/h/JBNamedIds.h"

#include "framework/io/h/JBHash.h"

uint32_t MakeInstanceId(const char* name, bool lowerCase) {
    return HashCRC24(name, lowerCase) | kJBInstanceIdMark;
}

sJBNamedId MakeNamedId(const char* name) {
    sJBNamedId id;
    id.instance = MakeInstanceId(name, false);
    id.instanceHigh = HashCRC32(name, true);
    return id;
}
