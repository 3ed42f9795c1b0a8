// The embedded database engine looks for the ICU libraries by trying the versions it knows in
// turn, each under up to three file names (libicuuc.so.5, libicuuc.so.5_2, libicuuc.so.52, ...),
// until it meets the installed one, and every name is a search of the library folders: with
// ICU 72 some 160 searches, the larger part of the engine's start. The engine has no setting
// that names the version. The program already holds the system's ICU (Qt loads it), so here a
// request for an ICU library other than a loaded one fails at once, as a missing file does, and
// the engine finds the loaded one at the first of its names that matches. Every other request
// goes through as asked, and so does every request where no ICU is loaded. Compiled into each
// executable that runs the program (exported as dlopen, it takes the engine's requests).
//
// The system's dlopen searches the folders of the library that calls it (its RUNPATH, $ORIGIN),
// which it tells by the address its call returns to. So the exported dlopen is a trampoline that
// asks EngineLibraryFile which name to hand on and then jumps to the system's dlopen with the
// caller's return address in place: every library keeps its own search path. On a processor
// without a trampoline here nothing is exported and the engine searches as it would.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

using TDlopen = void* (*)(const char*, int);

TDlopen RealDlopen() {
    static const TDlopen real = reinterpret_cast<TDlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return real;
}

bool IsIcuLibraryName(const char* name) {
    return std::strncmp(name, "libicuuc.so.", 12) == 0 ||
           std::strncmp(name, "libicui18n.so.", 14) == 0;
}

struct TLoadedSearch {
    const char* Name;       // a file name, or a prefix with `Prefix`
    bool Prefix = false;
    bool Found = false;
};

// Whether a library of the process has that file name (in whichever folder).
bool LoadedLibrary(const char* name, bool prefix) {
    TLoadedSearch search{name, prefix};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<TLoadedSearch*>(data);
            const char* path = info->dlpi_name ? info->dlpi_name : "";
            const char* slash = std::strrchr(path, '/');
            const char* file = slash ? slash + 1 : path;
            s->Found = s->Prefix ? std::strncmp(file, s->Name, std::strlen(s->Name)) == 0
                                 : std::strcmp(file, s->Name) == 0;
            return s->Found ? 1 : 0;
        },
        &search);
    return search.Found;
}

// The name given to an ICU request the loaded ICU does not answer: a path that cannot exist,
// so one failed open, and dlerror says what was missing. One per thread, kept until its next
// request (dlopen has copied it by then).
const char* AbsentPath(const char* file) {
    thread_local std::string absent;
    absent = std::string("/") + file;
    return absent.c_str();
}

void* NoDlopen(const char*, int) {
    return nullptr;
}

}  // namespace

// Read by the trampoline: the system's dlopen, set by EngineLibraryFile before it returns.
extern "C" __attribute__((visibility("hidden"), used)) TDlopen e3RealDlopen = nullptr;

// The file name the trampoline hands on to the system's dlopen for `file`.
extern "C" __attribute__((visibility("hidden"), used)) const char* e3EngineLibraryFile(
    const char* file) {
    const TDlopen real = RealDlopen();
    e3RealDlopen = real ? real : &NoDlopen;
    if (file && IsIcuLibraryName(file) && LoadedLibrary("libicuuc.so.", true) &&
        !LoadedLibrary(file, false))
        return AbsentPath(file);
    return file;
}

// dlopen(file, mode): keeps the arguments, asks e3EngineLibraryFile for the name, and jumps to
// the system's dlopen with the stack (and so the return address) as the caller left it.
#if defined(__x86_64__)
asm(R"(
    .text
    .globl dlopen
    .type dlopen, @function
dlopen:
    .cfi_startproc
    pushq %rdi
    .cfi_adjust_cfa_offset 8
    pushq %rsi
    .cfi_adjust_cfa_offset 8
    subq $8, %rsp
    .cfi_adjust_cfa_offset 8
    call e3EngineLibraryFile
    addq $8, %rsp
    .cfi_adjust_cfa_offset -8
    popq %rsi
    .cfi_adjust_cfa_offset -8
    popq %rdi
    .cfi_adjust_cfa_offset -8
    movq %rax, %rdi
    jmpq *e3RealDlopen(%rip)
    .cfi_endproc
    .size dlopen, .-dlopen
)");
#elif defined(__aarch64__)
asm(R"(
    .text
    .globl dlopen
    .type dlopen, %function
dlopen:
    .cfi_startproc
    stp x29, x30, [sp, #-32]!
    .cfi_def_cfa_offset 32
    .cfi_offset 29, -32
    .cfi_offset 30, -24
    mov x29, sp
    str x1, [sp, #16]
    bl e3EngineLibraryFile
    ldr x1, [sp, #16]
    ldp x29, x30, [sp], #32
    .cfi_restore 29
    .cfi_restore 30
    .cfi_def_cfa_offset 0
    adrp x16, e3RealDlopen
    ldr x16, [x16, :lo12:e3RealDlopen]
    br x16
    .cfi_endproc
    .size dlopen, .-dlopen
)");
#endif

// The engine's log. The engine appends to its log ("firebird.log", or as the packaging names it)
// in the log folder its build names (the database server's, which belongs to the server's
// account); it has no setting for another one.
// Root's engine appends nothing by name in a folder another account may change: where the folder
// is not root's alone, root's engine log goes to the file the program names
// (e3SetEngineLogFile: the installation's log folder, which is root's alone where root works),
// and without one it is not written. Only an open to append is the engine's log; every other
// open goes through as asked. Exported as
// fopen64, the call the engine's client library makes.
namespace {

std::mutex& EngineLogLock() {
    static std::mutex lock;
    return lock;
}

std::string& EngineLogFile() {
    static std::string file;
    return file;
}

using TFopen = FILE* (*)(const char*, const char*);

TFopen RealFopen() {
    static const TFopen real = reinterpret_cast<TFopen>(dlsym(RTLD_NEXT, "fopen64"));
    return real;
}

// Whether `path` is an engine log ("firebird.log", "firebird3.0.log" as the packaging names it)
// in a folder that is not root's alone.
bool EngineLogElsewhere(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return false;
    const std::string name(slash + 1);
    if (name.size() < 12 || name.compare(0, 8, "firebird") != 0 ||
        name.compare(name.size() - 4, 4, ".log") != 0)
        return false;
    const std::string folder(path, static_cast<std::size_t>(slash - path));
    struct stat st {};
    return folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
           st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

extern "C" void e3SetEngineLogFile(const char* file) {
    const std::lock_guard<std::mutex> guard(EngineLogLock());
    EngineLogFile() = file ? file : "";
}

extern "C" FILE* fopen64(const char* path, const char* mode) {
    const TFopen real = RealFopen();
    if (!real) {
        errno = ENOSYS;
        return nullptr;
    }
    if (path && mode && mode[0] == 'a' && ::geteuid() == 0 && EngineLogElsewhere(path)) {
        std::string own;
        {
            const std::lock_guard<std::mutex> guard(EngineLogLock());
            own = EngineLogFile();
        }
        if (own.empty() || own == path) {
            errno = EACCES;
            return nullptr;
        }
        return real(own.c_str(), mode);
    }
    return real(path, mode);
}
