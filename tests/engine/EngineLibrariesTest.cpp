// The dlopen the program's executables export for the database engine's ICU requests: every other
// request is answered as the system's dlopen answers it for the library that asks, its own
// search path (RUNPATH, $ORIGIN) included.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>

#include <string>

namespace {

// Whether the dlopen every library binds to is the one of this executable.
bool DlopenIsTheExecutables() {
    void* const own = dlsym(RTLD_DEFAULT, "dlopen");
    Dl_info info{};
    if (!own || !dladdr(own, &info) || !info.dli_fname) return false;
    Dl_info main{};
    dladdr(reinterpret_cast<void*>(&DlopenIsTheExecutables), &main);
    return main.dli_fname && std::string(info.dli_fname) == main.dli_fname;
}

TEST(EngineLibrariesTest, ALibraryFindsItsPluginByItsOwnSearchPath) {
    ASSERT_TRUE(DlopenIsTheExecutables());
    void* host = dlopen(RUNPATH_PROBE_HOST, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    using TLoad = int (*)();
    const auto load = reinterpret_cast<TLoad>(dlsym(host, "RunpathProbeLoadPlugin"));
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load(), 42);
    dlclose(host);
    // The executable's own search path does not hold the plug-in.
    void* direct = dlopen("librunpath_probe_plugin.so", RTLD_NOW | RTLD_LOCAL);
    EXPECT_EQ(direct, nullptr);
    if (direct) dlclose(direct);
}

TEST(EngineLibrariesTest, AnIcuOtherThanTheLoadedOneIsAbsentAtOnce) {
    void* absent = dlopen("libicuuc.so.1", RTLD_NOW);
    ASSERT_EQ(absent, nullptr);
    // No ICU loaded yet: the request was searched for as asked.
    EXPECT_EQ(std::string(dlerror()).find("/libicuuc.so.1"), std::string::npos);
    // The system's ICU, by the name its users ask for (as Qt's libraries do).
    void* icu = nullptr;
    std::string loaded;
    for (int version = 99; version >= 50 && !icu; --version) {
        loaded = "libicuuc.so." + std::to_string(version);
        icu = dlopen(loaded.c_str(), RTLD_NOW);
    }
    if (!icu) GTEST_SKIP() << "no ICU to load here";
    EXPECT_EQ(dlopen("libicuuc.so.1", RTLD_NOW), nullptr);
    EXPECT_NE(std::string(dlerror()).find("/libicuuc.so.1"), std::string::npos);
    void* again = dlopen(loaded.c_str(), RTLD_NOW);
    EXPECT_EQ(again, icu);
    if (again) dlclose(again);
    dlclose(icu);
}

}  // namespace
