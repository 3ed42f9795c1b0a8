// A stand-in plug-in server for the side-by-side jobs: the suite starts it as "<program> /a /q"
// from <installation>/srv/. While it runs it watches the installation's job lock and notes in
// <installation>/srv/violations every moment at which a database job works (the lock's first
// byte held shared) while it runs: the jobs stop the suite's servers before they work and start
// them only once the last job has ended. It ends on SIGTERM (the way the jobs stop it), when its
// installation is gone, or after five minutes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

int main() {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return 2;
    const std::string root = exe.parent_path().parent_path().string();
    const std::string lock = root + "/data/dbjobs.lock";
    const std::string marks = root + "/srv/violations";
    const std::time_t end = std::time(nullptr) + 300;
    while (std::time(nullptr) < end && fs::exists(root, ec)) {
        const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            struct flock l {};
            l.l_type = F_WRLCK;
            l.l_whence = SEEK_SET;
            l.l_start = 0;
            l.l_len = 1;
            if (::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type == F_RDLCK) {
                const int out =
                    ::open(marks.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
                if (out >= 0) {
                    const std::string line =
                        "running inside a job: " + std::to_string(::getpid()) + "\n";
                    if (::write(out, line.data(), line.size()) < 0) std::perror("write");
                    ::close(out);
                }
            }
            ::close(fd);
        }
        ::usleep(2000);
    }
    return 0;
}
