// How long the PDF attachment check takes, and how much memory it takes above what the program
// held before, on a 100 MB file (classic table, and cross-reference stream with object streams)
// and on files of many objects and of many sections along /Prev (the check must grow linearly
// with the file: double the objects or sections, at most double the time). For reference, the tools an administrator would run on the
// same file instead (pdfinfo, qpdf --check) are timed beside it as whole processes when present.
// A real document is measured the same way, beside pdfinfo: the file named by E3_BENCH_PDF, or
// the largest PDF under /usr/share/doc (the manuals of the installed documentation packages).
// Real manuals kept in object streams (E3_BENCH_PDFS, paths separated by ":", or the largest
// such PDFs under /usr/share/doc) are checked by the check as a process of its own (pdf_check)
// beside pdfinfo, both whole processes, and the ratios of their CPU time and peak memory printed;
// where valgrind is installed, also the ratio of the instructions each runs (callgrind's count,
// which a loaded machine does not change).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "PdfBuilder.h"
#include "TestSupport.h"
#include "g3PDF.h"

namespace {

testsupport::TempDir& Dir() {
    static testsupport::TempDir d("e3bench_pdf");
    return d;
}

// One value of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when unreadable.
long StatusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

// Runs the check with the peak resident size reset before it (clear_refs 5), and keeps the
// most the peak rose above the size before the check.
template <class F>
void MeasurePeak(benchmark::State& state, F&& check) {
    long worst = 0;
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";
        long base = StatusKiB("VmRSS:");
        check();
        long peak = StatusKiB("VmHWM:");
        if (base >= 0 && peak >= 0) worst = std::max(worst, peak - base);
    }
    state.counters["peak_MiB_above_base"] = static_cast<double>(worst) / 1024.0;
}

// One A4 page whose content stream holds `streamBytes` bytes; with `compressed`, the
// catalogue, page tree and page sit in an object stream listed by a cross-reference stream.
std::string BigPdf(size_t streamBytes, bool compressed = false) {
    std::string path =
        Dir() / ("big_" + std::to_string(streamBytes) + (compressed ? "_xrefstream" : "") + ".pdf");
    std::ofstream out(path, std::ios::binary);
    std::map<int, size_t> off;
    size_t pos = 0;
    auto put = [&](const std::string& s) {
        out << s;
        pos += s.size();
    };
    put("%PDF-1.5\n");
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    const std::string pages = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    const std::string page =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>";
    if (!compressed) {
        off[1] = pos;
        put("1 0 obj\n" + catalog + "\nendobj\n");
        off[2] = pos;
        put("2 0 obj\n" + pages + "\nendobj\n");
        off[3] = pos;
        put("3 0 obj\n" + page + "\nendobj\n");
    }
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
    if (compressed) {
        // The builder writes the rest with offsets counted from its own start: its text is
        // placed after what was written, so every offset is shifted by as much.
        attachtest::TPdfBuilder tail("1.5");
        tail.ObjStm(10, {{1, catalog}, {2, pages}, {3, page}});
        std::string head = tail.Text();
        std::string objStm = head.substr(head.find("10 0 obj"));
        off[10] = pos;
        put(objStm);
        size_t xref = pos;
        std::string rows;
        auto row = [&](int type, size_t f2, int f3) {
            rows.push_back(static_cast<char>(type));
            for (int k = 3; k >= 0; --k) rows.push_back(static_cast<char>((f2 >> (8 * k)) & 0xFF));
            rows.push_back(static_cast<char>(f3 >> 8));
            rows.push_back(static_cast<char>(f3 & 0xFF));
        };
        row(0, 0, 65535);
        for (int k = 0; k < 3; ++k) row(2, 10, k);
        row(1, off[4], 0);
        row(1, off[10], 0);
        row(1, xref, 0);
        std::string z = attachtest::Deflate(rows);
        put("11 0 obj\n<< /Type /XRef /Size 12 /W [1 4 2] /Index [0 5 10 2] /Root 1 0 R "
            "/Filter /FlateDecode /Length " +
            std::to_string(z.size()) + " >>\nstream\n" + z + "\nendstream\nendobj\n");
        put("startxref\n" + std::to_string(xref) + "\n%%EOF\n");
        return path;
    }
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
    static const std::string classic = BigPdf(100u << 20);
    static const std::string streams = BigPdf(100u << 20, true);
    const std::string& path = state.range(0) ? streams : classic;
    MeasurePeak(state, [&] {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(path, reason);
        if (!ok) state.SkipWithError("the file should pass");
        benchmark::DoNotOptimize(ok);
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (100 << 20));
}
// 0: classic table; 1: cross-reference stream and object stream.
BENCHMARK(BM_Check100MBPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs a tool on the file as a whole process, once per iteration, and keeps the peak resident
// size of the process (not above a baseline).
void RunTool(benchmark::State& state, const std::vector<std::string>& tool,
             const std::string& path) {
    state.SetLabel(tool[0]);
    long peak = 0;
    for (auto _ : state) {
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (const auto& a : tool) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(const_cast<char*>(path.c_str()));
            argv.push_back(nullptr);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            state.SkipWithError((tool[0] + " is not installed").c_str());
            break;
        }
        peak = std::max(peak, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
}

// A tool run on the classic 100 MB file.
void BM_ReferenceTool(benchmark::State& state) {
    static const std::string path = BigPdf(100u << 20);
    // qpdf --check also parses every content stream: over a minute on this file, so it is
    // left to be asked for (--benchmark_filter=ReferenceTool/1).
    static const std::vector<std::vector<std::string>> tools = {{"pdfinfo"}, {"qpdf", "--check"}};
    RunTool(state, tools[static_cast<size_t>(state.range(0))], path);
}
BENCHMARK(BM_ReferenceTool)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceTool)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real document measured: E3_BENCH_PDF, else the largest PDF under /usr/share/doc; empty
// when there is none.
const std::string& RealPdf() {
    static const std::string path = [] {
        if (const char* p = std::getenv("E3_BENCH_PDF"); p && *p) return std::string(p);
        namespace fs = std::filesystem;
        std::string best;
        std::uintmax_t size = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".pdf" || !it->is_regular_file(ec)) continue;
            std::uintmax_t s = it->file_size(ec);
            if (!ec && s > size) best = it->path().string(), size = s;
        }
        return best;
    }();
    return path;
}

// The check of the real document, with the most the reader itself held (its own accounting).
void BM_CheckRealPdf(benchmark::State& state) {
    const std::string& path = RealPdf();
    if (path.empty()) {
        state.SkipWithError("no PDF under /usr/share/doc and no E3_BENCH_PDF");
        return;
    }
    state.SetLabel(path);
    MeasurePeak(state, [&] {
        std::string reason;
        benchmark::DoNotOptimize(e3::CheckPDFAnnexF(path, reason));
    });
    e3::TPDFDocument doc(path);
    state.counters["held_MiB"] = static_cast<double>(doc.PeakHeldBytes()) / (1 << 20);
    state.counters["file_MiB"] = static_cast<double>(doc.File.FileSize()) / (1 << 20);
}
BENCHMARK(BM_CheckRealPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceToolRealPdf(benchmark::State& state) {
    if (RealPdf().empty()) {
        state.SkipWithError("no PDF under /usr/share/doc and no E3_BENCH_PDF");
        return;
    }
    RunTool(state, {"pdfinfo"}, RealPdf());
}
BENCHMARK(BM_ReferenceToolRealPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a whole process took: CPU seconds (user and system) and peak resident KiB.
struct TProcessCost {
    double Cpu = 0;
    long PeakKiB = 0;
    bool Ran = false;
};
TProcessCost RunProcess(const std::vector<std::string>& argv) {
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    TProcessCost cost;
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.Ran = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
    cost.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.PeakKiB = usage.ru_maxrss;
    return cost;
}

// The check as a process of its own: pdf_check beside this program.
std::string CheckProgram() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "pdf_check").string();
}

// Whether a PDF keeps objects in object streams (its text names /ObjStm).
bool HasObjectStreams(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string block(1 << 16, '\0'), carry;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        std::string text = carry + block.substr(0, static_cast<size_t>(in.gcount()));
        if (text.find("/ObjStm") != std::string::npos) return true;
        carry = text.substr(text.size() > 8 ? text.size() - 8 : 0);
    }
    return false;
}

// E3_BENCH_PDFS, else the five largest object-stream PDFs under /usr/share/doc.
const std::vector<std::string>& RealManuals() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        if (const char* p = std::getenv("E3_BENCH_PDFS"); p && *p) {
            std::string list = p;
            for (size_t b = 0; b <= list.size();) {
                size_t e = std::min(list.find(':', b), list.size());
                if (e > b) out.push_back(list.substr(b, e - b));
                b = e + 1;
            }
            return out;
        }
        namespace fs = std::filesystem;
        std::vector<std::pair<std::uintmax_t, std::string>> found;
        std::error_code ec;
        for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; !ec && it != end;
             it.increment(ec)) {
            if (it->path().extension() != ".pdf" || !it->is_regular_file(ec)) continue;
            std::uintmax_t s = it->file_size(ec);
            if (!ec && s > (1u << 20)) found.emplace_back(s, it->path().string());
        }
        std::sort(found.rbegin(), found.rend());
        for (const auto& [size, path] : found) {
            if (out.size() == 5) break;
            if (HasObjectStreams(path)) out.push_back(path);
        }
        return out;
    }();
    return files;
}

// The real manual the benchmark's argument names, its path as the label; null (the benchmark
// skipped) when there is no such manual.
const std::string* RealManual(benchmark::State& state) {
    const auto& files = RealManuals();
    const size_t k = static_cast<size_t>(state.range(0));
    if (k >= files.size()) {
        state.SkipWithError("no such manual (E3_BENCH_PDFS or object-stream PDFs in /usr/share/doc)");
        return nullptr;
    }
    state.SetLabel(files[k]);
    return &files[k];
}

// One real manual: the check and pdfinfo, each as a whole process, once per iteration; the
// counters are the ratios of their CPU time and of their peak memory (check / pdfinfo).
void BM_RealManualBesidePdfinfo(benchmark::State& state) {
    const std::string* manual = RealManual(state);
    if (!manual) return;
    const std::string& path = *manual;
    double checkCpu = 0, toolCpu = 0;
    long checkPeak = 0, toolPeak = 0;
    for (auto _ : state) {
        TProcessCost check = RunProcess({CheckProgram(), path});
        TProcessCost tool = RunProcess({"pdfinfo", path});
        if (!check.Ran || !tool.Ran) {
            state.SkipWithError("pdf_check or pdfinfo did not run");
            return;
        }
        checkCpu += check.Cpu;
        toolCpu += tool.Cpu;
        checkPeak = std::max(checkPeak, check.PeakKiB);
        toolPeak = std::max(toolPeak, tool.PeakKiB);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["check_cpu_ms"] = 1000 * checkCpu / n;
    state.counters["pdfinfo_cpu_ms"] = 1000 * toolCpu / n;
    state.counters["cpu_ratio"] = toolCpu > 0 ? checkCpu / toolCpu : 0;
    state.counters["check_peak_MiB"] = static_cast<double>(checkPeak) / 1024.0;
    state.counters["pdfinfo_peak_MiB"] = static_cast<double>(toolPeak) / 1024.0;
    state.counters["peak_ratio"] =
        toolPeak > 0 ? static_cast<double>(checkPeak) / static_cast<double>(toolPeak) : 0;
    std::printf("%s: CPU %.1f ms beside pdfinfo's %.1f ms (ratio %.2f), peak %.1f MiB beside %.1f MiB "
                "(ratio %.2f)\n",
                path.c_str(), 1000 * checkCpu / n, 1000 * toolCpu / n,
                toolCpu > 0 ? checkCpu / toolCpu : 0, checkPeak / 1024.0, toolPeak / 1024.0,
                toolPeak > 0 ? static_cast<double>(checkPeak) / static_cast<double>(toolPeak) : 0);
}
BENCHMARK(BM_RealManualBesidePdfinfo)
    ->DenseRange(0, 4)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The instructions a whole process runs, as callgrind counts them: the same on a loaded machine
// as on a quiet one, where CPU times of short processes are not. -1 when valgrind did not run.
// With `only`, the instructions run inside those functions (and what they call) alone.
long long Instructions(const std::vector<std::string>& argv,
                       const std::vector<std::string>& only = {}) {
    const std::string log = Dir() / "callgrind.log";
    std::vector<std::string> args = {"valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=/dev/null", "--log-file=" + log};
    for (const std::string& f : only) args.push_back("--toggle-collect=" + f);
    args.insert(args.end(), argv.begin(), argv.end());
    std::filesystem::remove(log);
    if (!RunProcess(args).Ran) return -1;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        if (size_t p = line.find("Collected : "); p != std::string::npos)
            return std::atoll(line.c_str() + p + 12);
    return -1;
}

// One real manual: the instructions of the check and of pdfinfo, each a whole process under
// callgrind (start-up included), and their ratio (check / pdfinfo); beside them, what the check
// runs decompressing (libdeflate's whole-buffer decoding, and zlib's inflate where that cannot
// finish: the work every reader of the streams must do; the rest is the check's own work).
void BM_RealManualInstructionsBesidePdfinfo(benchmark::State& state) {
    const std::string* manual = RealManual(state);
    if (!manual) return;
    const std::string& path = *manual;
    long long check = -1, tool = -1, inflating = -1;
    for (auto _ : state) {
        check = Instructions({CheckProgram(), path});
        inflating =
            Instructions({CheckProgram(), path}, {"libdeflate_deflate_decompress_ex", "inflate"});
        tool = Instructions({"pdfinfo", path});
    }
    if (check < 0 || tool <= 0) {
        state.SkipWithError("valgrind, pdf_check or pdfinfo did not run");
        return;
    }
    const double ratio = static_cast<double>(check) / static_cast<double>(tool);
    state.counters["check_Minstr"] = static_cast<double>(check) / 1e6;
    state.counters["pdfinfo_Minstr"] = static_cast<double>(tool) / 1e6;
    state.counters["instr_ratio"] = ratio;
    state.counters["check_inflate_Minstr"] = static_cast<double>(std::max(0LL, inflating)) / 1e6;
    std::printf("%s: %.1f million instructions beside pdfinfo's %.1f million (ratio %.2f); "
                "%.1f million of them decompressing, %.1f million the check's own\n",
                path.c_str(), static_cast<double>(check) / 1e6, static_cast<double>(tool) / 1e6,
                ratio, static_cast<double>(std::max(0LL, inflating)) / 1e6,
                static_cast<double>(check - std::max(0LL, inflating)) / 1e6);
}
BENCHMARK(BM_RealManualInstructionsBesidePdfinfo)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A document of many sections along /Prev (classic tables, or cross-reference streams).
std::string ManySections(int sections, bool streams) {
    const std::string path = Dir() / ("sections_" + std::to_string(sections) +
                                       (streams ? "_xrefstream" : "") + ".pdf");
    std::ofstream(path, std::ios::binary)
        << attachtest::TPdfBuilder::ManySections(sections, streams, 10).Text();
    return path;
}

// The check of a file of many sections along /Prev: double the sections, at most double the
// time.
void BM_CheckManySections(benchmark::State& state) {
    const std::string path = ManySections(static_cast<int>(state.range(0)), state.range(1) != 0);
    MeasurePeak(state, [&] {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(path, reason);
        if (!ok) state.SkipWithError(("the file should pass: " + reason).c_str());
        benchmark::DoNotOptimize(ok);
    });
    state.SetComplexityN(state.range(0));
}
// 2,000 to 16,000 sections; 0: classic tables, 1: cross-reference streams.
BENCHMARK(BM_CheckManySections)
    ->ArgsProduct({{2000, 4000, 8000, 16000}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckManySections)
    ->ArgsProduct({{2000, 4000, 8000, 16000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_CheckManyObjects(benchmark::State& state) {
    const std::string path = ManyObjects(static_cast<int>(state.range(0)));
    MeasurePeak(state, [&] {
        std::string reason;
        bool ok = e3::CheckPDFAnnexF(path, reason);
        if (!ok) state.SkipWithError("the file should pass");
        benchmark::DoNotOptimize(ok);
    });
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
