// Fuzz target of the TIFF and JPEG attachment checks: any bytes as a TIFF and as a JPEG file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "g3AnnexF.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = "/tmp/e3fuzz_img_" + std::to_string(getpid());
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    e3::CheckTIFFAnnexF(path);
    e3::CheckJPEGAnnexF(path);
    std::remove(path.c_str());
    return 0;
}
