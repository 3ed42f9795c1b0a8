// The embedded engine's mutexes in the shared memory of its lock folder, made robust.
//
// The engine keeps its lock table, its events and its trace sessions in memory shared by every
// process of the lock folder, each guarded by a process-shared mutex. Built without robust
// mutexes, the engine leaves a mutex locked for ever when a process dies holding it (killed
// inside the engine): every other process of the folder then waits for ever at its next call.
// Here the mutexes the engine makes process-shared are made robust too, and a lock of the engine
// that finds its owner dead takes the mutex over and marks it usable again; the lock manager
// repairs its table itself (it keeps a note of the change a dying owner had under way). These
// functions stand in for the C library's: the program exports them (d3EngineExports.list), so
// that the engine, loaded later, calls them. Every other library calls them too, and for those
// they are the C library's as they stand: only a call whose code belongs to one of the engine's
// libraries (told by the address it returns to) is changed. The engine locks and waits through
// no other call than these four (a test reads the calls its libraries import).
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string_view>

#include "d3Schema.h"

namespace {

template <typename F>
F Next(std::atomic<F>& slot, const char* name) {
    F f = slot.load(std::memory_order_acquire);
    if (!f) {
        f = reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
        slot.store(f, std::memory_order_release);
    }
    return f;
}

// The engine's libraries that make mutexes in memory shared with other processes: its provider
// and its trace plug-in (of the client's modules, only these two make a mutex process-shared).
constexpr std::string_view kEngineLibraries[] = {"libEngine12.so", "libfbtrace.so"};

// Whether the code at `address` (a call's return address) belongs to one of the engine's
// libraries. Asked only where a mutex is made or found with its owner dead; the loader's
// look-up takes no lock, so it may be asked inside any lock call.
bool EngineCode(void* address) {
    dl_find_object found{};
    return ::_dl_find_object(address, &found) == 0 && found.dlfo_link_map &&
           found.dlfo_link_map->l_name && d3::EngineLibrary(found.dlfo_link_map->l_name);
}

// A mutex whose owner died, locked by the engine: taken over, and usable again.
int TakenOver(pthread_mutex_t* mutex, int rc, void* caller) {
    if (rc == EOWNERDEAD && EngineCode(caller)) return ::pthread_mutex_consistent(mutex);
    return rc;
}

using TMutexFn = int (*)(pthread_mutex_t*);
using TSharedFn = int (*)(pthread_mutexattr_t*, int);
using TWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using TTimedWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

std::atomic<TMutexFn> gLock{nullptr}, gTryLock{nullptr};
std::atomic<TSharedFn> gSetShared{nullptr};
std::atomic<TWaitFn> gWait{nullptr};
std::atomic<TTimedWaitFn> gTimedWait{nullptr};

}  // namespace

namespace d3 {

bool EngineLibrary(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    for (const std::string_view engine : kEngineLibraries)
        if (name == engine) return true;
    return false;
}

// Referenced by the engine's preparation, so that this unit is linked into every program that
// opens databases.
bool EngineMutexesRobust() {
    return Next(gSetShared, "pthread_mutexattr_setpshared") != nullptr;
}

}  // namespace d3

extern "C" {

int pthread_mutexattr_setpshared(pthread_mutexattr_t* attr, int shared) {
    const int rc = Next(gSetShared, "pthread_mutexattr_setpshared")(attr, shared);
    if (rc == 0 && shared == PTHREAD_PROCESS_SHARED && EngineCode(__builtin_return_address(0)))
        ::pthread_mutexattr_setrobust(attr, PTHREAD_MUTEX_ROBUST);
    return rc;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
    return TakenOver(mutex, Next(gLock, "pthread_mutex_lock")(mutex),
                     __builtin_return_address(0));
}

int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    return TakenOver(mutex, Next(gTryLock, "pthread_mutex_trylock")(mutex),
                     __builtin_return_address(0));
}

// A wait whose mutex's owner died has the mutex again: woken, as a wait may be at any time.
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex) {
    return TakenOver(mutex, Next(gWait, "pthread_cond_wait")(cond, mutex),
                     __builtin_return_address(0));
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* until) {
    return TakenOver(mutex, Next(gTimedWait, "pthread_cond_timedwait")(cond, mutex, until),
                     __builtin_return_address(0));
}

}  // extern "C"
