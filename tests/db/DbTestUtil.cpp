/*
 * Wraps the testsupport file helpers for the database tests, turning a failed temporary folder or
 * write into std::runtime_error. TempDb creates a forms database "forms.fdb" in a fresh temporary
 * folder when constructed. It removes the whole folder when destroyed, so databases made by
 * MakeAnother go with it.
 */
#include "DbTestUtil.h"

#include <filesystem>
#include <stdexcept>

#include "TestSupport.h"
#include "d3Database.h"
#include "d3Schema.h"

namespace d3test {

std::string MakeTempDir(const std::string& tag) {
    std::string dir = testsupport::MakeTempDir("d3test_" + tag);
    // An empty path marks failure; without this throw, TempDb would try to create its database at
    // "/forms.fdb".
    if (dir.empty()) throw std::runtime_error("mkdtemp failed");
    return dir;
}

void RemoveTree(const std::string& path) {
    testsupport::RemoveTree(path);
}

void WriteFile(const std::string& path, const std::string& data) {
    if (!testsupport::WriteAll(path, data)) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    return testsupport::ReadAll(path);
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

TempDb::TempDb() {
    FDir = MakeTempDir("db");
    FPath = FDir + "/forms.fdb";
    d3::CreateFormsDatabase(FPath, d3::DatabaseSettings::Get().UserName,
                            d3::DatabaseSettings::Get().Password);
}

TempDb::~TempDb() {
    RemoveTree(FDir);
}

// The name is joined to FDir as given, so the new file sits in the folder the destructor removes.
std::string TempDb::MakeAnother(const std::string& name) {
    std::string p = FDir + "/" + name;
    d3::CreateFormsDatabase(p, d3::DatabaseSettings::Get().UserName,
                            d3::DatabaseSettings::Get().Password);
    return p;
}

}  // namespace d3test
