// The embedded database engine looks for the ICU libraries by trying the versions it knows in
// turn, each under up to three file names (libicuuc.so.5, libicuuc.so.5_2, libicuuc.so.52, ...),
// until it meets the installed one, and every name is a search of the library folders: with
// ICU 72 some 160 searches, the larger part of the engine's start. The engine has no setting
// that names the version. The program already holds the system's ICU (Qt loads it), so here a
// request for an ICU library other than a loaded one fails at once, as a missing file does, and
// the engine finds the loaded one at the first of its names that matches. Every other request
// goes through as asked, and so does every request where no ICU is loaded. Compiled into each
// executable that runs the program (exported as dlopen, it takes the engine's requests).
#include <dlfcn.h>
#include <link.h>

#include <cstring>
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

}  // namespace

extern "C" void* dlopen(const char* file, int mode) {
    const TDlopen real = RealDlopen();
    if (!real) return nullptr;
    if (file && IsIcuLibraryName(file) && LoadedLibrary("libicuuc.so.", true) &&
        !LoadedLibrary(file, false)) {
        // A path that cannot exist: one failed open, and dlerror says what was missing.
        const std::string absent = std::string("/") + file;
        return real(absent.c_str(), mode);
    }
    return real(file, mode);
}
