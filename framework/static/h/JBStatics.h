#pragma once
// Constants every unit shares, and the few framework-wide statics that other
// subsystems fill or read. Everything here is either constexpr or built on
// first use, so nothing depends on the order of static constructors across
// files; the framework heap, its locks and the debug message are likewise
// built the first time something allocates or reports.

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/maths/h/JBFloat.h"

// ---- Angles and roots (kJBPi, kJBTwoPi, kJBHalfPi are in JBFloat.h).
constexpr float kJBQuarterPi = 0.7853982f;
constexpr float kJBRadToDeg = 57.295776f;
constexpr float kJBDegToRad = 0.017453292f;
// A turn as a full 32-bit range: radians times this give angle units.
constexpr float kJBRadToAngleUnits = static_cast<float>(1.0 / 6.283185307179586 * 4294967296.0);
constexpr float kJBAngleUnitsToRad = 1.0f / kJBRadToAngleUnits;
// 360 / 2^32: degrees of one angle unit (the float 0x33B40000).
constexpr float kJBDegreesPerAngleUnit = 8.381903e-08f;
constexpr float kJBSqrt3 = 1.7320508f;
constexpr float kJBHalfSqrt3 = 0.8660254f;
constexpr float kJBInvSqrt3 = 0.57735026f;
constexpr float kJBInvSqrt2 = 0.70710677f;
constexpr float kJBInvLn2 = 1.442695f;

// ---- Limits. kJBNearlyZero (the float 0x2F03126F) is in JBFloat.h.
constexpr float kJBNearlyZeroSquared = kJBNearlyZero * kJBNearlyZero;
constexpr double kJBNearlyZeroDouble = 2.220446049250313e-19;
constexpr double kJBNearlyZeroDoubleSquared = kJBNearlyZeroDouble * kJBNearlyZeroDouble;
constexpr float kJBFloatInfinity = std::numeric_limits<float>::infinity();
constexpr double kJBDoubleInfinity = std::numeric_limits<double>::infinity();

// ---- Range and timing.
// A value just below 2^31 that a float holds exactly (2^31 - 256), so a
// float clamped to it converts to a 32-bit integer without overflow.
constexpr int32_t kJBLargestFloatInt = 0x7FFFFF00;
constexpr float kJBLargestFloatIntF = 2147483392.0f;
constexpr float kJBSecondsPerMillisecond = 0.001f;
constexpr float kJBMillisecondsPerFrame30 = 33.333332f;
constexpr float kJBShortInterval = 0.03f;

// ---- Texts.
// The white space that trimming and tokenising skip.
constexpr char kJBWhitespace[] = " \t\n\r";
// Configuration section names of the database segments and resource factories.
constexpr char kJBConfigSectionDatabaseSegments[] = "CN_PDBS";
constexpr char kJBConfigSectionResourceFactories[] = "CN_PRF";

// ---- Name lists.
struct JBNameValue {
    const char* name;
    uint32_t value;
};
using JBNameValueVector = std::vector<std::pair<std::string, uint32_t>>;

// The pairs of a list ended by a null name, in list order, duplicates kept.
// A null list gives an empty vector.
JBNameValueVector StringVectorFromList(const JBNameValue* list);

// ---- Expression evaluator built-ins.
// The command language installs the routine that registers its built-in
// functions and constants; the framework asks for them through
// RegisterExpressionFunctions, which runs that routine once per process.
// Before a routine is installed the call does nothing (and a later call
// still registers). Installing a different routine (or null) starts over,
// so a new routine runs once too.
using JBExpressionRegistrar = void (*)();
void SetExpressionFunctionsRegistrar(JBExpressionRegistrar registrar);
void RegisterExpressionFunctions();
// Whether the installed routine has run.
bool ExpressionFunctionsRegistered();

// ---- Run-time loaded libraries.
// The image code loads its JPEG decoder on demand; until it exists there is
// nothing to unload, and exit clean-up may call this freely.
void UnloadJpegLibrary();
