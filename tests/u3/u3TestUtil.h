// Helpers shared by the utility library's tests.
#pragma once

#include <string>

#include "TestSupport.h"

namespace u3test {

// A fresh temporary folder, removed with everything in it at the end.
class TempDir : public testsupport::TempDir {
public:
    TempDir() : testsupport::TempDir("u3test") {}
};

inline void WriteFile(const std::string& path, const std::string& content) {
    testsupport::WriteAll(path, content);
}

inline std::string ReadFile(const std::string& path) {
    return testsupport::ReadAll(path);
}

}  // namespace u3test
