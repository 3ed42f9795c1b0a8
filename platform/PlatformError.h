#pragma once
// Common error type of the platform layer.
#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& msg, int code = 0)
        : std::runtime_error(msg), FCode(code) {}
    int code() const { return FCode; }

private:
    int FCode;
};

// Text of an errno value ("No such file or directory").
std::string ErrnoText(int err);

}  // namespace platform
