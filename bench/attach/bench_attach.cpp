// How long the PDF attachment check takes on a 100 MB file and on files of many objects (the
// check must grow linearly with the file: double the objects, at most double the time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "TestSupport.h"
#include "g3PDF.h"

namespace {

testsupport::TempDir& Dir() {
    static testsupport::TempDir d("e3bench_pdf");
    return d;
}

// One A4 page whose content stream holds `streamBytes` bytes.
std::string BigPdf(size_t streamBytes) {
    std::string path = Dir() / ("big_" + std::to_string(streamBytes) + ".pdf");
    std::ofstream out(path, std::ios::binary);
    std::map<int, size_t> off;
    size_t pos = 0;
    auto put = [&](const std::string& s) {
        out << s;
        pos += s.size();
    };
    put("%PDF-1.4\n");
    off[1] = pos;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    off[2] = pos;
    put("2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    off[3] = pos;
    put("3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>\n"
        "endobj\n");
    off[4] = pos;
    put("4 0 obj\n<< /Length " + std::to_string(streamBytes) + " >>\nstream\n");
    std::string chunk;
    for (int i = 0; chunk.size() < (1 << 20); ++i)
        chunk += "0.5 0 0 0.5 " + std::to_string(i) + " 10 cm q Q BT ET\n";
    for (size_t left = streamBytes; left > 0;) {
        size_t n = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        pos += n;
        left -= n;
    }
    put("\nendstream\nendobj\n");
    size_t xref = pos;
    put("xref\n0 5\n0000000000 65535 f \n");
    for (int n = 1; n <= 4; ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off[n]);
        put(line);
    }
    put("trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    return path;
}

// A document of `pages` pages, each with its own font object.
std::string ManyObjects(int pages) {
    std::string path = Dir() / ("many_" + std::to_string(pages) + ".pdf");
    std::ofstream out(path, std::ios::binary);
    std::vector<size_t> off(static_cast<size_t>(2 * pages + 3));
    size_t pos = 0;
    auto put = [&](const std::string& s) {
        out << s;
        pos += s.size();
    };
    put("%PDF-1.4\n");
    off[1] = pos;
    put("1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    off[2] = pos;
    put("2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " >>\nendobj\n");
    for (int i = 0; i < pages; ++i) {
        int page = 3 + 2 * i, font = page + 1;
        off[size_t(page)] = pos;
        put(std::to_string(page) +
            " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
            "/Resources << /Font << /F1 " +
            std::to_string(font) + " 0 R >> >> >>\nendobj\n");
        off[size_t(font)] = pos;
        put(std::to_string(font) +
            " 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\n"
            "endobj\n");
    }
    size_t xref = pos;
    put("xref\n0 " + std::to_string(off.size()) + "\n0000000000 65535 f \n");
    for (size_t n = 1; n < off.size(); ++n) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off[n]);
        put(line);
    }
    put("trailer\n<< /Size " + std::to_string(off.size()) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    return path;
}

void BM_Check100MBPdf(benchmark::State& state) {
    static const std::string path = BigPdf(100u << 20);
    for (auto _ : state) {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(path, reason);
        if (!ok) state.SkipWithError("the file should pass");
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (100 << 20));
}
BENCHMARK(BM_Check100MBPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CheckManyObjects(benchmark::State& state) {
    const std::string path = ManyObjects(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(path, reason);
        if (!ok) state.SkipWithError("the file should pass");
        benchmark::DoNotOptimize(ok);
    }
    state.SetComplexityN(state.range(0));
}
// 5,000 to 40,000 pages: 10,000 to 80,000 objects.
BENCHMARK(BM_CheckManyObjects)
    ->RangeMultiplier(2)
    ->Range(5000, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
