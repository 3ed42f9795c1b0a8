// Test helper: one instance's import of a package archive into a database on the server,
// started beside another at one moment: "<database> <archive> <reference> <go file>". Connects,
// waits (up to 60 s) for the go file, then adds the application unless it is there. Exit code 0
// when it added it, 3 when it found it there, 1 on an error (said on stderr).
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "LibImport.h"
#include "d3Database.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    tool::TImportFormListItem item;
    item.Archive = argv[2];
    item.Reference = argv[3];
    item.Family = 5;
    item.FormType = 2;
    item.Status = 'F';
    item.Language = "en";
    d3::TLocalDataSet db;
    db.DatabaseName = argv[1];
    if (!db.Connect()) {
        std::fprintf(stderr, "%s\n", db.LastConnectError().c_str());
        return 1;
    }
    for (int i = 0; i < 60000 && ::access(argv[4], F_OK) != 0; ++i) ::usleep(1000);
    try {
        return tool::InsertPackageApplication(db, item, 10001, 50003) ? 0 : 3;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
