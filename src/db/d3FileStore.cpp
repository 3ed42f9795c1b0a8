/*
 * Keeps a form's files inside the database and writes them back to disk. Each stored file is one
 * Directory row (plain name, local modification time, size, cluster count, type) plus FAT rows
 * that hold its bytes, numbered by ClusterNo from 0. StoreFileInDB gathers the file's facts, takes
 * the form's next FileID, inserts the Directory row and then the clusters. ExtractFileFromDB reads
 * the name and joins the clusters in ClusterNo order through a file replacer, and
 * ExtractAllFilesFromDB repeats that for each FileID of a form. The cluster count and the
 * splitting both read the chunk size from the settings at the time of the call.
 */
#include "d3FileStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "u3Exception.h"
#include "u3FileReplace.h"
#include "u3Utils.h"

namespace d3 {

namespace {

// Read from the settings on each call. A zero size would divide by zero in the cluster count and
// give an empty buffer in WriteFileClusters, whose outer loop would then never end, so zero and
// negative sizes raise EDatabase.
int ClusterSize() {
    int size = DatabaseSettings::Get().ChunkSize;
    if (size <= 0) throw EDatabase("The file-store cluster size must be positive");
    return size;
}

// Owns one POSIX descriptor and closes it when it goes out of scope, so early returns and throws
// do not leak it. A negative value means it holds none.
class Fd {
public:
    explicit Fd(int fd) : FFd(fd) {}
    ~Fd() {
        if (FFd >= 0) ::close(FFd);
    }
    int get() const { return FFd; }
    // Hands the descriptor back without closing it and leaves this owner empty.
    int release() {
        int f = FFd;
        FFd = -1;
        return f;
    }

private:
    int FFd;
};

}  // namespace

// An empty result means the name cannot be used as a file name. That covers nothing after the last
// separator, "." and "..", which would name the folder or its parent, and a name with a NUL byte,
// which the C-string path would cut short.
std::string PlainStoredName(const std::string& storedName) {
    const std::string name = u3::ExtractNameAfterSlash(storedName);
    if (name.empty() || name == "." || name == "..") return {};
    for (char c : name)
        if (c == '\0') return {};
    return name;
}

// Only a regular file that can be opened counts. A missing file, a directory or a device gives
// false, and the outputs are then left as they were.
bool GetStoredFileInfo(const std::string& path, double& date, std::int64_t& size, int& clusters) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    struct stat sb;
    if (::fstat(fd.get(), &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    // The size is the end offset of the open descriptor.
    off_t end = ::lseek(fd.get(), 0, SEEK_END);
    if (end < 0) return false;
    size = end;
    struct tm lt;
    // The date is the modification time on the local clock as a day number plus a fraction of the
    // day. For example, 18:00:00 adds 64800 / 86400 = 0.75.
    time_t t = sb.st_mtime;
    localtime_r(&t, &lt);
    date = EncodeDateDays(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
           (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) / 86400.0;
    std::int64_t cs = ClusterSize();
    // Rounds up. A 10000-byte file with 4096-byte clusters gives (10000 + 4095) / 4096 = 3, and an
    // empty file gives 0.
    clusters = static_cast<int>((size + cs - 1) / cs);
    return true;
}

// FileIDs are never reused below the current maximum. A form with FileIDs 0 and 3 gets 4, and one
// with no row gets NULL from MAX, so 0.
int NextFileID(TLocalDataSet& db, int formID) {
    auto q = db.NewQuery();
    q->SetSQLText("SELECT MAX(FileID) FROM Directory WHERE FormID =:FormID");
    q->ParamByName("FormID").SetValue(formID);
    q->Open();
    if (q->Eof() || q->Fields(0).IsNull()) return 0;
    return q->Fields(0).AsInteger() + 1;
}

// Each row except the last holds exactly one full cluster, because a piece is filled across short
// reads before it is inserted. The function returns true or throws.
bool WriteFileClusters(TLocalDataSet& db, int formID, int fileID, const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw EDatabase("Cannot open file " + path);
    const auto cs = static_cast<size_t>(ClusterSize());
    std::string buffer(cs, '\0');
    int clusterNo = 0;
    for (;;) {
        size_t got = 0;
        // Reads until the piece is full or the file ends. A read cut short by a signal (EINTR) is
        // retried.
        while (got < cs) {
            ssize_t r = ::read(fd.get(), buffer.data() + got, cs - got);
            if (r < 0) {
                if (errno == EINTR) continue;
                throw EDatabase("Cannot read file " + path);
            }
            if (r == 0) break;
            got += static_cast<size_t>(r);
        }
        // When the size is an exact multiple of the cluster, the last pass reads nothing and
        // inserts nothing. For example, 8192 bytes with 4096-byte clusters give rows 0 and 1, and
        // an empty file gives no row at all.
        if (got > 0) {
            auto q = db.NewQuery();
            q->SetSQLText(
                "INSERT INTO FAT (FormID, FileID, ClusterNo, "
                "ClusterData)VALUES(:FormID,:FileID,:ClusterNo,:ClusterData)");
            q->ParamByName("FormID").SetValue(formID);
            q->ParamByName("FileID").SetValue(fileID);
            q->ParamByName("ClusterNo").SetValue(clusterNo);
            q->ParamByName("ClusterData").SetValue(Value(buffer.substr(0, got)));
            q->ExecSQL();
            ++clusterNo;
        }
        // A piece shorter than a cluster can only come from reaching the end of the file.
        if (got < cs) break;
    }
    return true;
}

// The Directory row is inserted before the clusters. If WriteFileClusters throws, that row stays
// in whatever transaction the database is running, and undoing it is left to the caller.
bool StoreFileInDB(TLocalDataSet& db, const std::string& path, int formID, int fileType) {
    double date = 0;
    std::int64_t size = 0;
    int clusters = 0;
    if (!GetStoredFileInfo(path, date, size, clusters)) return false;
    // Refused before anything is inserted, so a file that is too large leaves no Directory row
    // behind.
    if (size > INT32_MAX) throw EDatabase("The file " + path + " is too large for the database");
    int fileID = NextFileID(db, formID);
    size_t cut = path.find_last_of('/');
    // Only the part after the last '/' is stored. A path without a slash is stored whole.
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    auto q = db.NewQuery();
    q->SetSQLText(
        "INSERT INTO Directory (FormID, FileID, FileName, FileDate, FileSize, FileCountCluster, "
        "FileType) "
        "values(:FormID, :FileID, :FileName, :FileDate, :FileSize, :FileCountCluster, :FileType)");
    q->ParamByName("FormID").SetValue(formID);
    q->ParamByName("FileID").SetValue(fileID);
    q->ParamByName("FileName").SetValue(name);
    q->ParamByName("FileDate").SetValue(DateTimeValue{date});
    q->ParamByName("FileSize").SetValue(static_cast<std::int64_t>(size));
    q->ParamByName("FileCountCluster").SetValue(clusters);
    q->ParamByName("FileType").SetValue(fileType);
    q->ExecSQL();
    return WriteFileClusters(db, formID, fileID, path);
}

// When the form has no such Directory row, the name stays empty. With intoDirectory false the
// target is still written from whatever clusters exist. File errors give false; database errors
// propagate.
bool ExtractFileFromDB(TLocalDataSet& db, const std::string& target, int formID, int fileID,
                       bool intoDirectory) {
    std::string name;
    {
        auto q = db.NewQuery();
        q->SetSQLText(
            "SELECT FileName, FileSize FROM Directory WHERE FormID =:FormID AND FileID =:FileID");
        q->ParamByName("FormID").SetValue(formID);
        q->ParamByName("FileID").SetValue(fileID);
        q->Open();
        // The stored name is reduced to a plain name before it is used, so it cannot climb out of
        // the target folder or name a subfolder of it.
        if (!q->Eof()) name = PlainStoredName(q->FieldByName("FileName").AsString());
    }
    std::string out = target;
    if (intoDirectory) {
        if (!out.empty() && out.back() != '/') out += '/';
        // A stored name that is no plain file name leaves the folder itself as the output path,
        // which cannot be opened as a file.
        out += name;
    }
    // Written under a temporary name and renamed over the output at the end: a failure or a
    // crash leaves the previous file as it was. Never written through a symbolic link.
    std::unique_ptr<u3::TFileReplacer> file;
    // The replacer cannot be created, for example because the folder is missing or not writable.
    // The function then returns false before any cluster is read.
    try {
        file = std::make_unique<u3::TFileReplacer>(out);
    } catch (const u3::EFileError&) {
        return false;
    }
    auto q = db.NewQuery();
    // The cluster rows are walked forward only once, in order.
    q->UniDirectional = true;
    q->SetSQLText(
        "SELECT ClusterData, ClusterNo from FAT where FormID =:FormID AND FileID =:FileID "
        "ORDER BY ClusterNo");
    q->ParamByName("FormID").SetValue(formID);
    q->ParamByName("FileID").SetValue(fileID);
    q->Open();
    try {
        while (!q->Eof()) {
            const Value& v = q->Fields(0).AsValue();
            // Non-text cluster values, such as NULL, are skipped and add no bytes. A file with no
            // FAT row still commits as an empty file.
            if (v.IsText()) file->Write(std::get<std::string>(v.Raw()));
            q->Next();
        }
        // Commit is what puts the written bytes in place of any earlier file at that path. A file
        // error before it returns false and leaves the earlier file as it was.
        file->Commit();
    } catch (const u3::EFileError&) {
        return false;
    }
    return true;
}

int ExtractAllFilesFromDB(TLocalDataSet& db, const std::string& directory, int formID,
                          int* failures) {
    // The IDs are collected, and this query is released at the end of the block, before any file
    // is written with the extraction's own queries.
    std::vector<int> ids;
    {
        auto q = db.NewQuery();
        q->SetSQLText("SELECT FileID FROM Directory WHERE FormID =:FormID");
        q->ParamByName("FormID").SetValue(formID);
        q->Open();
        while (!q->Eof()) {
            ids.push_back(q->Fields(0).AsInteger());
            q->Next();
        }
    }
    int written = 0, failed = 0;
    // Only a false return is counted as a failure. An exception from the database stops the loop
    // and skips the remaining files.
    for (int id : ids) {
        if (ExtractFileFromDB(db, directory, formID, id, true))
            ++written;
        else
            ++failed;
    }
    // The failure count is optional. A null pointer just skips it.
    if (failures) *failures = failed;
    return written;
}

}  // namespace d3
