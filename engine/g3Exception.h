// Exceptions of the GUI engine.
#pragma once

#include <stdexcept>
#include <string>

namespace g3 {

// Base of every exception raised by the engine.
class EEngineError : public std::runtime_error {
public:
    explicit EEngineError(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A value stream read past its last line, or a line that is not the expected value.
class EStreamError : public EEngineError {
public:
    using EEngineError::EEngineError;
};

}  // namespace g3
