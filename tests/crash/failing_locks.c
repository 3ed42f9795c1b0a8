/* Preloaded into a job's process: the byte locks of the installation's job lock file fail as on
 * a file system whose lock manager does not answer (ENOLCK); every other fcntl call goes
 * through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static int IsJobLock(int fd) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = 0;
    const char* const name = "/dbjobs.lock";
    const size_t len = strlen(name);
    return (size_t)n >= len && strcmp(path + n - len, name) == 0;
}

static int IsLockCommand(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_GETLK || cmd == F_OFD_SETLK ||
           cmd == F_OFD_SETLKW || cmd == F_OFD_GETLK;
}

static int Forward(const char* symbol, int fd, int cmd, void* arg) {
    int (*next)(int, int, ...) = (int (*)(int, int, ...))dlsym(RTLD_NEXT, symbol);
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    return next(fd, cmd, arg);
}

static int Fcntl(const char* symbol, int fd, int cmd, void* arg) {
    if (IsLockCommand(cmd) && IsJobLock(fd)) {
        errno = ENOLCK;
        return -1;
    }
    return Forward(symbol, fd, cmd, arg);
}

int fcntl(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Fcntl("fcntl", fd, cmd, arg);
}

int fcntl64(int fd, int cmd, ...) {
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    return Fcntl("fcntl64", fd, cmd, arg);
}
