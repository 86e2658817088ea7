#include "framework/text/h/JBFontDescription.h"

#include <cstring>

#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

constexpr uint32_t kMaxAttributes = 12;

struct sColor {
    uint32_t r = 0, g = 0, b = 0;
};

// "r,g,b": missing components are 0.
sColor ParseColor(const char* text) {
    sColor color;
    uint32_t* parts[3] = {&color.r, &color.g, &color.b};
    for (uint32_t*& part : parts) {
        *part = StrToUInt32(text);
        const char* comma = std::strchr(text, ',');
        if (!comma)
            break;
        text = comma + 1;
    }
    return color;
}

uint32_t ConvertColor(const sColor& c) {
    if (cIQHAppWindowService* window = GetAppWindowService())
        return window->MakeColor(c.r, c.g, c.b);
    return ((c.r & 0xFF) << 16) | ((c.g & 0xFF) << 8) | (c.b & 0xFF);
}

struct sFontSpec {
    uint32_t style = 0;
    uint32_t antiAlias = 0;  // 0: not given
    bool hasColor = false;
    bool hasBackground = false;
    sColor color;
    sColor background;
    float gamma = 0;
    float sharpness = 0;
    float xScale = 1;
    float yScale = 1;
    int32_t lineSpacing = 0;
    int32_t charSpacing = 0;
    bool shared = true;
};

void ApplyAttribute(cXKString attribute, sFontSpec& spec) {
    attribute.Trim();
    cXKString name = attribute;
    cXKString value;
    const uint32_t eq = attribute.FindCStr("=", 0, true);
    if (eq != kJBNpos) {
        name = attribute.Left(eq);
        value = attribute.Substring(eq + 1, kJBNpos);
        name.TrimRight();
        value.TrimLeft();
    }
    const auto is = [&name](const char* n) { return name.EqualsCStr(n, false); };
    const char* v = value.CStr();
    if (is("bold"))
        spec.style |= kJBFontBold;
    else if (is("italic"))
        spec.style |= kJBFontItalic;
    else if (is("under") || is("underline"))
        spec.style |= kJBFontUnderline;
    else if (is("strike") || is("strikethrough"))
        spec.style |= kJBFontStrikeThrough;
    else if (is("shadow"))
        spec.style |= kJBFontShadow;
    else if (is("private"))
        spec.shared = false;
    else if (is("aa")) {
        if (value.EqualsCStr("none", false))
            spec.antiAlias = kJBFontAntiAliasNone;
        else if (value.EqualsCStr("color", false))
            spec.antiAlias = kJBFontAntiAliasColor;
        else if (value.EqualsCStr("bg", false) || value.EqualsCStr("background", false))
            spec.antiAlias = kJBFontAntiAliasBackground;
    } else if (is("color")) {
        spec.hasColor = true;
        spec.color = ParseColor(v);
    } else if (is("bgcolor")) {
        spec.hasBackground = true;
        spec.background = ParseColor(v);
    } else if (is("gamma"))
        spec.gamma = static_cast<float>(ParseDouble(v, nullptr));
    else if (is("sharpness"))
        spec.sharpness = static_cast<float>(ParseDouble(v, nullptr));
    else if (is("xscale"))
        spec.xScale = static_cast<float>(ParseDouble(v, nullptr));
    else if (is("yscale"))
        spec.yScale = static_cast<float>(ParseDouble(v, nullptr));
    else if (is("linespacing"))
        spec.lineSpacing = static_cast<int32_t>(StrToInt64(v));
    else if (is("charspacing"))
        spec.charSpacing = static_cast<int32_t>(StrToInt64(v));
}

}  // namespace

cIJBFont* CreateFontFromDescription(const cIJBString& description, uint32_t& value) {
    cXKString fields[4];
    uint32_t count = 4;
    // Text beyond the fourth field is ignored.
    SplitQuotedFields(description.Data(), description.Length(), ',', fields, count);
    for (cXKString& field : fields)
        field.Trim();

    sFontSpec spec;
    const uint32_t size = count > 1 ? StrToUInt32(fields[1].CStr()) : 0;
    if (count > 2 && fields[2].Length() != 0) {
        cXKString attributes[kMaxAttributes];
        uint32_t n = kMaxAttributes;
        SplitQuotedFields(fields[2].Data(), fields[2].Length(), '|', attributes, n);
        for (uint32_t i = 0; i < n; ++i)
            ApplyAttribute(attributes[i], spec);
    }
    value = count > 3 ? ParseHexUInt32(fields[3].CStr()) : 0;

    cIJBFontService* fonts = GetFontService();
    if (!fonts)
        return nullptr;
    cIJBFont* font = fonts->CreateFont(fields[0], 0, size, spec.style, spec.shared);
    if (!font || !GetWinLibraryService())
        return font;
    if (spec.antiAlias != 0)
        font->SetAntiAliasMode(spec.antiAlias);
    if (spec.hasColor || spec.hasBackground)
        font->SetColors(ConvertColor(spec.color), ConvertColor(spec.background));
    else
        font->SetColors(ConvertColor(sColor{}), kJBFontNoBackground);
    if (spec.gamma != 0)
        font->SetGamma(spec.gamma);
    if (spec.sharpness != 0)
        font->SetSharpness(spec.sharpness);
    if (spec.xScale != 1 || spec.yScale != 1)
        font->SetScale(spec.xScale, spec.yScale);
    if (spec.charSpacing != 0 || spec.lineSpacing != 0)
        font->SetSpacing(spec.charSpacing, spec.lineSpacing);
    return font;
}
