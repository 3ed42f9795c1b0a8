#pragma once
// Opening a document or a web or mail address with the desktop's program for it.
#include <memory>
#include <string>

namespace platform {

class IShell {
public:
    virtual ~IShell() = default;
    // Opens an existing file or folder, or an http, https or mailto address.
    // Anything else is refused (false). The opener runs through an argv,
    // never through a command interpreter.
    virtual bool Open(const std::string& target) = 0;
};

IShell& Shell();
std::shared_ptr<IShell> SetShell(std::shared_ptr<IShell> impl);
std::shared_ptr<IShell> MakePosixShell();

// The checks of Open: what it accepts, and the argument handed to the opener
// (files become absolute paths). False for anything refused.
bool ShellTargetAllowed(const std::string& target, std::string& argument);

}  // namespace platform
