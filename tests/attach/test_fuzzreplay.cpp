// Replays the seed corpus of each fuzz target through its entry point, so every run of the
// suite exercises the targets on the files they start from.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "TestSupport.h"

extern "C" int Replay_fuzz_pdf(const uint8_t* data, size_t size);
extern "C" int Replay_fuzz_tiffjpeg(const uint8_t* data, size_t size);
extern "C" int Replay_fuzz_dockstream(const uint8_t* data, size_t size);

namespace {

// The seeds of corpus/<name>/ and the kept crash files of regressions/<name>/.
int ReplayCorpus(const std::string& name, int (*target)(const uint8_t*, size_t)) {
    int n = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(E3_FUZZ_DIR) / folder / name;
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            if (!e.is_regular_file()) continue;
            std::string bytes = testsupport::ReadAll(e.path().string());
            target(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            ++n;
        }
    }
    target(nullptr, 0);
    return n;
}

TEST(FuzzReplay, Pdf) {
    EXPECT_GT(ReplayCorpus("pdf", Replay_fuzz_pdf), 3);
}
TEST(FuzzReplay, TiffJpeg) {
    EXPECT_GT(ReplayCorpus("tiffjpeg", Replay_fuzz_tiffjpeg), 2);
}
TEST(FuzzReplay, DockStream) {
    EXPECT_GT(ReplayCorpus("dockstream", Replay_fuzz_dockstream), 4);
}

}  // namespace
