#pragma once
// Environment variables. Every read and write of the environment made through
// here holds one process-wide lock, so a reader never sees the table while
// one of our own writers is reshaping it.

#include <string>

namespace plat {

// False when the variable is not set (out is then left empty).
bool GetEnv(const char* name, std::string& out);
// A null value removes the variable. False for an empty name or one holding
// '=' and when the system refuses.
bool SetEnv(const char* name, const char* value);

}  // namespace plat
