// The plug-in of the search-path probe: found by its host through the host's own RUNPATH.
extern "C" int RunpathProbePlugin() {
    return 42;
}
