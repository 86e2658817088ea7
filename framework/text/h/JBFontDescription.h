#pragma once
// Font descriptions: one line of text that names a font with its style,
// colours, anti-aliasing and spacing, as window scripts and tunables write
// it:
//
//   face, size, attribute|attribute|..., hexadecimal value
//
// Fields are split like quoted fields (a field that holds commas is written
// in double quotes). Attributes: bold, italic, under(line), strike(through),
// shadow, private, aa=none|color|bg|background, color=r,g,b, bgcolor=r,g,b,
// gamma=, sharpness=, xscale=, yscale= (numbers), linespacing=,
// charspacing= (integers). Names ignore case; unknown ones are skipped.
//
// The font objects belong to the font service of the user-interface
// libraries. The interfaces below hold the operations this code calls on
// them, in their slot order; the owning libraries implement them.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIJBSurface;

constexpr uint32_t kJBIID_cIJBFontService = 0x00673960;
constexpr uint32_t kJBIID_cIQHAppWindowService = 0x0073283C;
constexpr uint32_t kJBIID_cIJBWinLibraryService = 0x22C2EB1F;

// Style bits of a font.
constexpr uint32_t kJBFontBold = 0x1;
constexpr uint32_t kJBFontItalic = 0x2;
constexpr uint32_t kJBFontUnderline = 0x4;
constexpr uint32_t kJBFontStrikeThrough = 0x8;
constexpr uint32_t kJBFontShadow = 0x10;

// Anti-aliasing modes.
constexpr uint32_t kJBFontAntiAliasNone = 1;
constexpr uint32_t kJBFontAntiAliasColor = 2;
constexpr uint32_t kJBFontAntiAliasBackground = 3;

// The background value that stands for "no background" when a description
// gives no colours.
constexpr uint32_t kJBFontNoBackground = 0x8000000;

class cIJBFont : public cIJBUnknown {
public:
    virtual void SetColors(uint32_t textColor, uint32_t backgroundColor) = 0;
    virtual void SetAntiAliasMode(uint32_t mode) = 0;
    virtual void SetGamma(float gamma) = 0;
    virtual void SetSharpness(float sharpness) = 0;
    virtual void SetScale(float x, float y) = 0;
    virtual void SetSpacing(int32_t charSpacing, int32_t lineSpacing) = 0;

protected:
    ~cIJBFont() = default;
};

class cIJBFontService : public cIJBUnknown {
public:
    // A new font with one reference for the caller, or null. flags is 0 for
    // every font made from a description.
    virtual cIJBFont* CreateFont(const cIJBString& faceName, uint32_t flags, uint32_t size,
                                 uint32_t style, bool shared) = 0;

protected:
    ~cIJBFontService() = default;
};

class cIQHAppWindowService : public cIJBUnknown {
public:
    // A new plain drawing surface with one reference for the caller.
    virtual bool CreateSurface(cIJBSurface** out) = 0;
    // The software cursor image (null for none) and its hotspot.
    virtual void SetSoftwareCursor(cIJBSurface* image, int16_t hotX, int16_t hotY) = 0;
    // True while the window shows system cursors rather than a software one.
    virtual bool UsesSystemCursors() = 0;
    // The device's colour value for three 8-bit components.
    virtual uint32_t MakeColor(uint32_t red, uint32_t green, uint32_t blue) = 0;

protected:
    ~cIQHAppWindowService() = default;
};

// The font the description names, with one reference for the caller; null
// while there is no font service or when it makes no font. value receives
// the fourth field read as hexadecimal (0 without one). Without the
// application window's colour converter, colours are 0x00RRGGBB.
cIJBFont* CreateFontFromDescription(const cIJBString& description, uint32_t& value);
