// The embedded Firebird engine's lock folder of a test process: made before the first database
// call and removed at the end. The processes the tests start (stand-in servers, killed writers)
// inherit it, so they open the same database files. Suites that include it link db.
#pragma once

#include <stdlib.h>

#include <string>

#include "TestSupport.h"
#include "d3Schema.h"

namespace testsupport {

class TEngineLockFolder {
public:
    explicit TEngineLockFolder(const std::string& prefix = "fblock") : FPath(MakeTempDir(prefix)) {
        ::unsetenv("FIREBIRD_LOCK");
        d3::PrepareEmbeddedEngine(FPath);
    }
    ~TEngineLockFolder() { RemoveTree(FPath); }
    TEngineLockFolder(const TEngineLockFolder&) = delete;
    TEngineLockFolder& operator=(const TEngineLockFolder&) = delete;

private:
    std::string FPath;
};

}  // namespace testsupport
