// Test helper: restores a backup over a database, so that a test can kill it midway. A third
// argument names the program file whose installation the restore belongs to (its data folder).
#include <cstdio>
#include <exception>

#include "LibDBBackup.h"
#include "d3Database.h"
#include "u3Utils.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    if (argc == 4) u3::SetExeFileName(argv[3]);
    try {
        tool::RestoreDatabase(argv[1], d3::DatabaseSettings::Get().UserName,
                              d3::DatabaseSettings::Get().Password, argv[2], nullptr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
