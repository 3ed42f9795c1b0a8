/* Preloaded into a child of the start tests: the changes of the process's environment (setenv,
 * unsetenv, putenv, clearenv) go through as asked, and each one is written as a line
 * "<call> <name>, threads: <count of the process's threads then>" to the file that
 * E3_ENV_CHANGES names. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int gReport = -1;

__attribute__((constructor)) static void OpenReport(void) {
    const char* file = getenv("E3_ENV_CHANGES");
    if (file && *file) gReport = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

static int Threads(void) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    for (const struct dirent* e; (e = readdir(tasks));)
        if (e->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

static void Note(const char* call, const char* name) {
    if (gReport < 0) return;
    const int threads = Threads();
    char line[512];
    const int length = name ? (int)strcspn(name, "=") : 0;
    const int n = snprintf(line, sizeof line, "%s %.*s, threads: %d\n", call, length > 200 ? 200 : length,
                           name ? name : "", threads);
    if (n > 0) (void)!write(gReport, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

static void* Next(const char* symbol) {
    return dlsym(RTLD_NEXT, symbol);
}

int setenv(const char* name, const char* value, int overwrite) {
    Note("setenv", name);
    return ((int (*)(const char*, const char*, int))Next("setenv"))(name, value, overwrite);
}

int unsetenv(const char* name) {
    Note("unsetenv", name);
    return ((int (*)(const char*))Next("unsetenv"))(name);
}

int putenv(char* assignment) {
    Note("putenv", assignment);
    return ((int (*)(char*))Next("putenv"))(assignment);
}

int clearenv(void) {
    Note("clearenv", NULL);
    return ((int (*)(void))Next("clearenv"))();
}
