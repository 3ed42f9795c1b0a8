// Emptying a forms database of its applications and, as chosen, of its address book,
// templates, unsent applications and users.
#pragma once

#include <string>
#include <vector>

namespace d3 {

// Bits of the options: each keeps a part of the database.
enum EmptyDbKeep : int {
    edbKeepUsers = 1,        // users, groups and their mappings (EUSERS rows above UID 50011)
    edbKeepTemplates = 2,    // applications with status 'T'
    edbKeepAddressBook = 4,  // table CONTACT
    edbKeepUnsent = 8,       // applications with status 'F', 'S' and 'R'
};

// Works through a connection and transaction of its own. True, or an exception with the
// database unchanged.
bool EmptyDatabase(const std::string& path, const std::string& user, const std::string& password,
                   int options);

// The statements EmptyDatabase runs for the options, in order.
std::vector<std::string> EmptyDatabaseStatements(int options);

}  // namespace d3
