// The guarded run and the fatal boxes of the program.

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/h/QHApplication.h"
#include "app/shell/h/QHApplicationPhases.h"
#include "app/shell/h/QHGraphicsErrors.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "platform/h/PlatCrash.h"
#include "platform/h/PlatMessageBox.h"

namespace {

constexpr const char* kDefaultFatalTexts[kQHFatalTextCount] = {
    "The Kyns 2",
    "Direct3D returned an error: %s!\n\nThe application will now terminate...",
    "Failed to initialize Direct3D!\n\nPlease make sure DirectX 9 has been installed on this system.\n\n"
    "The application will now terminate...",
    "Failed to enumerate any DirectX 9 compatible graphics adapters in this system!\n\nPlease make sure you "
    "have a DirectX 9 compatible graphics adapter and have installed the latest manufacturer provided "
    "driver.\n\nThe application will now terminate...",
    "The graphics adapter in this system experienced an internal error!\n\nPlease contact your graphics "
    "adapter manufacturer for technical support.\n\nThe application will now terminate...",
    "The application experienced a rendering error!\n\nThe application will now terminate...",
};

// Replaced texts are kept for the rest of the run: a box may show one while
// the string tables that gave it are long gone.
struct FatalTexts {
    std::array<std::atomic<const char*>, kQHFatalTextCount> current;
    FatalTexts() {
        for (int i = 0; i < kQHFatalTextCount; ++i)
            current[static_cast<std::size_t>(i)].store(kDefaultFatalTexts[i]);
    }
};

FatalTexts& Texts() {
    static FatalTexts texts;
    return texts;
}

std::string WithoutZeroWidthSpaces(const char* text) {
    std::string out = text ? text : "";
    static constexpr char kZeroWidthSpace[] = "\xE2\x80\x8B";
    for (std::size_t at = out.find(kZeroWidthSpace); at != std::string::npos; at = out.find(kZeroWidthSpace, at))
        out.erase(at, 3);
    return out;
}

const char* GraphicsErrorText(uint32_t kind) {
    switch (kind) {
    case nZIDededud4::cError::kInternalDriverError:
        return GetFatalText(eQHFatalText::kAdapterInternalError);
    case nZIDededud4::cError::kDirect3DCreateFailure:
        return GetFatalText(eQHFatalText::kDirect3DStartFailure);
    case nZIDededud4::cError::kNoAdapters:
        return GetFatalText(eQHFatalText::kNoCompatibleAdapter);
    default:
        return GetFatalText(eQHFatalText::kRenderingError);
    }
}

[[noreturn]] void EndAfterGraphicsFailure(const char* text) {
    ShowFatalErrorBox(text, GetFatalText(eQHFatalText::kAppTitle));
    SetFrameWorkExitCode(-1);
    // Nothing of the shut-down runs: the device may be in any state.
    std::_Exit(255);
}

// The Direct3D error format holds one "%s" for the error text; anything
// else in a replaced format is shown as it stands.
std::string FormatDirect3DError(const char* format, const char* error) {
    std::string out;
    const std::string text = format ? format : "";
    const std::size_t at = text.find("%s");
    if (at == std::string::npos)
        return text;
    out = text.substr(0, at);
    out += error ? error : "";
    out += text.substr(at + 2);
    return out;
}

}  // namespace

const char* GetFatalText(eQHFatalText which) {
    const int index = static_cast<int>(which);
    if (index < 0 || index >= kQHFatalTextCount)
        return "";
    return Texts().current[static_cast<std::size_t>(index)].load();
}

void SetFatalText(eQHFatalText which, const char* text) {
    const int index = static_cast<int>(which);
    if (index < 0 || index >= kQHFatalTextCount || !text || !*text)
        return;
    // A few texts per run at most; they stay for the process's lifetime.
    char* copy = static_cast<char*>(std::malloc(std::char_traits<char>::length(text) + 1));
    if (!copy)
        return;
    std::char_traits<char>::copy(copy, text, std::char_traits<char>::length(text) + 1);
    const char* old = Texts().current[static_cast<std::size_t>(index)].exchange(copy);
    bool builtIn = false;
    for (const char* fixed : kDefaultFatalTexts)
        builtIn = builtIn || old == fixed;
    if (!builtIn)
        std::free(const_cast<char*>(old));
}

std::string FatalBoxLine(const char* text, const char* caption) {
    return WithoutZeroWidthSpaces(caption) + ": " + WithoutZeroWidthSpaces(text) + "\n";
}

int32_t ShowFatalErrorBox(const char* text, const char* caption) {
    // The system code page is UTF-8 here, so no conversion remains.
    const std::string shownText = WithoutZeroWidthSpaces(text);
    const std::string shownCaption = WithoutZeroWidthSpaces(caption);
    return plat::MessageBox(0, shownText.c_str(), shownCaption.c_str(), plat::kMbTopmost | plat::kMbIconError);
}

int32_t RunApplicationGuarded(cJBFrameWork* framework, cIJBUnknown* application,
                              const cIJBCommandLine& commandLine) {
    try {
        return RunApplicationPhases(framework, application, commandLine);
    } catch (const nZIDededud4::cError& error) {
        EndAfterGraphicsFailure(GraphicsErrorText(error.GetKind()));
    } catch (const nXKVuzized4::cD3DException& error) {
        const std::string text =
            FormatDirect3DError(GetFatalText(eQHFatalText::kDirect3DErrorFormat), error.GetMessage());
        EndAfterGraphicsFailure(text.c_str());
    }
}

int32_t RunApplication(cJBFrameWork* framework, cIJBUnknown* application, const cIJBCommandLine& commandLine) {
    // The installed reporter catches faults itself (a signal handler writes
    // the report and ends the process with status 255), so the guard here
    // is only the one against graphics failures.
    cXKExceptionReporter* reporter = cXKExceptionReporter::Get();
    if (reporter && reporter->IsInstalled())
        RunApplicationGuarded(framework, application, commandLine);
    else
        RunApplicationPhases(framework, application, commandLine);
    return GetFrameWorkExitCode();
}
