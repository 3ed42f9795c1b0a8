// Fuzz target: the forms archive reader (and the look at its application) on any bytes, into a
// real embedded forms database. An archive that fails leaves the database as it was; one that
// loads is removed again.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "d3Database.h"
#include "d3Ezf.h"
#include "d3Schema.h"

namespace {

std::string gRoot;
std::unique_ptr<d3::TLocalDataSet> gDb;

int Count(const std::string& sql) {
    auto q = gDb->NewQuery();
    q->SetSQLText(sql);
    q->Open();
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

std::string Rows() {
    return std::to_string(Count("SELECT COUNT(*) FROM PATAPPL")) + "/" +
           std::to_string(Count("SELECT COUNT(*) FROM FORMS")) + "/" +
           std::to_string(Count("SELECT COUNT(*) FROM DIRECTORY")) + "/" +
           std::to_string(Count("SELECT COUNT(*) FROM FAT"));
}

void Cleanup() {
    gDb.reset();
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string t = (std::filesystem::temp_directory_path() / "e3fuzz.XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    gRoot = t;
    std::filesystem::create_directories(gRoot + "/lock");
    unsetenv("FIREBIRD_LOCK");
    d3::PrepareEmbeddedEngine(gRoot + "/lock");
    const std::string path = gRoot + "/forms.fdb";
    d3::CreateFormsDatabase(path, d3::DatabaseSettings::Get().UserName,
                            d3::DatabaseSettings::Get().Password);
    gDb = std::make_unique<d3::TLocalDataSet>();
    gDb->DatabaseName = path;
    if (!gDb->Connect()) {
        std::fprintf(stderr, "fuzz_ezf: cannot connect to the forms database %s\n", path.c_str());
        std::abort();
    }
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!gDb) return 0;
    const std::string archive = gRoot + "/Form.ezf";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The look at the archive's application before an import reads no more than is there.
    try {
        d3::ReadEzfApplication(archive);
    } catch (const d3::EDatabase&) {
    }
    const std::string before = Rows();
    try {
        d3::ReadEzfArchive({gDb.get(), 10001, 50003}, archive);
    } catch (const std::exception&) {
        fuzzsupport::Check(!gDb->InTransaction(), "a failed read ends its transaction");
        fuzzsupport::Check(Rows() == before, "a failed read leaves the database unchanged",
                           before + " -> " + Rows());
        return 0;
    }
    // What loaded goes again, so that every input starts from the same database.
    gDb->StartTransaction();
    for (const char* sql :
         {"DELETE FROM FAT", "DELETE FROM DIRECTORY", "DELETE FROM FORMS", "DELETE FROM PATAPPL"})
        gDb->ExecSQL(sql);
    gDb->Commit();
    return 0;
}
