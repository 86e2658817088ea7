// Temporary: forwards to malloc until the framework heap lands.
#include "framework/system/h/JBMemory.h"

#include <cstdlib>

void* JBMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void JBMemFree(void* block) { std::free(block); }
void* JBMemRealloc(void* block, std::size_t bytes) { return std::realloc(block, bytes ? bytes : 1); }
