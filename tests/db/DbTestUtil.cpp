#include "DbTestUtil.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "d3Database.h"
#include "d3Schema.h"

namespace d3test {

std::string MakeTempDir(const std::string& tag) {
  std::string tmpl = (std::filesystem::temp_directory_path() / ("d3test_" + tag + "_XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

TempDb::TempDb() {
  dir_ = MakeTempDir("db");
  path_ = dir_ + "/forms.fdb";
  d3::CreateFormsDatabase(path_, d3::DatabaseSettings::Get().UserName, d3::DatabaseSettings::Get().Password);
}

TempDb::~TempDb() { RemoveTree(dir_); }

std::string TempDb::MakeAnother(const std::string& name) {
  std::string p = dir_ + "/" + name;
  d3::CreateFormsDatabase(p, d3::DatabaseSettings::Get().UserName, d3::DatabaseSettings::Get().Password);
  return p;
}

}  // namespace d3test
