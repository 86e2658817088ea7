#pragma once
// What the graphics configuration asks of the graphics hardware, through one
// small interface that whoever provides graphics installs at start-up. With
// nothing installed there are no adapters and no current device, which is
// also what a headless run has.

#include <cstdint>

class cIJBString;
class cXKPropertyHolderBase;

// An adapter's current display mode.
struct sQHDisplayMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerPixel = 0;
    float refresh = 0.0f;
};

// The driver description texts of an adapter, in order.
enum eQHDriverText : uint32_t {
    kQHDriverTextAppDriverName,
    kQHDriverTextAppDriverVersion,
    kQHDriverTextDriverName,
    // Four dot-separated numbers.
    kQHDriverTextDriverVersion,
    kQHDriverTextCardName,
    // "Vendor: %04x, Device: %04x, Board: %08x, Chipset: %04x".
    kQHDriverTextChipset,
    kQHDriverTextCount
};

// Settings flag of a device: vertical synchronisation.
constexpr uint32_t kQHDeviceFlagVSync = 0x01;

// Devices are the graphics layer's device objects, passed as opaque pointers
// that carry no reference. Main thread only.
class cIQHGraphicsQueries {
public:
    virtual uint32_t GetAdapterCount() = 0;
    // The device object of an adapter; null for an index past the count.
    virtual void* GetAdapterDevice(uint32_t index) = 0;
    // The six texts into texts[0..5] (kQHDriverText order).
    virtual void GetDriverDescription(void* device, cIJBString* const texts[kQHDriverTextCount]) = 0;
    virtual void GetCurrentMode(void* device, sQHDisplayMode& mode) = 0;
    virtual uint32_t GetIntCap(void* device, uint32_t index) = 0;
    virtual bool GetBoolCap(void* device, uint32_t index) = 0;
    // The adapter's monitor: its name and its aspect ratio (width / height).
    virtual void GetMonitor(void* device, cIJBString& name, float& aspect) = 0;
    // The device's own property set (no reference added).
    virtual cXKPropertyHolderBase* GetDeviceProperties(void* device) = 0;
    // Closes the device that the queries may have opened.
    virtual void CloseDevice(void* device) = 0;
    // The device the game renders with, or null.
    virtual void* GetCurrentDevice() = 0;
    // Sets (on) or clears the bits in the current device's settings flag word
    // and applies the settings, putting the old flags back when that fails;
    // false without a current device or when the new settings did not apply.
    virtual bool ChangeCurrentDeviceFlags(uint32_t bits, bool on) = 0;

protected:
    ~cIQHGraphicsQueries() = default;
};

// Installs the queries (null removes them). The object is not owned and must
// stay valid until it is removed.
void QHSetGraphicsQueries(cIQHGraphicsQueries* queries);
// The installed queries, or null.
cIQHGraphicsQueries* QHGetGraphicsQueries();
