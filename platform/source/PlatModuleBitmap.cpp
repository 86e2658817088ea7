#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/h/PlatModule.h"

namespace plat {

namespace {

struct BitmapTable {
    std::mutex lock;
    std::map<std::pair<Module*, uint32_t>, std::vector<uint8_t>> entries;
};

BitmapTable& Table() {
    // Never destroyed: exit-time destructors may still ask.
    static BitmapTable* table = new BitmapTable;
    return *table;
}

uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void RegisterBitmapResource(Module* module, uint32_t id, const void* bytes, std::size_t size) {
    BitmapTable& table = Table();
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::lock_guard<std::mutex> hold(table.lock);
    table.entries[{module, id}] = b ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>();
}

bool UnregisterBitmapResource(Module* module, uint32_t id) {
    BitmapTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.entries.erase({module, id}) != 0;
}

bool FindBitmapResource(Module* module, uint32_t id, std::vector<uint8_t>& out) {
    out.clear();
    BitmapTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.entries.find({module, id});
    if (it == table.entries.end())
        return false;
    out = it->second;
    return true;
}

std::size_t SizeofBitmapResource(Module* module, uint32_t id) {
    BitmapTable& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto it = table.entries.find({module, id});
    return it == table.entries.end() ? 0 : it->second.size();
}

bool LoadBitmapSection(Module* module, uint32_t id, BitmapSection& out) {
    out = BitmapSection();
    std::vector<uint8_t> bytes;
    if (!FindBitmapResource(module, id, bytes) || bytes.size() < 40)
        return false;
    const uint8_t* p = bytes.data();
    const uint32_t headerSize = Le32(p);
    const int32_t width = static_cast<int32_t>(Le32(p + 4));
    const int32_t storedHeight = static_cast<int32_t>(Le32(p + 8));
    const uint16_t bits = Le16(p + 14);
    const uint32_t compression = Le32(p + 16);
    const uint32_t used = Le32(p + 32);
    if (headerSize < 40 || headerSize > bytes.size() || width <= 0 || storedHeight == 0 ||
        storedHeight == INT32_MIN || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    const bool topDown = storedHeight < 0;
    const uint64_t height = static_cast<uint64_t>(topDown ? -static_cast<int64_t>(storedHeight) : storedHeight);
    uint64_t colours = 0;
    if (bits <= 8)
        colours = used ? used : (uint64_t{1} << bits);
    if (colours > 256)
        return false;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    const uint64_t paletteEnd = uint64_t{headerSize} + colours * 4;
    const uint64_t end = paletteEnd + rowBytes * height;
    if (end > bytes.size() || rowBytes > UINT32_MAX)
        return false;
    for (uint64_t i = 0; i < colours; ++i)
        out.palette.push_back(Le32(p + headerSize + i * 4) & 0xFFFFFF);
    out.width = width;
    out.height = static_cast<int32_t>(height);
    out.bitsPerPixel = bits;
    out.rowBytes = static_cast<uint32_t>(rowBytes);
    out.rows.resize(static_cast<std::size_t>(rowBytes * height));
    for (uint64_t row = 0; row < height; ++row) {
        // A top-down resource is turned over so that every section is bottom-up.
        const uint64_t from = topDown ? height - 1 - row : row;
        std::memcpy(out.rows.data() + row * rowBytes, p + paletteEnd + from * rowBytes,
                    static_cast<std::size_t>(rowBytes));
    }
    return true;
}

}  // namespace plat
