// Helpers of the database tests: temporary folders and fresh forms databases.
#pragma once

#include <string>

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
  const std::string& Dir() const { return dir_; }
  const std::string& Path() const { return path_; }
  // A second database in the same folder.
  std::string MakeAnother(const std::string& name);

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace d3test
