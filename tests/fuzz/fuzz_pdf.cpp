// Fuzz target of the PDF reader and the PDF attachment check: any bytes as a PDF file, its
// cross-reference streams and object streams decoded within their caps (the cross-reference
// rebuilt where it does not lead to the objects), and what the reader holds within a small
// multiple of what the file's size allows. fuzz_pdf.options sets the process's limits from the
// same caps: no single allocation past 32 MiB (a stream's 8 MiB cap, its room grown by half),
// 512 MiB resident and 10 s a file. AddressSanitizer keeps at most 64 MiB of freed memory in
// quarantine here (256 MiB by default), so that the resident limit measures the reader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "g3PDF.h"

extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "quarantine_size_mb=64";
}

namespace {
std::string FuzzFile(const char* tag) {
    return "/tmp/e3fuzz_" + std::string(tag) + "_" + std::to_string(getpid());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFile("pdf");
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    std::string reason;
    size_t notes = 0;
    e3::CheckPDFAnnexF(path, reason, {}, [&](const std::string&) { ++notes; });
    try {
        e3::TPDFDocument doc(path);
        doc.IsVersionValid();
        doc.GetPageCount();
        doc.HasFileSpec();
        doc.CompressedPageSizesFit();
        doc.ReferencedBoxesFit();
        std::vector<std::string> fonts;
        try {
            doc.GetFonts(fonts);
        } catch (const e3::EPDFError&) {
        }
        // The first objects the cross-reference names, whether in the file or in an object
        // stream (each stream's text is decoded again when asked for).
        size_t asked = 0;
        for (const auto& e : doc.XRef.Entries()) {
            if (++asked > 64) break;
            try {
                doc.ObjectTextByRef(std::to_string(e.Number()) + " 0 R");
            } catch (const e3::EPDFError&) {
            }
        }
        for (const auto& o : doc.File.Objects) doc.File.ObjectText(o);
        // Besides its fixed working buffers and the first entries, what the reader holds grows
        // with the file.
        using Doc = e3::TPDFDocument;
        if (doc.PeakHeldBytes() > 8 * Doc::MemoryBudget(static_cast<int64_t>(size)) +
                                      Doc::MinStreamEntries * Doc::EntryCost + (int64_t(1) << 20))
            std::abort();
        e3::CheckPDFPageSizes(path);
    } catch (const e3::EPDFError&) {
    }
    std::remove(path.c_str());
    return 0;
}
