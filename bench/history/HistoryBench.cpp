// The history page with a journal of 10k, 100k and 1M rows, generated once into scratch embedded
// databases (kept under $E3BENCH_HISTORY_DIR, default /tmp/e3bench-history, for later runs):
// - first screen: choosing "all plug-ins" (the first rows read, then the 40 rows the grid shows
//   and their margin as page text; the journal is counted beside them) against isql fetching
//   the same 40 rows as a whole process; when the count arrives, as the grid asks for it;
// - resident memory of a process showing that first screen, against the same at 1k rows;
// - CSV export of all rows against isql writing the same rows to a file (one line a row), with
//   the export's growth of peak memory.
// Each measurement runs in a process of its own (this program started again with --page or
// --export); ours and isql's alternate in pairs, so that the machine's load falls on both alike.
// Ours is timed inside its process (the page's connection is open, as in the running tool) and
// as the whole process (start, engine, attach, the work; to the first screen the time until the
// process says it stands, to its end with the count and exit), isql as the whole process.
// Medians and spreads are printed with the load average beside them.
//   bench_history [rows ...] [--pairs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LibHistory.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "g3Serv.h"
#include "u3Utils.h"

namespace {

namespace fs = std::filesystem;
constexpr int kShown = 40;
constexpr const char* kIsql = "/usr/bin/isql-fb";

std::string Dir() {
    const char* d = std::getenv("E3BENCH_HISTORY_DIR");
    return d && *d ? d : "/tmp/e3bench-history";
}
std::string DbOf(long rows) { return Dir() + "/journal-" + std::to_string(rows) + ".fdb"; }

long StatusKiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
}

std::string Load() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The journal: four procedures in turn, one user, descriptions of the length the servers write.
void Generate(long rows) {
    const std::string path = DbOf(rows);
    if (fs::exists(path)) return;
    const std::string temp = path + ".new";
    fs::remove(temp);
    auto& settings = d3::DatabaseSettings::Get();
    d3::CreateFormsDatabase(temp, settings.UserName, settings.Password);
    d3::TLocalDataSet db;
    db.DatabaseName = temp;
    if (!db.Connect()) throw std::runtime_error("cannot open " + temp);
    db.ExecSQL("INSERT INTO EUSERS (UID, UNAME, UFIRSTNAME, ULASTNAME) VALUES (10001, 'admin', "
               "'Ada', 'Admin')");
    // A block of procedural SQL: its ":I" are variables, so it goes to the engine as it stands.
    const long batch = 100000;
    for (long from = 0; from < rows; from += batch) {
        const long to = std::min(rows, from + batch);
        db.StartTransaction();
        d3::FbStatement block(db.Attachment());
        block.Prepare(
            db.EditTransaction(),
            "EXECUTE BLOCK (F INTEGER = ?, T INTEGER = ?) AS DECLARE I INTEGER; BEGIN I = F; "
            "WHILE (I < T) DO BEGIN INSERT INTO JOURNAL (ID_JOURNAL, ID_LOCALIZE, UID, JNDATE, "
            "JNTYPE, JNDESCRIPTION) VALUES (:I + 1, 301 + MOD(:I, 4), 10001, "
            "CAST('01.01.2026' AS DATE) + :I / 1440.0, MOD(:I, 2), 'Session ' || :I || "
            "ASCII_CHAR(13) || ASCII_CHAR(10) || ASCII_CHAR(13) || ASCII_CHAR(10) || "
            "'User login: user' || MOD(:I, 97) || ASCII_CHAR(13) || ASCII_CHAR(10) || "
            "'IP Address: 10.0.0.' || MOD(:I, 250)); I = I + 1; END END");
        block.SetParam(0, d3::Value(static_cast<int>(from)));
        block.SetParam(1, d3::Value(static_cast<int>(to)));
        block.Execute(db.EditTransaction());
        block.Free();
        db.Commit();
    }
    db.Disconnect();
    fs::rename(temp, path);
}

// The history list on a session of its own, on the database's connection.
struct TPage {
    g3::TServerApplication App;
    std::unique_ptr<g3::TServerUser> Session;
    std::shared_ptr<d3::TLocalDataSet> Db = std::make_shared<d3::TLocalDataSet>();
    std::unique_ptr<tool::THistoryDataList> List;

    explicit TPage(long rows) {
        g3::SetServerApplication(&App);
        Session = std::make_unique<g3::TServerUser>();
        Db->DatabaseName = DbOf(rows);
        if (!Db->Connect()) throw std::runtime_error("cannot open " + Db->DatabaseName);
        List = std::make_unique<tool::THistoryDataList>(*Session, Db);
        List->SetName("HistoryDataList");
    }
    ~TPage() {
        List.reset();
        Db->Disconnect();
        Session.reset();
        g3::SetServerApplication(nullptr);
    }
};

// --page: the first screen of "all plug-ins" (shown before the journal is counted); prints
// seconds, resident KiB, rows read and outputs sent as soon as it stands, then the seconds until
// the count arrived as the grid asks for it while it waits, and the resident KiB then.
int PageMode(long rows) {
    TPage page(rows);
    const auto start = std::chrono::steady_clock::now();
    page.List->Refresh(-1);
    page.List->GetData(0, kShown, 4);
    const double s = Seconds(start);
    const std::size_t sent = page.Session->Outputs().Count();
    std::printf("%.6f %ld %lld %zu\n", s, StatusKiB("VmRSS:"),
                static_cast<long long>(page.List->RowsRead()), sent);
    std::fflush(stdout);
    while (page.List->CountPending()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        page.List->GetData(page.List->Count(), 0, 4);
    }
    const double counted = Seconds(start);
    std::printf("%.6f %ld\n", counted, StatusKiB("VmRSS:"));
    return page.List->Count() == rows ? 0 : 1;
}

// --export: the CSV export of all rows; prints seconds and the growth of peak resident KiB.
int ExportMode(long rows) {
    TPage page(rows);
    page.List->Refresh(-1);
    page.List->GetData(0, kShown, 4);
    page.Session->Outputs().Clear();
    const long before = StatusKiB("VmHWM:");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = page.List->ExportToCsv(-1, Dir() + "/ours.csv");
    const double s = Seconds(start);
    std::printf("%.6f %ld\n", s, StatusKiB("VmHWM:") - before);
    return ok ? 0 : 1;
}

struct TRun {
    double Wall = 0;
    double FirstLine = 0;  // until its first line of output
    std::vector<std::string> Lines;
};

// Runs a program to its end; its standard output (through a pipe), the time until its first
// line and its wall time.
TRun Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        throw std::runtime_error("cannot start " + args[0]);
    }
    TRun r;
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (r.FirstLine == 0 && std::memchr(buffer, '\n', static_cast<std::size_t>(n)))
            r.FirstLine = Seconds(start);
        if (text.size() < (1 << 20)) text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.Wall = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " " + args[1] + " failed");
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        r.Lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    if (r.Lines.empty()) r.Lines.emplace_back();
    return r;
}

const char* kSelect =
    "SELECT jn.ID_JOURNAL, TRIM(COALESCE(users.ufirstname, '') || ' ' || "
    "COALESCE(users.ulastname, '')) as username, jn.jndate, jn.jntype, jn.jndescription "
    "FROM JOURNAL jn LEFT JOIN EUSERS users ON users.uid = jn.uid ";

std::string Script(const std::string& name, const std::string& text) {
    const std::string path = Dir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Report(const char* title, const std::vector<double>& ours, const std::vector<double>& theirs,
            const std::string& loadBefore) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / theirs[i]);
    std::printf("%-34s ours %9.1f ms  isql %9.1f ms  ratio %5.2f [%4.2f-%4.2f]  load %s -> %s\n",
                title, Median(ours) * 1e3, Median(theirs) * 1e3, Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), loadBefore.c_str(),
                Load().c_str());
}

int Driver(const std::string& self, std::vector<long> sizes, int pairs) {
    const std::string user = d3::DatabaseSettings::Get().UserName;
    const std::string password = d3::DatabaseSettings::Get().Password;
    const std::string firstScript = Script(
        "first.sql", std::string(kSelect) + "ORDER BY jn.ID_JOURNAL ROWS 1 TO " +
                         std::to_string(kShown) + ";\n");
    // isql writes each row as one line too (in list mode, where it pads no column): date, user,
    // type and description joined by ";".
    const std::string exportScript = Script(
        "export.sql",
        "SET LIST ON;\nSELECT jn.jndate || ';' || TRIM(COALESCE(users.ufirstname, '') || ' ' || "
        "COALESCE(users.ulastname, '')) || ';' || jn.jntype || ';' || jn.jndescription AS L "
        "FROM JOURNAL jn LEFT JOIN EUSERS users ON users.uid = jn.uid ORDER BY jn.ID_JOURNAL;\n");
    // The memory of the same page at 1k rows.
    Generate(1000);
    std::vector<double> base;
    std::vector<double> baseCounted;
    for (int i = 0; i < pairs; ++i) {
        const TRun r = Run({self, "--page", "1000"});
        base.push_back(std::stod(r.Lines[0].substr(r.Lines[0].find(' ') + 1)));
        baseCounted.push_back(r.Lines.size() > 1
                                  ? std::stod(r.Lines[1].substr(r.Lines[1].find(' ') + 1))
                                  : 0);
    }
    std::printf("first screen at 1k rows: resident %.1f MiB (median of %d)\n",
                Median(base) / 1024, pairs);
    for (long rows : sizes) {
        Generate(rows);
        const std::string db = DbOf(rows);
        auto isql = [&](const std::string& script, const std::string& output) {
            std::vector<std::string> args = {kIsql,  "-q", "-user", user, "-password", password,
                                             "-i", script};
            if (!output.empty()) args.insert(args.end(), {"-o", output});
            args.push_back(db);
            return args;
        };
        std::vector<double> ours, theirs, rss, oursCsv, theirsCsv, growth, oursWhole, csvWhole,
            counted, countedWhole, rssCounted;
        std::string load = Load();
        long long read = 0;
        for (int i = 0; i < pairs; ++i) {
            const TRun r = Run({self, "--page", std::to_string(rows)});
            double s = 0, kib = 0;
            std::sscanf(r.Lines[0].c_str(), "%lf %lf %lld", &s, &kib, &read);
            ours.push_back(s);
            oursWhole.push_back(r.FirstLine);
            rss.push_back(kib);
            double c = 0, cKib = 0;
            if (r.Lines.size() > 1) std::sscanf(r.Lines[1].c_str(), "%lf %lf", &c, &cKib);
            counted.push_back(c);
            rssCounted.push_back(cKib);
            countedWhole.push_back(r.Wall);
            theirs.push_back(Run(isql(firstScript, "")).Wall);
        }
        const std::string title = std::to_string(rows) + " rows";
        Report((title + ": first screen").c_str(), ours, theirs, load);
        Report("  the same as whole processes", oursWhole, theirs, load);
        Report("  count arrived (beside isql's 40)", counted, theirs, load);
        Report("  whole processes to their end", countedWhole, theirs, load);
        std::printf("%-34s resident %.1f MiB (%+.1f MiB against 1k rows), %lld rows read\n", "",
                    Median(rss) / 1024, (Median(rss) - Median(base)) / 1024, read);
        std::printf("%-34s resident once counted %.1f MiB (%+.1f MiB against 1k rows)\n", "",
                    Median(rssCounted) / 1024, (Median(rssCounted) - Median(baseCounted)) / 1024);
        load = Load();
        for (int i = 0; i < pairs; ++i) {
            const TRun r = Run({self, "--export", std::to_string(rows)});
            double s = 0, kib = 0;
            std::sscanf(r.Lines[0].c_str(), "%lf %lf", &s, &kib);
            oursCsv.push_back(s);
            csvWhole.push_back(r.Wall);
            growth.push_back(kib);
            fs::remove(Dir() + "/isql.txt");  // isql adds to a file that is there
            theirsCsv.push_back(Run(isql(exportScript, Dir() + "/isql.txt")).Wall);
        }
        Report((title + ": CSV export").c_str(), oursCsv, theirsCsv, load);
        Report("  the same as whole processes", csvWhole, theirsCsv, load);
        std::printf("%-34s peak resident grew %.1f MiB during the export; files: ours %.1f MiB, "
                    "isql's %.1f MiB\n",
                    "", Median(growth) / 1024,
                    static_cast<double>(fs::file_size(Dir() + "/ours.csv")) / (1 << 20),
                    static_cast<double>(fs::file_size(Dir() + "/isql.txt")) / (1 << 20));
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    fs::create_directories(Dir() + "/lock");
    setenv("FIREBIRD_LOCK", (Dir() + "/lock").c_str(), 1);
    try {
        if (argc == 3 && std::string(argv[1]) == "--page") return PageMode(std::atol(argv[2]));
        if (argc == 3 && std::string(argv[1]) == "--export") return ExportMode(std::atol(argv[2]));
        std::vector<long> sizes;
        int pairs = 5;
        for (int i = 1; i < argc; ++i) {
            if (std::string(argv[i]) == "--pairs" && i + 1 < argc)
                pairs = std::max(1, std::atoi(argv[++i]));
            else
                sizes.push_back(std::atol(argv[i]));
        }
        if (sizes.empty()) sizes = {10000, 100000, 1000000};
        return Driver(fs::canonical("/proc/self/exe").string(), sizes, pairs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_history: %s\n", e.what());
        return 1;
    }
}
