#pragma once
// Common error type of the platform layer.
#include <stdexcept>
#include <string>

namespace platform {

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& msg, int code = 0)
        : std::runtime_error(msg), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Text of an errno value ("No such file or directory").
std::string ErrnoText(int err);

}  // namespace platform
