// A system library opened when a feature first needs it rather than with the program: the
// loader then has less to map and relocate before the first window. Header-only (the attachment
// checks, which link no other part of u3, use it too).
#pragma once

#include <dlfcn.h>

#include <string>

namespace u3 {

// A library opened by its file name (its soname, searched as the loader searches) and the
// functions taken from it. Error() says why it could not be had, naming the library and giving
// the loader's words; it is empty when the library and every function taken are there. The
// library stays open for the rest of the process.
class TLoadedLibrary {
public:
    explicit TLoadedLibrary(const char* soname) : FName(soname ? soname : "") {
        FHandle = dlopen(FName.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!FHandle) Fail(dlerror());
    }
    TLoadedLibrary(const TLoadedLibrary&) = delete;
    TLoadedLibrary& operator=(const TLoadedLibrary&) = delete;

    // Takes the function `symbol` into `fn`, typed as the library's header declares it; null
    // (and the error kept) when the library or the function is missing.
    template <typename F>
    void Take(F*& fn, const char* symbol) {
        fn = nullptr;
        if (!FHandle) return;
        dlerror();
        fn = reinterpret_cast<F*>(dlsym(FHandle, symbol));
        if (!fn) Fail(dlerror());
    }

    bool Loaded() const { return FError.empty(); }
    const std::string& Error() const { return FError; }
    const std::string& Name() const { return FName; }

private:
    void Fail(const char* why) {
        if (FError.empty())
            FError = "The library " + FName + " could not be loaded: " +
                     (why && *why ? why : "no reason given");
    }

    std::string FName;
    void* FHandle = nullptr;
    std::string FError;
};

}  // namespace u3

// Takes the function of that name from the library into the member of the same name.
#define U3_TAKE_FUNCTION(library, fn) (library).Take(fn, #fn)
