// Helpers of the database tests: temporary folders and fresh forms databases.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "DatabaseSupport.h"
#include "d3Database.h"

namespace d3test {

std::string MakeTempDir(const std::string& tag);
void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A temporary folder with a fresh forms database "forms.fdb" in it; removed at the end.
class TempDb {
public:
    TempDb();
    ~TempDb();
    const std::string& Dir() const { return FDir; }
    const std::string& Path() const { return FPath; }
    // A second database in the same folder.
    std::string MakeAnother(const std::string& name);

private:
    std::string FDir;
    std::string FPath;
};

// A test on a fresh forms database, connected before each test.
class ConnectedDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.DatabaseName = tdb.Path();
        ASSERT_TRUE(db.Connect());
    }
    int Count(const std::string& sql) { return testsupport::Count(db, sql); }

    TempDb tdb;
    d3::TLocalDataSet db;
};

}  // namespace d3test
