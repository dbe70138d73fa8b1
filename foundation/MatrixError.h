#pragma once

#include <stdexcept>
#include <string>

// Misuse of a dense matrix (size mismatch, singular inversion), with a fixed message such as
// "Matrix operator* error".

namespace Orvex {

class MatrixError : public std::runtime_error
{
public:
    explicit MatrixError(const std::string& message) : std::runtime_error(message) {}
    explicit MatrixError(const char* message) : std::runtime_error(message) {}
};

} // namespace Orvex
