// A library that loads its plug-in by file name alone, so that only its own RUNPATH
// ($ORIGIN/plugins) finds it, as a library installed beside a program does.
#include <dlfcn.h>

extern "C" int RunpathProbeLoadPlugin() {
    void* plugin = dlopen("librunpath_probe_plugin.so", RTLD_NOW | RTLD_LOCAL);
    if (!plugin) return -1;
    using TPlugin = int (*)();
    const auto entry = reinterpret_cast<TPlugin>(dlsym(plugin, "RunpathProbePlugin"));
    const int answer = entry ? entry() : -2;
    dlclose(plugin);
    return answer;
}
