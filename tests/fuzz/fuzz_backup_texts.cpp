// Fuzz target: the small texts that the backup, history and record-lock pages read from outside:
// a journal row's description and its CSV field and file name, a lock's attribute text, a
// backup's checksum file and the kind its file name gives.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "LibBackupList.h"
#include "LibDBChecksum.h"
#include "LibHistory.h"
#include "LibLocks.h"

namespace {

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

    const std::string checksum = fuzzsupport::TempFolder() + "/backup.sha1";
    fuzzsupport::WriteFile(checksum, text);
    const std::string line = tool::ReadChecksumLine(checksum);
    fuzzsupport::Check(line.find_first_of("\r\n") == std::string::npos, "one line");
    (void)tool::BackupKindOf(text);
    return 0;
}
