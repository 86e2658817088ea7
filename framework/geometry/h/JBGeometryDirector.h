#pragma once
// The geometry library's director registers the ten shape classes with the
// component object; GetGeometryDirector (JBCOMDirector.h) returns it.

#include <cstdint>

constexpr uint32_t kJBDirectorID_Geometry = 0xDCE48EC2;
