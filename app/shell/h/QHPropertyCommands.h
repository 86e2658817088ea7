#pragma once
// Script commands and expression functions that read and write the named,
// typed values of one property set, so that configuration scripts and cheats
// can change settings at run time ("boolProp useShaders false") and test them
// in expressions ("floatProp(gamma) > 1").

#include <cstdint>

class cIJBCommandParser;
class cXKPropertyHolderBase;

// Registers the eight commands (boolProp, intProp, uintProp, sintProp,
// floatProp, stringProp, listProps, listPropNames) and the six functions
// (boolProp, intProp, uintProp, sintProp, floatProp, propExists) on parser
// for properties. Nothing happens when either is null. The set is not
// referenced: it must outlive the parser.
void RegisterPropertyCommands(cIJBCommandParser* parser, cXKPropertyHolderBase* properties);

// The same for the application properties service; nothing happens while the
// framework or the service is missing.
void RegisterAppPropertyCommands(cIJBCommandParser* parser);

// How the integer property commands store a number: truncated toward zero,
// keeping the low 32 bits (so -1 reads back as 0xFFFFFFFF as unsigned). NaN
// gives 0 and values past the 64-bit range saturate before the cut, so no
// conversion is undefined.
uint32_t TruncateToLow32(float value);
