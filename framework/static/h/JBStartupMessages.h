#pragma once
// Texts that must be there even when the game's string resources cannot be
// read: the application title, the fatal graphics failure messages and the
// "already running" warning.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class cIJBString;

inline constexpr std::string_view kJBApplicationTitle = "The Kyns 2";

enum class eJBGraphicsFailure : uint32_t {
    kDeviceError,      // the device reported an error; the text names it
    kInitialize,       // the device could not be created
    kNoAdapter,        // no compatible adapter was found
    kAdapterInternal,  // the adapter failed internally
    kRendering,        // any other rendering failure
};

inline constexpr std::array<std::string_view, 5> kJBGraphicsFailureMessages = {
    "Direct3D returned an error: %s!\n\nThe application will now terminate...",
    "Failed to initialize Direct3D!\n\nPlease make sure DirectX 9 has been installed on this "
    "system.\n\nThe application will now terminate...",
    "Failed to enumerate any DirectX 9 compatible graphics adapters in this system!\n\nPlease "
    "make sure you have a DirectX 9 compatible graphics adapter and have installed the latest "
    "manufacturer provided driver.\n\nThe application will now terminate...",
    "The graphics adapter in this system experienced an internal error!\n\nPlease contact your "
    "graphics adapter manufacturer for technical support.\n\nThe application will now "
    "terminate...",
    "The application experienced a rendering error!\n\nThe application will now terminate...",
};

// The failure a graphics error object of `errorKind` is shown as: 0 the
// adapter's internal error, 1 initialisation, 2 no adapter, any other kind a
// rendering error.
eJBGraphicsFailure GraphicsFailureFromErrorKind(int32_t errorKind);
// The message of a failure; for kDeviceError `deviceText` takes the place of
// the "%s" (as plain text, never as a format).
std::string GraphicsFailureMessage(eJBGraphicsFailure failure, std::string_view deviceText = {});

// The "already running" warning: the localized text when there is one (not
// empty), else the built-in text in the current language.
void ChooseInstanceWarning(std::string_view localized, cIJBString& out);
