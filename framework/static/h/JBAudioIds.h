#pragma once
// The game audio finds its configuration resources, and recognises its three
// commands, by ids derived from fixed names. Also the sound engine's processor
// flags and the statics of its file handling.

#include <array>
#include <cstdint>
#include <string_view>

#include "framework/static/h/JBNamedIds.h"

enum class eJBAudioName : uint32_t {
    kEvents,
    kAmbienceSceneNodeConstants,
    kPrimitiveClassIds,
    kAmbienceSystem,
    kSoundManager,
    kMusicCategories,
    kStopAllSounds,
    kStartMusicDipping,
    kStopMusicDipping,
    kListener,
    kAliases,
    kShoeTypes,
    kStringRanges,
    kDefaultLayer,
    kCount
};

inline constexpr std::array<std::string_view, 14> kJBAudioNames = {
    "events",
    "AmbienceSceneNodeConstants",
    "PrimitiveClassIds",
    "AmbienceSystem",
    "SoundManager",
    "musicCategories",
    "stopallsounds",
    "startmusicdipping",
    "stopmusicdipping",
    "Listener",
    "aliases",
    "shoetypes",
    "stringRanges",
    "defaultlayer",
};
static_assert(kJBAudioNames.size() == static_cast<std::size_t>(eJBAudioName::kCount));

// The resource key under which a configuration resource is stored: this type
// and group, with the named id as its instance words.
constexpr uint32_t kJBAudioConfigType = 0xEBFEE33Fu;
constexpr uint32_t kJBAudioConfigGroup = 0x4C1940C5u;

// The id of a name (computed on first use); zero beyond the table.
sJBNamedId GetAudioNameId(eJBAudioName name);

// Which of the three audio commands an incoming event name is. Both words
// must match, and the first keeps case, so "StopAllSounds" is no command.
// kCount for any other name (the general treatment of event names).
eJBAudioName MatchAudioCommand(const char* eventName);

inline constexpr std::string_view kJBMpegFileExtension = ".mp3";

// ---- Sound engine processor flags.
constexpr uint32_t kJBSoundCpuBase = 1;
constexpr uint32_t kJBSoundCpuSSE = 2;
constexpr uint32_t kJBSoundCpu3DNow = 4;

struct sJBSoundCpuInfo {
    bool hasCpuid = false;
    uint32_t maxStandardLeaf = 0;  // EAX of leaf 0
    uint32_t leaf1Edx = 0;
    bool hasExtendedLeaf1 = false;
    uint32_t extendedLeaf1Edx = 0;  // EDX of leaf 0x80000001
    // SSE state is not saved by the oldest system the engine knew; there the
    // SSE flag stays off. Never the case on this platform.
    bool sseStateUnsupported = false;
};
// 1; 3 with SSE (EDX bit 25 of leaf 1) where the system saves SSE state; OR 4
// with 3DNow! (EDX bit 31 of extended leaf 1).
uint32_t ComputeSoundCpuFlags(const sJBSoundCpuInfo& info);
// The flags of this processor, detected once.
uint32_t GetSoundCpuFlags();
