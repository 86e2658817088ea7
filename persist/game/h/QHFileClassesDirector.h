#pragma once
// The file-class sub-director of the game's persistence library: it
// registers three classes of the image and file library, so that creating
// them by class id through the component object ends here when no earlier
// director answers. The game persistence director adds it as a child.

#include <cstdint>

class cJBCOMDirector;

constexpr uint32_t kQHDirectorID_FileClasses = 0x43CAC0B9;
constexpr uint32_t kQHCLSID_cQHJpegReader = 0xA2FFB5D3;
constexpr uint32_t kQHCLSID_cQHFileClassA = 0x2A316C02;
constexpr uint32_t kQHCLSID_cQHFileClassB = 0xCA316C55;

// The director, built on the first call; never null.
cJBCOMDirector* GetFileClassesDirector();
