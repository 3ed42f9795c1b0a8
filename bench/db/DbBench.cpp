// Figures of the database layer: forms archive throughput, row fetching, and the memory the
// file store needs to extract a large file.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "d3Schema.h"

using namespace d3;

namespace {

// An empty path from the test support's helper is treated as failure; throwing stops the run
// before any database or scratch file is placed under a missing root.
std::string MakeTempDir() {
    std::string t = testsupport::MakeTempDir("d3bench");
    if (t.empty()) throw std::runtime_error("mkdtemp");
    return t;
}

// Built on the first call and kept as a function-local static, so every database, scratch file and
// the lock folder share one root; main calls it before the benchmarks start and removes the whole
// tree at the end.
std::string& Dir() {
    static std::string dir = MakeTempDir();
    return dir;
}

// Written in pieces so that making the file does not raise the peak memory itself.
void WriteFile(const std::string& path, size_t size, unsigned seed) {
    // Each round fills the 64 KiB piece and writes only n bytes of it, so the last write may be
    // short: 100,000 bytes go out as 65,536 and then 34,464.
    std::ofstream f(path, std::ios::binary);
    std::string piece(64 * 1024, '\0');
    for (size_t done = 0; done < size;) {
        size_t n = std::min(piece.size(), size - done);
        for (size_t i = 0; i < n; ++i)
            piece[i] = static_cast<char>(((done + i) * 2654435761u + seed) >> 13);
        f.write(piece.data(), static_cast<std::streamsize>(n));
        done += n;
    }
}

// Any file left at that path is removed first, so each call gives an empty forms database even
// when benchmarks run again in the same process.
std::string NewDb(const std::string& name) {
    std::string p = Dir() + "/" + name;
    std::filesystem::remove(p);
    CreateFormsDatabase(p, DatabaseSettings::Get().UserName, DatabaseSettings::Get().Password);
    return p;
}

// ru_maxrss is the peak resident size of the process, in kilobytes on Linux. A peak never falls,
// so the difference of two readings shows only growth beyond the earlier peak.
long MaxRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// 50 files of 1 MiB make 52,428,800 bytes per archive, the figure both archive benchmarks report
// as processed per iteration.
constexpr int kFiles = 50;
constexpr size_t kFileSize = 1 << 20;

// One application with 50 files of 1 MiB in a source database, archived once.
struct EzfSetup {
    // Stays connected for the whole run, as the source of the setup's archive and of every
    // BM_EzfWrite iteration.
    TLocalDataSet src;
    std::string archive;
    // The application row comes first, then the form row that refers to APPLSEQNO 1, and then the
    // files, stored in one transaction. Each scratch file is deleted right after it is stored, so
    // at most 1 MiB sits on disk at a time.
    EzfSetup() {
        src.DatabaseName = NewDb("ezf_src.fdb");
        src.Connect();
        src.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')");
        src.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (1, 1)");
        src.StartTransaction();
        for (int i = 0; i < kFiles; ++i) {
            std::string f = Dir() + "/file" + std::to_string(i) + ".bin";
            WriteFile(f, kFileSize, static_cast<unsigned>(i));
            StoreFileInDB(src, f, 1, 0);
            std::filesystem::remove(f);
        }
        src.Commit();
        archive = Dir() + "/Form.ezf";
        // Written once here, so BM_EzfRead has an archive to read even when BM_EzfWrite is
        // filtered out.
        WriteEzfArchive({&src, 10001, 50003}, archive, 1);
    }
};

// Kept apart from Ezf so that main can destroy the setup and its connection before it removes the
// folder the database lives in.
std::unique_ptr<EzfSetup>& EzfHolder() {
    static std::unique_ptr<EzfSetup> setup;
    return setup;
}

// The 50 MiB setup is built lazily, only by the first benchmark that needs it, and outside any
// timed loop.
EzfSetup& Ezf() {
    if (!EzfHolder()) EzfHolder() = std::make_unique<EzfSetup>();
    return *EzfHolder();
}

void BM_EzfWrite(benchmark::State& state) {
    EzfSetup& e = Ezf();
    for (auto _ : state)
        if (!WriteEzfArchive({&e.src, 10001, 50003}, e.archive, 1)) state.SkipWithError("write");
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFiles * kFileSize));
}
// Real time, because the work waits on the database and the disk. Three iterations, because each
// one moves 50 MiB.
BENCHMARK(BM_EzfWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_EzfRead(benchmark::State& state) {
    EzfSetup& e = Ezf();
    TLocalDataSet dst;
    dst.DatabaseName = NewDb("ezf_dst.fdb");
    if (!dst.Connect()) {
        state.SkipWithError("connect");
        return;
    }
    // Each iteration imports the same archive into the same destination database.
    for (auto _ : state) ReadEzfArchive({&dst, 10001, 50003}, e.archive);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFiles * kFileSize));
}
BENCHMARK(BM_EzfRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 100,000 rows walked through a plain query.
void BM_Fetch100k(benchmark::State& state) {
    TLocalDataSet db;
    db.DatabaseName = NewDb("fetch.fdb");
    if (!db.Connect()) {
        state.SkipWithError("connect");
        return;
    }
    db.StartTransaction();
    {
        auto q = db.NewQuery();
        q->SetSQLText(
            "INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, JNTYPE, JNDESCRIPTION) "
            "VALUES (:I, 3, 10001, '01.01.2024', 0, :D)");
        for (int i = 0; i < 100000; ++i) {
            q->ParamByName("I").SetValue(i);
            q->ParamByName("D").SetValue("Journal line " + std::to_string(i));
            q->ExecSQL();
        }
    }
    db.Commit();
    for (auto _ : state) {
        auto q = db.NewQuery();
        // The LEFT JOIN returns every journal row, whether or not a matching user exists, so the
        // count must be exactly 100,000.
        q->SetSQL(
            {" SELECT users.ufirstname || '  ' || users.ulastname as username, jn.jndate, "
             "jn.jntype, "
             "jn.jndescription ",
             " FROM JOURNAL jn ", " LEFT JOIN EUSERS users ON users.uid = jn.uid "});
        q->Open();
        long n = 0;
        while (!q->Eof()) {
            // Field 3 is jndescription. Reading its value on every row makes each fetched row's
            // data be touched.
            benchmark::DoNotOptimize(q->Fields(3).AsValue());
            ++n;
            q->Next();
        }
        if (n != 100000) state.SkipWithError("row count");
    }
    // Items are iterations × 100,000, so the rate is in rows per second.
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Fetch100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// Extracting a 64 MiB file: the peak memory grows by about one cluster, not by the file.
void BM_FileStoreExtractMemory(benchmark::State& state) {
    TLocalDataSet db;
    db.DatabaseName = NewDb("store.fdb");
    if (!db.Connect()) {
        state.SkipWithError("connect");
        return;
    }
    db.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, APPSTATUS) VALUES (1, 'F')");
    db.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO) VALUES (1, 1)");
    // 64u << 20 is 67,108,864 bytes.
    const size_t size = 64u << 20;
    std::string f = Dir() + "/big.bin";
    WriteFile(f, size, 7);
    db.StartTransaction();
    StoreFileInDB(db, f, 1, 0);
    db.Commit();
    std::filesystem::remove(f);
    std::string out = Dir() + "/big.out";
    // Taken after writing and storing the file, so any peak those steps reached is already
    // counted. The growth below is only what extraction adds beyond it, and 0 if extraction stays
    // under that peak.
    long before = MaxRssKiB();
    for (auto _ : state) {
        if (!ExtractFileFromDB(db, out, 1, 0, false)) state.SkipWithError("extract");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(MaxRssKiB() - before);
    // The database's chunk size in KiB, reported beside the growth: a ChunkSize of 65,536 shows as
    // 64.
    state.counters["cluster_KiB"] = DatabaseSettings::Get().ChunkSize / 1024.0;
    std::filesystem::remove(out);
}
BENCHMARK(BM_FileStoreExtractMemory)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The lock folder and FIREBIRD_LOCK are set before any benchmark opens a database. setenv's
    // last argument 1 replaces any value already in the environment.
    std::string lock = Dir() + "/lock";
    mkdir(lock.c_str(), 0700);
    setenv("FIREBIRD_LOCK", lock.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The setup's connection is released before its database file is deleted together with the
    // folder.
    EzfHolder().reset();
    std::error_code ec;
    std::filesystem::remove_all(Dir(), ec);
    return 0;
}
