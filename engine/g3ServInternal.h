// Pieces of the session shared by its source files (not for users of the engine).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "g3Serv.h"

namespace g3 {

// One file being delivered in chunks: every chunk is read from the descriptor that was checked
// when the file was opened, never from the path again.
struct TServerUser::TPartFile {
    TPartFile() = default;
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;
    ~TPartFile() {
        if (Fd >= 0) close(Fd);
    }
    std::string Key;  // the path upper-cased
    int Fd = -1;
    std::int64_t Size = 0;
    std::int64_t Position = 0;
};

namespace detail {
// "<text>" in the process-wide log at level 1 (exactly as given).
void LogProcess(int level, const std::string& text);
}  // namespace detail

}  // namespace g3
