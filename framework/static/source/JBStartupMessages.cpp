#include "framework/static/h/JBStartupMessages.h"

#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"

eJBGraphicsFailure GraphicsFailureFromErrorKind(int32_t errorKind) {
    switch (errorKind) {
    case 0:
        return eJBGraphicsFailure::kAdapterInternal;
    case 1:
        return eJBGraphicsFailure::kInitialize;
    case 2:
        return eJBGraphicsFailure::kNoAdapter;
    default:
        return eJBGraphicsFailure::kRendering;
    }
}

std::string GraphicsFailureMessage(eJBGraphicsFailure failure, std::string_view deviceText) {
    const auto index = static_cast<std::size_t>(failure);
    const std::string_view message =
        kJBGraphicsFailureMessages[index < kJBGraphicsFailureMessages.size()
                                       ? index
                                       : static_cast<std::size_t>(eJBGraphicsFailure::kRendering)];
    std::string text(message);
    if (failure == eJBGraphicsFailure::kDeviceError) {
        // The device's text may hold '%' of its own: splice it in rather than
        // formatting with it.
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, deviceText);
    }
    return text;
}

void ChooseInstanceWarning(std::string_view localized, cIJBString& out) {
    if (!localized.empty()) {
        out.SetChars(localized.data(), static_cast<uint32_t>(localized.size()));
        return;
    }
    GetAlreadyRunningMessage(out);
}
