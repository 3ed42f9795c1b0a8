// Exceptions of the utility library.
#pragma once

#include <stdexcept>
#include <string>

namespace u3 {

// Base of every exception raised by the utility library.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// A text that is no number or date.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Misuse of a string list or integer list (index out of range, duplicates, sorted insert).
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Raised by the logger after a level-10 line has been written.
class ELogError : public Exception {
public:
    using Exception::Exception;
};

// File and directory failures of the ini and file helpers.
class EFileError : public Exception {
public:
    using Exception::Exception;
    EFileError(const std::string& message, int code) : Exception(message), Code(code) {}
    int Code = 0;  // the system's error number where one is known, else 0
};

// Uneven Base64 input or count.
class EBase64Error : public Exception {
public:
    using Exception::Exception;
};

}  // namespace u3
