// The directors of the framework's own libraries. Each is one static object
// built on first use; their classes are registered by the libraries that own
// them as those are built, so for now they answer no class ids.

#include "framework/kernel/h/JBCOMDirector.h"

// GetKernelDirector is beside the object registry
// (kernel/source/JBKernelDirector.cpp), GetFrameWorkClassDirector is beside the framework services
// (kernel/source/JBFrameworkServices.cpp), GetGeometryDirector is the
// geometry library's own (geometry/source), and GetXMLParserDirector the XML
// parser's (kernel/source/JBXMLParser.cpp).
