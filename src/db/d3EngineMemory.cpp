// The process's memory mappings once its end has begun.
//
// A process that ends gives its whole address space back at once. Before that, the database
// engine's end (its last database closed, its shutdown) and the window system's clean-up give
// their memory blocks and mapped files back one mapping at a time, and every unmapping is a change
// of the address space that each processor running a thread of the process must take note of: on
// a loaded machine (a virtual one above all) each costs up to milliseconds, most of the end's
// time once the windows are gone. Once the end has begun (KeepMappingsToTheEnd), munmap here
// stands in for the C library's and leaves the mapping in place: its memory goes with the
// process. Before that it is the C library's. The program exports it (d3EngineExports.list), so
// that the engine and the other libraries call it.
#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cstddef>

#include "d3Schema.h"

namespace {

using TUnmapFn = int (*)(void*, std::size_t);

std::atomic<bool> gKeepMappings{false};
std::atomic<TUnmapFn> gUnmap{nullptr};

}  // namespace

namespace d3 {

void KeepMappingsToTheEnd() noexcept {
    gKeepMappings.store(true, std::memory_order_release);
}

bool KeepingMappingsToTheEnd() noexcept {
    return gKeepMappings.load(std::memory_order_acquire);
}

}  // namespace d3

extern "C" int munmap(void* address, std::size_t length) noexcept {
    if (gKeepMappings.load(std::memory_order_acquire)) return 0;
    TUnmapFn unmap = gUnmap.load(std::memory_order_acquire);
    if (!unmap) {
        unmap = reinterpret_cast<TUnmapFn>(::dlsym(RTLD_NEXT, "munmap"));
        gUnmap.store(unmap, std::memory_order_release);
    }
    return unmap(address, length);
}
