// Streams read saved games, packages and network data written by others: any
// byte string must read as typed values, length-prefixed texts and nested
// buffers without faults, and no length in it may cost more memory than the
// bytes that are there.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"

namespace {

using k2gfuzz::Check;

// A large text buffer, so that a claimed length is never the limit.
constexpr uint32_t kLargeMax = 1u << 20;
std::vector<char>& LargeBuffer() {
    static std::vector<char> buffer(kLargeMax + 1);
    return buffer;
}

void CheckPosition(cXKMemoryStream& s) {
    Check(s.GetReadPosition() <= s.GetSize());
    Check(s.GetSize() <= s.GetCapacity() || (s.GetSize() == 0 && s.GetCapacity() == 0));
}

// Reads from s as the next byte of s says, until it is used up.
void Consume(cXKMemoryStream& s, int depth) {
    for (int step = 0; step < 256 && s.GetRemaining() > 0; ++step) {
        uint8_t op = 0;
        if (!s.ReadUInt8(&op))
            break;
        switch (op % 12) {
        case 0: { int8_t v; s.ReadInt8(&v); break; }
        case 1: { int16_t v; s.ReadInt16(&v); break; }
        case 2: { uint32_t v; s.ReadUInt32(&v); break; }
        case 3: { int64_t v; s.ReadInt64(&v); break; }
        case 4: { float v; s.ReadFloat(&v); break; }
        case 5: { double v; s.ReadDouble(&v); break; }
        case 6: {
            char small[17];
            const uint32_t max = op % 17;
            std::memset(small, 0x55, sizeof small);
            if (s.ReadCString(small, max))
                Check(std::strlen(small) <= max);
            else
                Check(small[0] == 0);
            break;
        }
        case 7: {
            char* large = LargeBuffer().data();
            if (s.ReadCString(large, kLargeMax))
                Check(std::strlen(large) <= kLargeMax);
            break;
        }
        case 8: {
            cXKString text;
            const uint32_t before = s.GetRemaining();
            if (s.ReadString(text))
                Check(text.Length() < before);
            else
                Check(text.Length() == 0);
            break;
        }
        case 9: {
            uint32_t n = 0;
            if (s.ReadUInt32(&n))
                s.Skip(n);
            break;
        }
        case 10: {
            // A nested buffer: loaded, re-saved and reloaded unchanged.
            cXKMemoryStream inner(s.cXKOStream::GetByteOrder());
            const uint32_t before = s.GetRemaining();
            if (inner.LoadFrom(s)) {
                Check(inner.GetSize() + 4 <= before);
                cXKMemoryStream wire(s.cXKOStream::GetByteOrder()), copy(s.cXKOStream::GetByteOrder());
                Check(inner.SaveTo(wire));
                Check(copy.LoadFrom(wire));
                Check(copy.GetSize() == inner.GetSize());
                Check(inner.GetSize() == 0 ||
                      std::memcmp(copy.GetBuffer(), inner.GetBuffer(), inner.GetSize()) == 0);
                if (depth < 4)
                    Consume(inner, depth + 1);
                CheckPosition(inner);
            } else {
                Check(inner.GetSize() == 0 && inner.IsEnd());
            }
            break;
        }
        default: {
            uint64_t v;
            s.ReadUInt64(&v);
            break;
        }
        }
        CheckPosition(s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0xFFFFFFF0u)
        return 0;
    cXKMemoryStream s((data[0] & 1) != 0);
    cXKOStream& out = s;
    Check(out.Write(data + 1, static_cast<uint32_t>(size - 1)));
    Check(s.GetSize() == size - 1);
    Consume(s, 0);
    return 0;
}
