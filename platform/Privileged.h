#pragma once
// Root on an installation of another account. The program that root starts on an installation
// whose data folder belongs to another account (the installation's account) splits before it
// touches the installation: a small part stays root and only starts and stops the servers root
// declared, on request, and everything else runs in a child as the installation's account (its
// user, its group and supplementary groups, for good), with a clean environment of that
// account, in a session of its own with no controlling terminal and none of root's descriptors
// (its standard input is /dev/null; what it prints reaches root's standard output and error
// through root's part).
//
// The two parts speak over a private socket pair made before the split, one request and one
// answer at a time. The requests: start a declared server's program (as the account root
// declared for it, with the arguments root declared, checked as every server's start is),
// wait for or let go a process the privileged part started, and stop a running process of a
// declared server's program (the very file, as its declared account). Every request is
// checked against the declared servers before anything it names is resolved or read; one that
// does not pass is answered "the request is not allowed", and nothing more. The privileged
// part ends when the other part ends (with its exit status), also while a wait is under way;
// an end signal it receives goes to the other part. The other part ends when root's part does.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A server that root's part may start and stop for another account: its program (a full path,
// compared as written), the account it runs as and the arguments it is started with.
struct TDeclaredServer {
    std::string Program;
    std::string Account;
    std::vector<std::string> Args;
};

// The declared servers of a file's text: one a line, "<account> <program> [<argument>...]"
// separated by blanks; empty lines and lines that start with '#' say nothing. Throws
// PlatformError naming the line where a line is not such a server.
std::vector<TDeclaredServer> ParseDeclaredServers(const std::string& text);
// The declared servers of `file`, which only root may change (a plain file of root's that no
// group or other account may write, never through a link); none where there is no such file.
// Throws PlatformError naming the file where it is there but not root's alone, or malformed.
std::vector<TDeclaredServer> ReadDeclaredServers(const std::string& file);

// The account whose installation `installation` is, where root must hand its work over: the
// owner of its data folder (looked at through the installation folder's descriptor, never
// followed), or of the installation folder when it has none; none when that is root (or this
// process is not root, or the installation cannot be looked at).
std::optional<uid_t> InstallationAccount(const std::string& installation);

// Splits this process (root, no thread running yet) for the installation's account `account`.
// Returns in the child, which then runs as that account; the privileged part never returns: it
// answers requests for `servers` until the child ends, and ends with the child's exit status.
// A child that cannot give up root ends at once (nothing runs as root by accident). The key of
// the display is read before the split with the rights of the account that called sudo
// (SUDO_UID), never with root's; without such an account it is not read.
void SplitFromRoot(uid_t account, std::vector<TDeclaredServer> servers);

// Whether this process is the part that works for root on another account's installation.
bool HasPrivilegedPart();

// Requests of that part (each throws PlatformError with the refusal or the failure):
// starts the declared server `program` as `user` with `args` (the part checks they are the ones
// root declared for it) and answers the pid of the process it started;
uint32_t PrivilegedStart(const std::string& program, const std::vector<std::string>& args,
                         const std::string& user);
// whether `pid` is a process the part started (and has not let go);
bool PrivilegedChild(uint32_t pid);
// waits for such a process and answers its exit code (-1 as IProcesses::Wait);
int PrivilegedWait(uint32_t pid);
// lets it go;
void PrivilegedDetach(uint32_t pid);
// asks a running server to end (SIGTERM): false when it is no process of a declared server the
// part may stop.
bool PrivilegedStop(uint32_t pid);
// whether `pid` runs the declared server's program file `path` (its executable's full path,
// compared as it stands) that is the file of identity `device`/`inode`: the name of the account
// it runs as, empty when it does not (or the program is not declared, or the part cannot be
// asked).
std::string PrivilegedProgramAccount(uint32_t pid, const std::string& path, uint64_t device,
                                     uint64_t inode);

}  // namespace platform
