#pragma once
// Small helpers shared by the platform tests.
#include <string>

#include "TestSupport.h"
#include "u3Logger.h"

namespace testutil {

using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

// Sends the process-wide log to a file of its own for the life of the object.
class LogCapture {
public:
    explicit LogCapture(const TempDir& dir)
        : file_(dir / "process.log"), old_(u3::AppLogger().FileName()) {
        u3::AppLogger().SetFileName(file_);
    }
    ~LogCapture() { u3::AppLogger().SetFileName(old_); }
    std::string Text() const { return ReadAll(file_); }

private:
    std::string file_;
    std::string old_;
};

}  // namespace testutil
