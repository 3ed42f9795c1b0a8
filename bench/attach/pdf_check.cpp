// The PDF attachment check as a process of its own, for measuring it beside other tools as whole
// processes: checks each file named and prints its verdict and reason.
#include <cstdio>
#include <string>

#include "g3PDF.h"

int main(int argc, char** argv) {
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(argv[i], reason, {}, [](const std::string& note) {
            std::fprintf(stderr, "%s\n", note.c_str());
        });
        std::printf("%s: %s%s%s\n", argv[i], ok ? "passes" : "fails", reason.empty() ? "" : ": ",
                    reason.c_str());
        failed += !ok;
    }
    return failed ? 1 : 0;
}
