// Fuzz target: the small texts that the backup, history and record-lock pages read from outside:
// a journal row's description and its CSV field and file name, a lock's attribute text, a
// backup's checksum file and the kind its file name gives.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "LibBackupList.h"
#include "LibDBChecksum.h"
#include "LibHistory.h"
#include "LibLocks.h"

namespace {

std::string gRoot;

void Cleanup() {
    std::error_code ec;
    if (!gRoot.empty()) std::filesystem::remove_all(gRoot, ec);
}

// A CSV field read back: unquoted (quotes undoubled) when it is quoted, as it stands otherwise.
std::string Unquoted(const std::string& field) {
    if (field.size() < 2 || field.front() != '"' || field.back() != '"') return field;
    std::string text;
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        if (field[i] == '"') {
            fuzzsupport::Check(field[i + 1] == '"', "quotes in a field are doubled", field);
            ++i;
        }
        text += field[i];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string t = (std::filesystem::temp_directory_path() / "e3fuzz.XXXXXX").string();
    if (!mkdtemp(t.data())) std::abort();
    gRoot = t;
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const tool::THistoryItem item("user", size ? data[0] : 0, text, 0);
    fuzzsupport::Check(text.find(item.Description) != std::string::npos, "a part of the row");
    const std::string field = tool::CsvField(item.Description);
    const std::string back = Unquoted(field);
    fuzzsupport::Check(back == item.Description || back == "'" + item.Description,
                       "a CSV field reads back as its text", text);
    const std::string plain = tool::PlainFileName(text);
    fuzzsupport::Check(plain.find_first_of("/\\:") == std::string::npos &&
                           plain.find_first_not_of('.') != std::string::npos,
                       "a plain file name", text);

    tool::Te3LockInfo lock;
    tool::SplitLockAttr(text, lock);

    const std::string checksum = gRoot + "/backup.sha1";
    std::ofstream(checksum, std::ios::binary | std::ios::trunc)
        .write(text.data(), static_cast<std::streamsize>(size));
    const std::string line = tool::ReadChecksumLine(checksum);
    fuzzsupport::Check(line.find_first_of("\r\n") == std::string::npos, "one line");
    (void)tool::BackupKindOf(text);
    return 0;
}
