// Making a demo installation with the make-demo program and reading its logs, for the tests that
// run the whole program. The including target defines E3_MAKE_DEMO (the program's path).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "TestSupport.h"

namespace e2efiles {

// A demo installation in `dir` whose administrator has `password`; empty when make-demo failed.
inline std::string MakeDemoWith(const std::string& dir, const std::string& password) {
    const std::string cmd = std::string("'") + E3_MAKE_DEMO + "' '" + dir + "' --password '" +
                            password + "' >/dev/null";
    return std::system(cmd.c_str()) == 0 ? dir : std::string();
}

// Every log file of the installation, joined.
inline std::string AllLogs(const std::string& root) {
    // The program may remove its folders while they are walked (its session's end): a walk that
    // meets a folder gone is taken again.
    std::string all;
    for (int attempt = 0; attempt < 20; ++attempt) {
        all.clear();
        std::error_code ec;
        std::filesystem::recursive_directory_iterator it(root, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc) && it->path().extension() == ".log")
                all += testsupport::ReadAll(it->path().string());
        }
        if (!ec) break;
    }
    return all;
}

}  // namespace e2efiles
