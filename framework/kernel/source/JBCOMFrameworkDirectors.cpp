// The directors of the framework's own libraries. Each is one static object
// built on first use; their classes are registered by the libraries that own
// them as those are built, so for now they answer no class ids.

#include "framework/kernel/h/JBCOMDirector.h"

namespace {

constexpr uint32_t kFrameWorkClassDirectorID = 0x252EBA2E;
constexpr uint32_t kKernelDirectorID = 0x3B1E8612;

}  // namespace

cJBCOMDirector* GetFrameWorkClassDirector() {
    static cJBPlainDirector director(kFrameWorkClassDirectorID);
    return &director;
}

cJBCOMDirector* GetKernelDirector() {
    static cJBPlainDirector director(kKernelDirectorID);
    return &director;
}

// GetGeometryDirector is the geometry library's own (geometry/source), and
// GetXMLParserDirector the XML parser's (kernel/source/JBXMLParser.cpp).
