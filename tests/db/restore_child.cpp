// Test helper: restores a backup over a database, so that a test can kill it midway. A third
// argument names the program file whose installation the restore belongs to (its data folder).
// With "--hold <database> <program file>" it holds the database as an import beside the servers
// does, writes "h" once it holds it and keeps it until its standard input ends.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>

#include "LibDBBackup.h"
#include "LibDBJobScope.h"
#include "d3Database.h"
#include "u3Utils.h"

namespace {

int Hold(const char* database) {
    tool::TDBJobScope import({}, {database}, tool::TDBJobScope::TServers::Running);
    char c = 'h';
    if (::write(STDOUT_FILENO, &c, 1) != 1) return 1;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool hold = argc == 4 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 3 && argc != 4) return 2;
    if (argc == 4) u3::SetExeFileName(argv[3]);
    try {
        if (hold) return Hold(argv[2]);
        tool::RestoreDatabase(argv[1], d3::DatabaseSettings::Get().UserName,
                              d3::DatabaseSettings::Get().Password, argv[2], nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
