#pragma once

#include <stdexcept>
#include <string>

// The system's own exception: a failure that leaves the program unable to go on (a broken
// installation, an inconsistent state). It carries a code and a message; main catches it and
// tells the user to reinstall.

class OrvexException : public std::runtime_error
{
public:
    explicit OrvexException(int code, const std::string& message = std::string())
        : std::runtime_error(message), code_(code)
    {
    }
    int code() const noexcept { return code_; }

private:
    int code_;
};
