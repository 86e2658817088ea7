#pragma once
// Automatic answers for dialogs: a process-wide store of key -> answer text.
// A dialog that finds an answer under its key acts on it instead of asking,
// so that test runs and unattended sessions never wait for a person. Keys
// are compared exactly. Safe to use from any thread.

#include <string>

// False, leaving out untouched, when nothing is stored under the key (a
// null key or out is never stored).
bool GetAutoAnswer(const char* key, std::string* out);
// Stores the answer, replacing an earlier one; a null answer removes it.
void SetAutoAnswer(const char* key, const char* answer);
void ClearAutoAnswers();
