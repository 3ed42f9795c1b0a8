// Pieces of the session shared by its source files (not for users of the engine).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "g3Serv.h"

namespace g3 {

// One file being delivered in chunks.
struct TServerUser::TPartFile {
    std::string Key;  // the path upper-cased
    std::ifstream Stream;
    std::int64_t Size = 0;
    std::int64_t Position = 0;
};

namespace detail {
// "<text>" in the process-wide log at level 1 (exactly as given).
void LogProcess(int level, const std::string& text);
}  // namespace detail

}  // namespace g3
