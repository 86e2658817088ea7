#pragma once
// Small helpers over the persistence system: resource keys from resource
// names, typed objects read from and written to a resource by key, command
// scripts read from packages through "packed:/" paths, and the JPEG codec.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"

class cIJBPathSource;
class cIJBStreamable;
class cIJBUnknown;

// The key ParseResourceName makes of the name.
cJBResourceKey MakeResourceKey(const char* name, uint32_t type, const char* groupText);

// The object read from the record at the key, or written into the best
// segment of the key's group (the record is cut where the object ends).
bool LoadFromResource(cIJBStreamable& object, const cJBResourceKey& key);
bool SaveToResource(cIJBStreamable& object, const cJBResourceKey& key);

// The type the render system looks its script files up under.
constexpr uint32_t kQHPackedPathRenderType = 0xCD7FE87A;
constexpr char kQHPackedPathPrefix[] = "packed:/";

// A path source for "packed:/<resource name>.<extension>": the name (its
// extension dropped) is a resource of the given type in the persistence
// system. New, without references (the caller takes the first).
cIJBPathSource* QHCreatePackedPathSource(uint32_t type);

constexpr uint32_t kQHIID_cIQHJpegCodec = 0x02FFBB60;
constexpr uint32_t kQHTypeJpegFactory = 0x856DDBAC;
constexpr uint32_t kQHCLSID_cQHJpegCodec = 0xA2FFB5D3;
// The JPEG codec: the factory of the JPEG type asked for the codec, else the
// codec class through the component object. False when neither exists.
bool GetJpegCodec(cIJBUnknown** out);
