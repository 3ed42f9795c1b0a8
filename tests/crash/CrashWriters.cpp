// The writers of the kill suite: ini and XML files, a file of a shared folder, dictionaries and
// their text export, PKCS#7 content, the service registry, file copies, unpacked archives,
// Form.ezf archives and extracted stored files; the database operations: backup, restore and
// compaction; and a process that dies holding the embedded engine's shared state.
#include "CrashWriters.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "DatabaseSupport.h"
#include "LibDBBackup.h"
#include "Services.h"
#include "SignedData.h"
#include "TestSupport.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3FileStore.h"
#include "d3Schema.h"
#include "g3LangItemSession.h"
#include "u3Crypto.h"
#include "u3SharedFolder.h"
#include "u3Utils.h"
#include "u3Workbook.h"
#include "u3XMLManager.h"
#include "u3Zip.h"

namespace crashtest {

namespace {

// A text of n characters of one letter: the two versions differ in length, so a cut shows.
std::string Text(int version, std::size_t big, std::size_t small) {
    return version == 0 ? std::string(big, 'a') : std::string(small, 'b');
}

std::string Bytes(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7 + seed) & 0xFF);
    return s;
}

// ---- ini and XML ----

class TIniWriter : public TWriter {
public:
    void Write(const std::string& dir, int v) override {
        u3::WriteIniString(dir + "/e3admin.ini", "General", "Value", Text(v, 60000, 10));
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/e3admin.ini"};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        std::string v = u3::ReadIniString(file, "General", "Value", "");
        return v == Text(0, 60000, 10) || v == Text(1, 60000, 10) ? "" : "ini value cut";
    }
};

// A plug-in server's ini rewritten by root: the file stays its account's. The writer gives the
// temporary file that owner before it renames it, so a kill in between leaves one of that
// account's, which the next write removes too.
class TForeignIniWriter : public TWriter {
public:
    static constexpr uid_t kOwner = 4321;
    static constexpr gid_t kGroup = 4322;

    void Prepare(const std::string& dir) override {
        Write(dir, 1);
        if (::chown(File(dir).c_str(), kOwner, kGroup) != 0 ||
            ::chmod(File(dir).c_str(), 0640) != 0)
            throw std::runtime_error("cannot give " + File(dir) + " to another account");
    }
    void Write(const std::string& dir, int v) override {
        u3::WriteIniString(File(dir), "General", "Value", Text(v, 60000, 10));
    }
    std::vector<std::string> Files(const std::string& dir) const override { return {File(dir)}; }
    std::string Read(const std::string& dir, const std::string& file) override {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return "ini missing";
        if (st.st_uid != kOwner || st.st_gid != kGroup || (st.st_mode & 07777) != 0640)
            return "the ini lost its owner, group or mode";
        std::string v = u3::ReadIniString(file, "General", "Value", "");
        return v == Text(0, 60000, 10) || v == Text(1, 60000, 10) ? "" : "ini value cut";
    }
    bool NeedsRoot() const override { return true; }

private:
    static std::string File(const std::string& dir) { return dir + "/server.ini"; }
};

class TXmlWriter : public TWriter {
public:
    void Write(const std::string& dir, int v) override {
        u3::TXMLManager m;
        xmlDocPtr doc = u3::TXMLManager::CreateDocument("Settings");
        xmlNodePtr item = xmlNewChild(xmlDocGetRootElement(doc), nullptr, BAD_CAST "Item", nullptr);
        xmlAddChild(item, xmlNewDocText(doc, BAD_CAST Text(v, 80000, 20).c_str()));
        m.SetDocument(doc);
        m.SaveToFile(dir + "/settings.xml");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/settings.xml"};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        std::string v = u3::ReadXmlTagText(file, "Item", "");
        return v == Text(0, 80000, 20) || v == Text(1, 80000, 20) ? "" : "XML value cut";
    }
};

// A file of a folder other accounts may write (the record of the stopped servers is one),
// replaced through the folder's descriptor.
class TSharedFolderWriter : public TWriter {
public:
    void Write(const std::string& dir, int v) override {
        const u3::TSharedFolder folder(dir);
        folder.ReplaceFile("dbserver.stopped", Text(v, 70000, 30), 0640);
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/dbserver.stopped"};
    }
};

// ---- dictionaries ----

std::unique_ptr<g3::TItemSession> Dictionary(int v) {
    auto s = std::make_unique<g3::TItemSession>();
    for (const char* name : {"Unilang:", "English:"}) {
        auto c = std::make_unique<g3::TLanguage>();
        c->Name = name;
        c->Caption = name;
        c->Tag = std::string("-") + name;
        c->Visible = true;
        s->AddLanguage(std::move(c));
    }
    const int rows = v == 0 ? 3000 : 40;
    std::vector<g3::TLanguageWord> words;
    for (int i = 0; i < rows; ++i)
        words.push_back(
            {"KEY." + std::to_string(i), "text " + std::to_string(i) + " v" + std::to_string(v)});
    s->AddRows(words);
    return s;
}

class TDictionaryWriter : public TWriter {
public:
    void Write(const std::string& dir, int v) override {
        Dictionary(v)->SaveToFile(dir + "/app.lgf");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/app.lgf", dir + "/app.~lgf"};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        g3::TItemSession s;
        try {
            if (!s.LoadAllFromFile(file)) return "dictionary missing";
        } catch (const std::exception& e) {
            return e.what();
        }
        return s.RowCount() == 3000 || s.RowCount() == 40 ? "" : "dictionary rows lost";
    }
};

class TDictionaryExportWriter : public TWriter {
public:
    void Write(const std::string& dir, int v) override {
        if (!Dictionary(v)->ExportToText(dir + "/app.txt"))
            throw std::runtime_error("export failed");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/app.txt", dir + "/app.~txt"};
    }
};

// The spreadsheet exchange of dictionaries. The writer's temporary folder (where the
// spreadsheet library makes its scratch files) is the folder "scratch" in dir.
class TWorkbookWriter : public TWriter {
public:
    void Prepare(const std::string& dir) override {
        std::filesystem::create_directories(dir + "/scratch");
    }
    void Open(const std::string& dir) override {
        const char* old = std::getenv("TMPDIR");
        FOldTemp = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("TMPDIR", (dir + "/scratch").c_str(), 1);
    }
    void Close() override {
        if (FOldTemp)
            ::setenv("TMPDIR", FOldTemp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    void Write(const std::string& dir, int v) override {
        u3::TWorkbookWriter book;
        const int rows = v == 0 ? 4000 : 10;
        for (int r = 1; r <= rows; ++r) {
            book.SetCell(r, 1, "KEY." + std::to_string(r));
            book.SetCell(r, 2, "text " + std::to_string(r));
        }
        book.SaveAs(dir + "/app.xlsx");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/app.xlsx"};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        try {
            const int rows = u3::TWorksheet::LoadFirstSheet(file).RowCount();
            return rows == 4000 || rows == 10 ? "" : "workbook rows lost";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    bool SameBytes() const override { return false; }  // a workbook carries its making time
    // The spreadsheet library's scratch files, beside the workbook or in the temporary folder.
    std::vector<std::string> Leftovers(const std::string& dir) const override {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            if (name != "app.xlsx" && name != "scratch" && name.find(".~tmp") == std::string::npos)
                found.push_back(name);
        }
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir + "/scratch", ec))
            found.push_back(std::filesystem::relative(e.path(), dir).string());
        return found;
    }

private:
    std::optional<std::string> FOldTemp;
};

// ---- PKCS#7 content ----

class TPkcs7Writer : public TWriter {
public:
    void Prepare(const std::string& dir) override {
        for (int v = 0; v < 2; ++v)
            testsupport::WriteAll(
                Receipt(dir, v),
                testsupport::SignedReceipt(Bytes(v == 0 ? 400000 : 1000, v), "Receipts", 1024));
    }
    void Write(const std::string& dir, int v) override {
        if (!u3::VerifyPKCS7File(Receipt(dir, v), dir + "/content.rcp", true))
            throw std::runtime_error("receipt not verified");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/content.rcp"};
    }

private:
    static std::string Receipt(const std::string& dir, int v) {
        return dir + "/receipt" + std::to_string(v) + ".rpt";
    }
};

// ---- the service registry ----

class TServiceWriter : public TWriter {
public:
    void Open(const std::string& dir) override {
        FRegistry = platform::MakePosixServices(dir + "/services");
    }
    void Close() override { FRegistry.reset(); }
    void Prepare(const std::string& dir) override {
        Open(dir);
        FRegistry->Create(Config(1));
        Close();
    }
    void Write(const std::string& dir, int v) override { FRegistry->Change(Config(v)); }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/services/e3plugin.service"};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        auto registry = platform::MakePosixServices(dir + "/services");
        try {
            const platform::ServiceConfig c = registry->Query("e3plugin");
            return c.binaryPath == Config(0).binaryPath || c.binaryPath == Config(1).binaryPath
                       ? ""
                       : "service record cut";
        } catch (const std::exception& e) {
            return e.what();
        }
    }

private:
    static platform::ServiceConfig Config(int v) {
        platform::ServiceConfig c;
        c.name = "e3plugin";
        c.displayName = "Plug-in server";
        c.binaryPath = "/opt/e3/bin/" + Text(v, 3000, 5);
        c.args = {"-service", v == 0 ? "long" : "x"};
        return c;
    }
    std::shared_ptr<platform::IServices> FRegistry;
};

// ---- file copies (backup copies, delivered files) ----

class TCopyWriter : public TWriter {
public:
    void Prepare(const std::string& dir) override {
        testsupport::WriteAll(dir + "/source0.bin", Bytes(3000000, 0));
        testsupport::WriteAll(dir + "/source1.bin", Bytes(500, 1));
    }
    void Write(const std::string& dir, int v) override {
        if (!u3::CopyFileTo(dir + "/source" + std::to_string(v) + ".bin", dir + "/copy.bin"))
            throw std::runtime_error("copy failed");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/copy.bin"};
    }
};

// Unpacking an archive into a folder (each file written through the replacer beside its
// target and renamed, unsynced scratch): the large file is old or new at every moment. A file of
// a name too long to carry into its temporary names gets the short ones, swept the same way.
class TUnpackWriter : public TWriter {
public:
    void Prepare(const std::string& dir) override {
        for (int v : {0, 1}) {
            u3::TZipWriter zip(dir + "/app" + std::to_string(v) + ".zip");
            for (int i = 0; i < 20; ++i)
                zip.AddData("small" + std::to_string(i) + ".txt", Bytes(4000, v), 1);
            zip.AddData(std::string(250, 'n'), Bytes(v ? 300 : 1000000, v), 1);
            zip.AddData("large.bin", Bytes(v ? 500 : 3000000, v), 1);
            zip.Close();
        }
        u3::ForceDirectories(dir + "/out");
    }
    void Write(const std::string& dir, int v) override {
        u3::UnpackZip(dir + "/app" + std::to_string(v) + ".zip", dir + "/out", {});
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/out/large.bin"};
    }
};

// ---- the database layer ----

std::string DatabasePath(const std::string& dir) {
    return dir + "/forms.fdb";
}

// Writers that need the forms database with two applications and their stored files.
class TDatabaseWriter : public TWriter {
public:
    void Prepare(const std::string& dir) override {
        const auto& settings = d3::DatabaseSettings::Get();
        d3::CreateFormsDatabase(DatabasePath(dir), settings.UserName, settings.Password);
        Open(dir);
        for (int a = 0; a < 2; ++a) {
            const int appl = 7 + a, form = 70 + a;
            if (!FDb.ExecSQL("INSERT INTO PATAPPL (APPLSEQNO, LICNO, APPSTATUS, FORMAPPL) "
                             "VALUES (:A, 'L1', 'S', 3)",
                             {{"A", appl}}) ||
                !FDb.ExecSQL("INSERT INTO FORMS (FORMID, APPLSEQNO, UID, FOLDERID) "
                             "VALUES (:F, :A, 20000, 50002)",
                             {{"F", form}, {"A", appl}}))
                throw std::runtime_error("cannot add an application");
            FDb.StartTransaction();
            // Form 70 holds two large files, form 71 one small file.
            for (int f = 0; f < (a == 0 ? 2 : 1); ++f) {
                const std::string path = dir + "/stored" + std::to_string(f) + ".bin";
                testsupport::WriteAll(path, Bytes(a == 0 ? 900000 + 1000 * f : 700, f));
                if (!d3::StoreFileInDB(FDb, path, form, 0))
                    throw std::runtime_error("cannot store a file");
            }
            FDb.Commit();
        }
        Close();
    }
    void Open(const std::string& dir) override {
        FDb.DatabaseName = DatabasePath(dir);
        if (!FDb.Connect()) throw std::runtime_error("cannot connect to " + FDb.DatabaseName);
    }
    void Close() override { FDb.Disconnect(); }

protected:
    d3::TLocalDataSet FDb;
};

class TEzfWriter : public TDatabaseWriter {
public:
    void Write(const std::string& dir, int v) override {
        if (!d3::WriteEzfArchive({&FDb, 10001, 50003}, dir + "/Form.ezf", 70 + v))
            throw std::runtime_error("archive not written");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/Form.ezf"};
    }
};

class TExtractWriter : public TDatabaseWriter {
public:
    void Write(const std::string& dir, int v) override {
        // File 0 of form 70 is large; file 0 of form 71 small.
        if (!d3::ExtractFileFromDB(FDb, dir + "/extracted.bin", 70 + v, 0, false))
            throw std::runtime_error("file not extracted");
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {dir + "/extracted.bin"};
    }
};

// Importing an archive of form 70 again and again into the same database.
class TImportWriter : public TDatabaseWriter {
public:
    void Prepare(const std::string& dir) override {
        TDatabaseWriter::Prepare(dir);
        Open(dir);
        const bool written = d3::WriteEzfArchive({&FDb, 10001, 50003}, dir + "/import.ezf", 70);
        Close();
        if (!written) throw std::runtime_error("archive not written");
    }
    void Write(const std::string& dir, int) override {
        d3::ReadEzfArchive({&FDb, 10001, 50003}, dir + "/import.ezf");
    }
    std::vector<std::string> Files(const std::string& dir) const override { return {}; }
};

// Making a forms database from the schema, once per child.
class TSchemaWriter : public TWriter {
public:
    void Write(const std::string& dir, int) override {
        const auto& settings = d3::DatabaseSettings::Get();
        d3::CreateFormsDatabase(DatabasePath(dir), settings.UserName, settings.Password);
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {DatabasePath(dir)};
    }
    bool Loops() const override { return false; }
};

// ---- the database operations ----

// A backup, a restore or a compaction of the forms database, run again and again. A whole run
// leaves the database with its two applications and every backup beside its checksum file.
class TDatabaseJob : public TDatabaseWriter {
public:
    enum class Kind { Backup, Restore, ZipRestore, Compaction };
    explicit TDatabaseJob(Kind kind) : FKind(kind) {}

    void Prepare(const std::string& dir) override {
        Installation(dir);
        FPreparing = true;
        TDatabaseWriter::Prepare(dir);
        // Some bulk, so that an operation takes long enough to be killed at every step.
        TDatabaseWriter::Open(dir);
        FDb.StartTransaction();
        for (int i = 1; i <= 2500; ++i)
            if (!FDb.ExecSQL(
                    "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', "
                    ":A)",
                    {{"I", i}, {"A", std::string(3900, 'x')}}))
                throw std::runtime_error("cannot add a row");
        FDb.Commit();
        TDatabaseWriter::Close();
        FPreparing = false;
        std::filesystem::create_directories(Backups(dir));
        if (FKind == Kind::Restore || FKind == Kind::ZipRestore) {
            std::string result;
            tool::BackupDatabase(DatabasePath(dir), User(), Password(), Backups(dir) + "r.prod.bk",
                                 FKind == Kind::ZipRestore, result);
            FSource = result;
        }
    }
    // The operation opens the database itself (the connection serves only to prepare it).
    void Open(const std::string& dir) override {
        Installation(dir);
        FSource = Backups(dir) + (FKind == Kind::ZipRestore ? "r.prod.zip" : "r.prod.bk");
        // Connected once, so that the engine is loaded before the child says it is ready.
        TDatabaseWriter::Open(dir);
        if (!FPreparing) TDatabaseWriter::Close();
    }
    void Close() override {
        if (FPreparing) TDatabaseWriter::Close();
    }
    void Write(const std::string& dir, int) override {
        std::string result;
        switch (FKind) {
            case Kind::Backup:
                tool::BackupDatabase(DatabasePath(dir), User(), Password(),
                                     tool::MakeUniqueFileName(Backups(dir), "b.prod", ".bk"), false,
                                     result);
                break;
            case Kind::Restore:
            case Kind::ZipRestore:
                tool::RestoreDatabase(FSource, User(), Password(), DatabasePath(dir), nullptr);
                break;
            case Kind::Compaction:
                tool::CompressDatabase(DatabasePath(dir), User(), Password(), nullptr);
                break;
        }
    }
    std::vector<std::string> Files(const std::string& dir) const override {
        return {DatabasePath(dir)};
    }
    std::string Read(const std::string& dir, const std::string& file) override {
        d3::TLocalDataSet db;
        db.DatabaseName = file;
        if (!db.Connect()) return "the database does not open";
        const int rows = testsupport::Count(db, "SELECT COUNT(*) FROM PATAPPL");
        db.Disconnect();
        if (rows != 2) return "the database holds " + std::to_string(rows) + " applications";
        // Every backup that carries its name is whole and has its checksum file.
        for (const auto& e : std::filesystem::directory_iterator(Backups(dir))) {
            const std::string path = e.path().string();
            if (e.path().extension() != ".bk") continue;
            const std::string sha = e.path().parent_path() / (e.path().stem().string() + ".sha1");
            if (tool::ReadChecksumLine(sha) != tool::BackupChecksumLine(path))
                return path + " has no matching checksum file";
        }
        return "";
    }
    bool SameBytes() const override { return false; }
    std::vector<std::string> Leftovers(const std::string& dir) const override {
        std::vector<std::string> found;
        for (const std::string& folder : {dir, Backups(dir)})
            for (const auto& e : std::filesystem::directory_iterator(folder)) {
                const std::string name = e.path().filename().string();
                const bool loneChecksum =
                    e.path().extension() == ".sha1" &&
                    !std::filesystem::exists(e.path().parent_path() /
                                             (e.path().stem().string() + ".bk"));
                if (name.rfind("restoring", 0) == 0 || name.rfind("compressing", 0) == 0 ||
                    name.rfind(".e3restore-", 0) == 0 || name.rfind(".e3job-", 0) == 0 ||
                    name.find(".~") != std::string::npos || loneChecksum)
                    found.push_back(name);
            }
        return found;
    }

private:
    static std::string Backups(const std::string& dir) { return dir + "/backups/"; }
    static const std::string& User() { return d3::DatabaseSettings::Get().UserName; }
    static const std::string& Password() { return d3::DatabaseSettings::Get().Password; }
    // The tool's installation in the folder: its data folder holds the job lock.
    static void Installation(const std::string& dir) {
        std::filesystem::create_directories(dir + "/bin");
        u3::SetExeFileName(dir + "/bin/e3admin");
    }

    Kind FKind;
    std::string FSource;
    bool FPreparing = false;
};

// ---- the engine's shared state ----

// A process that dies inside the embedded engine: it makes a database, so that its engine shares
// the state of its user mapping through a file of its lock folder, then holds the process-shared
// mutex that guards that state (as the engine does while it makes a database) until it is
// killed. The mutex is never given back: the engine's mutexes do not survive their holder.
class TEngineHolder : public TWriter {
public:
    void Open(const std::string& dir) override {
        const std::string scratch = dir + "/held" + std::to_string(::getpid()) + ".fdb";
        const auto& settings = d3::DatabaseSettings::Get();
        d3::FbAttachment::Create(scratch, settings.UserName, settings.Password);
        const char* folder = std::getenv("FIREBIRD_LOCK");
        const std::string path = std::string(folder ? folder : "") + "/fb_user_mapping";
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error("the engine shares nothing in " + path);
        void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (shared == MAP_FAILED) throw std::runtime_error("cannot map " + path);
        // The engine's shared files begin with a header of 16 bytes, then their mutex.
        auto* mutex = reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(shared) + 16);
        if (::pthread_mutex_trylock(mutex) != 0)
            throw std::runtime_error("the engine's mutex in " + path + " is taken");
    }
    void Write(const std::string&, int) override { ::pause(); }
    std::vector<std::string> Files(const std::string&) const override { return {}; }
};

}  // namespace

std::unique_ptr<TWriter> MakeWriter(const std::string& name) {
    if (name == "ini") return std::make_unique<TIniWriter>();
    if (name == "ini_other_owner") return std::make_unique<TForeignIniWriter>();
    if (name == "xml") return std::make_unique<TXmlWriter>();
    if (name == "shared_folder") return std::make_unique<TSharedFolderWriter>();
    if (name == "dictionary") return std::make_unique<TDictionaryWriter>();
    if (name == "dictionary_export") return std::make_unique<TDictionaryExportWriter>();
    if (name == "workbook") return std::make_unique<TWorkbookWriter>();
    if (name == "pkcs7") return std::make_unique<TPkcs7Writer>();
    if (name == "services") return std::make_unique<TServiceWriter>();
    if (name == "copy") return std::make_unique<TCopyWriter>();
    if (name == "unpack") return std::make_unique<TUnpackWriter>();
    if (name == "ezf") return std::make_unique<TEzfWriter>();
    if (name == "extract") return std::make_unique<TExtractWriter>();
    if (name == "schema") return std::make_unique<TSchemaWriter>();
    if (name == "import") return std::make_unique<TImportWriter>();
    if (name == "backup") return std::make_unique<TDatabaseJob>(TDatabaseJob::Kind::Backup);
    if (name == "restore") return std::make_unique<TDatabaseJob>(TDatabaseJob::Kind::Restore);
    if (name == "zip_restore")
        return std::make_unique<TDatabaseJob>(TDatabaseJob::Kind::ZipRestore);
    if (name == "compaction") return std::make_unique<TDatabaseJob>(TDatabaseJob::Kind::Compaction);
    if (name == "engine_holder") return std::make_unique<TEngineHolder>();
    return nullptr;
}

std::vector<std::string> LoopingWriterNames() {
    return {"ini",      "ini_other_owner", "xml",      "shared_folder", "dictionary",
            "dictionary_export", "workbook", "pkcs7", "services", "copy",
            "unpack",   "ezf",             "extract"};
}

std::vector<std::string> DatabaseJobNames() {
    return {"backup", "restore", "zip_restore", "compaction"};
}

int RunChild(const std::string& name, const std::string& dir, int readyFd) {
    // A child whose test has gone (killed by a time-out) must not write on for ever.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::unique_ptr<TWriter> w = MakeWriter(name);
    if (!w) return 2;
    try {
        w->Open(dir);
        const char ready = 'r';
        if (::write(readyFd, &ready, 1) != 1) return 2;
        ::close(readyFd);
        if (!w->Loops()) {
            w->Write(dir, 0);
            return 0;
        }
        for (int v = 0;; v ^= 1) w->Write(dir, v);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %s failed: %s\n", name.c_str(), e.what());
        return 3;
    }
}

}  // namespace crashtest
