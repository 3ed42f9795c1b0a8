// The process-wide log sent to a file of a test's own for the life of the object. Suites that
// include it link u3.
#pragma once

#include <string>

#include "TestSupport.h"
#include "u3Logger.h"

namespace testsupport {

class LogCapture {
public:
    explicit LogCapture(const TempDir& dir)
        : FFile(dir / "process.log"), FOld(u3::AppLogger().FileName()) {
        u3::AppLogger().SetFileName(FFile);
    }
    ~LogCapture() { u3::AppLogger().SetFileName(FOld); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::string Text() const { return ReadAll(FFile); }

private:
    std::string FFile;
    std::string FOld;
};

}  // namespace testsupport
