#pragma once
// The root of the framework's exception family. Code that runs outside
// input (scripts, cheats, device calls) catches this one type around each
// unit of work and reports the message; anything not derived from it is a
// programming error and passes on.

class cIJBExceptionBase {
public:
    // The text that says what failed; valid while the exception lives.
    virtual const char* GetMessage() const = 0;
    virtual ~cIJBExceptionBase() = default;

protected:
    cIJBExceptionBase() = default;
    cIJBExceptionBase(const cIJBExceptionBase&) = default;
    cIJBExceptionBase& operator=(const cIJBExceptionBase&) = default;
};
