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
        : FFile(dir / "process.log"), FOld(u3::AppLogger().FileName()) {
        u3::AppLogger().SetFileName(FFile);
    }
    ~LogCapture() { u3::AppLogger().SetFileName(FOld); }
    std::string Text() const { return ReadAll(FFile); }

private:
    std::string FFile;
    std::string FOld;
};

}  // namespace testutil
