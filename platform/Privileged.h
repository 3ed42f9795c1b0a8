#pragma once
// Root on an installation of another account. The program that root starts on an installation
// whose data folder belongs to another account (the installation's account) splits before it
// touches the installation: a small part stays root and only starts and stops servers on
// request, and everything else runs in a child as the installation's account (its user, its
// group and supplementary groups, for good), with a clean environment of that account.
//
// The two parts speak over a private socket pair made before the split, one request and one
// answer at a time. The requests: start a server's program (checked as every server's start is:
// exactly the file checked, of its own account, never of root), wait for or let go a process the
// privileged part started, and stop a running server. The privileged part decides the account a
// program runs as and its arguments itself; any other request, or one that names anything but a
// server that passes its check, is refused. It ends when the other part ends (with its exit
// status), and the other part ends when it does.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The installed database server as the privileged part may start and stop it: the real paths
// of its programs and the account it runs as. Asked once, in the privileged part, when a request
// first needs it.
struct TDatabaseServerPrograms {
    std::vector<std::string> Programs;
    std::string Account;
};

// The account whose installation `installation` is, where root must hand its work over: the
// owner of its data folder (looked at through the installation folder's descriptor, never
// followed), or of the installation folder when it has none; none when that is root (or this
// process is not root, or the installation cannot be looked at).
std::optional<uid_t> InstallationAccount(const std::string& installation);

// Splits this process (root, no thread running yet) for the installation's account `account`.
// Returns in the child, which then runs as that account; the privileged part never returns: it
// answers requests until the child ends, and ends with the child's exit status. A child that
// cannot give up root ends at once (nothing runs as root by accident). `databaseServer` is
// asked in the privileged part only.
void SplitFromRoot(uid_t account, std::function<TDatabaseServerPrograms()> databaseServer);

// Whether this process is the part that works for root on another account's installation.
bool HasPrivilegedPart();

// Requests of that part (each throws PlatformError with the refusal or the failure):
// starts the server program `program` as `user` with `args` (the part checks they are the ones
// it gives that program) and answers the pid of the process it started;
uint32_t PrivilegedStart(const std::string& program, const std::vector<std::string>& args,
                         const std::string& user);
// whether `pid` is a process the part started (and has not let go);
bool PrivilegedChild(uint32_t pid);
// waits for such a process and answers its exit code (-1 as IProcesses::Wait);
int PrivilegedWait(uint32_t pid);
// lets it go;
void PrivilegedDetach(uint32_t pid);
// asks a running server to end (SIGTERM): false when it is no server the part may stop.
bool PrivilegedStop(uint32_t pid);
// whether `pid` runs the program file `path` (its executable's full path, compared as it
// stands) that is the file of identity `device`/`inode`: the name of the account it runs as,
// empty when it does not (or the part cannot be asked).
std::string PrivilegedProgramAccount(uint32_t pid, const std::string& path, uint64_t device,
                                     uint64_t inode);

}  // namespace platform
