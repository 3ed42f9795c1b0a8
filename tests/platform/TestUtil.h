#pragma once
// Small helpers shared by the platform tests.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "u3Logger.h"

namespace testutil {

// A fresh folder removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/e3test.XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Sends the process-wide log to a file of its own for the life of the object.
class LogCapture {
 public:
  explicit LogCapture(const TempDir& dir) : file_(dir / "process.log"), old_(u3::AppLogger().FileName()) {
    u3::AppLogger().SetFileName(file_);
  }
  ~LogCapture() { u3::AppLogger().SetFileName(old_); }
  std::string Text() const { return ReadAll(file_); }

 private:
  std::string file_;
  std::string old_;
};

}  // namespace testutil
