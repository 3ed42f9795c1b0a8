// The robust mutexes lent to the embedded engine: a mutex the engine keeps in its lock folder's
// shared memory, held by a process that died, is taken over by the engine's next lock; a
// process-shared mutex of anyone else (here the test's own) behaves as the C library makes it;
// and the engine locks and waits through no call other than those the program lends it.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <firebird/Interface.h>

#include "DatabaseSupport.h"
#include "TestSupport.h"
#include "d3Firebird.h"
#include "d3Schema.h"

namespace {

// The object (its load address) that holds the code at `address`.
const void* ObjectOf(const void* address) {
    Dl_info info{};
    return address && ::dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// Whether the process's `name` is the one this program defines (the stand-in it lends).
bool ProgramsOwn(const char* name) {
    return ObjectOf(::dlsym(RTLD_DEFAULT, name)) ==
           ObjectOf(reinterpret_cast<const void*>(&d3::EngineLibrary));
}

// A process-shared mutex in memory shared with the children this process forks.
class TSharedMutex {
public:
    explicit TSharedMutex(bool robust) {
        void* shared = ::mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        pthread_mutexattr_t attr;
        ::pthread_mutexattr_init(&attr);
        ::pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        if (robust) ::pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        FMutex = static_cast<pthread_mutex_t*>(shared);
        ::pthread_mutex_init(FMutex, &attr);
        ::pthread_mutexattr_destroy(&attr);
    }
    ~TSharedMutex() {
        if (FMutex) ::munmap(FMutex, sizeof(pthread_mutex_t));
    }
    TSharedMutex(const TSharedMutex&) = delete;
    TSharedMutex& operator=(const TSharedMutex&) = delete;
    pthread_mutex_t* Get() const { return FMutex; }

private:
    pthread_mutex_t* FMutex = nullptr;
};

// Runs a child that takes `mutex` with a try and dies holding it; the child's exit code is the
// try's result (0: taken).
int DieHolding(pthread_mutex_t* mutex) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::pthread_mutex_trylock(mutex));
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

enum class TCall { Lock, TryLock, TimedLock };

struct TOwnCase {
    const char* What;
    bool Robust;
    TCall Call;
    int Expected;  // as the C library answers
};

void PrintTo(const TOwnCase& c, std::ostream* out) {
    *out << c.What;
}

class OwnMutexes : public ::testing::TestWithParam<TOwnCase> {};

// A process-shared mutex made by someone other than the engine, whose owner died, in a process
// that lends the engine its robust mutexes: a robust one is told of the dead owner, a plain one
// stays taken, whichever call locks it.
TEST_P(OwnMutexes, WhoseOwnerDiedAreAsTheCLibraryMakesThem) {
    const TOwnCase& c = GetParam();
    ASSERT_TRUE(ProgramsOwn("pthread_mutexattr_setpshared")) << "no stand-ins in this process";
    const TSharedMutex mutex(c.Robust);
    ASSERT_NE(mutex.Get(), nullptr);
    ASSERT_EQ(DieHolding(mutex.Get()), 0);
    int rc = -1;
    switch (c.Call) {
    case TCall::Lock:
        rc = ::pthread_mutex_lock(mutex.Get());
        break;
    case TCall::TryLock:
        rc = ::pthread_mutex_trylock(mutex.Get());
        break;
    case TCall::TimedLock: {
        timespec until{};
        ::clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 20 * 1000 * 1000;
        if (until.tv_nsec >= 1000 * 1000 * 1000) {
            until.tv_nsec -= 1000 * 1000 * 1000;
            ++until.tv_sec;
        }
        rc = ::pthread_mutex_timedlock(mutex.Get(), &until);
        break;
    }
    }
    EXPECT_EQ(rc, c.Expected) << std::strerror(rc);
    if (rc == EOWNERDEAD) {
        EXPECT_EQ(::pthread_mutex_consistent(mutex.Get()), 0);
        EXPECT_EQ(::pthread_mutex_unlock(mutex.Get()), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryLock, OwnMutexes,
    ::testing::Values(TOwnCase{"RobustLocked", true, TCall::Lock, EOWNERDEAD},
                      TOwnCase{"RobustTried", true, TCall::TryLock, EOWNERDEAD},
                      TOwnCase{"RobustLockedWithATimeOut", true, TCall::TimedLock, EOWNERDEAD},
                      TOwnCase{"PlainTried", false, TCall::TryLock, EBUSY},
                      TOwnCase{"PlainLockedWithATimeOut", false, TCall::TimedLock, ETIMEDOUT}),
    [](const auto& info) { return std::string(info.param.What); });

// A mutex the engine keeps in the shared memory of its lock folder (the one of its user mapping,
// which it holds while it makes a database), held by a process that died: it is robust, and the
// engine's next lock takes it over, where it would wait for ever.
TEST(EngineMutexes, AMutexOfTheEngineWhoseOwnerDiedIsTakenOverByTheEngine) {
    const testsupport::TempDir dir("e3mutexes");
    d3::FbAttachment::Create(dir / "before.fdb", "SYSDBA", "");
    const char* lock = std::getenv("FIREBIRD_LOCK");
    ASSERT_NE(lock, nullptr);
    const std::string file = std::string(lock) + "/fb_user_mapping";
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << file << ": " << std::strerror(errno);
    void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(shared, MAP_FAILED);
    // The engine's shared files begin with a header of 16 bytes, then their mutex.
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(static_cast<char*>(shared) + 16);
    ASSERT_EQ(DieHolding(mutex), 0);
    // A second child sees the owner dead and dies holding it again, so that the engine meets it
    // as the first child left it. A plain mutex stays taken: given back here, so that the
    // engine's end does not wait for it for ever.
    const int probe = DieHolding(mutex);
    if (probe != EOWNERDEAD) ::pthread_mutex_unlock(mutex);
    ASSERT_EQ(probe, EOWNERDEAD) << "the engine's mutex is not robust";
    d3::FbAttachment::Create(dir / "after.fdb", "SYSDBA", "");
    EXPECT_EQ(testsupport::Count(dir / "after.fdb", "SELECT COUNT(*) FROM RDB$DATABASE"), 1);
    ::munmap(shared, 4096);
}

// The names a shared library imports (its undefined dynamic symbols); empty when the file is no
// 64-bit ELF file. Every offset and size read from the file is checked against its length.
std::set<std::string> Imports(const std::string& file) {
    const std::string bytes = testsupport::ReadAll(file);
    std::set<std::string> names;
    Elf64_Ehdr header{};
    if (bytes.size() < sizeof header) return names;
    std::memcpy(&header, bytes.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff > bytes.size())
        return names;
    const auto section = [&](std::size_t index, Elf64_Shdr& out) {
        const std::uint64_t at = header.e_shoff + index * sizeof out;
        if (index >= header.e_shnum || at > bytes.size() || bytes.size() - at < sizeof out)
            return false;
        std::memcpy(&out, bytes.data() + at, sizeof out);
        return out.sh_offset <= bytes.size() && out.sh_size <= bytes.size() - out.sh_offset;
    };
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr symbols{}, strings{};
        if (!section(i, symbols) || symbols.sh_type != SHT_DYNSYM ||
            !section(symbols.sh_link, strings))
            continue;
        for (std::uint64_t at = 0; symbols.sh_size - at >= sizeof(Elf64_Sym);
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol{};
            std::memcpy(&symbol, bytes.data() + symbols.sh_offset + at, sizeof symbol);
            if (symbol.st_shndx != SHN_UNDEF || symbol.st_name == 0 ||
                symbol.st_name >= strings.sh_size)
                continue;
            const char* name = bytes.data() + strings.sh_offset + symbol.st_name;
            names.emplace(name, ::strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A call that locks a mutex or waits on a condition (and so may find a mutex's owner dead).
bool LocksOrWaits(const std::string& name) {
    return (name.rfind("pthread_mutex_", 0) == 0 && EndsWith(name, "lock") &&
            name != "pthread_mutex_unlock") ||
           (name.rfind("pthread_cond_", 0) == 0 && EndsWith(name, "wait"));
}

// Of the client library and the engine's plug-ins, every one that makes a mutex process-shared
// is one of the engine's libraries to the stand-ins, and every call of theirs that locks or
// waits is one the program lends them.
TEST(EngineMutexes, EveryLockAndWaitOfTheEnginesLibrariesIsLent) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    ASSERT_NE(master, nullptr);
    const char* plugins =
        master->getConfigManager()->getDirectory(Firebird::IConfigManager::DIR_PLUGINS);
    ASSERT_NE(plugins, nullptr);
    Dl_info client{};
    ASSERT_NE(::dladdr(reinterpret_cast<const void*>(&Firebird::fb_get_master_interface), &client), 0);
    std::vector<std::string> libraries{client.dli_fname};
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(plugins, ec))
        if (e.path().extension() == ".so") libraries.push_back(e.path().string());
    int engines = 0;
    for (const std::string& library : libraries) {
        SCOPED_TRACE(library);
        const std::set<std::string> imports = Imports(library);
        EXPECT_FALSE(imports.empty());
        if (!imports.count("pthread_mutexattr_setpshared")) continue;
        EXPECT_TRUE(d3::EngineLibrary(library));
        ++engines;
        for (const std::string& name : imports) {
            if (!LocksOrWaits(name)) continue;
            EXPECT_TRUE(ProgramsOwn(name.c_str())) << name;
        }
    }
    EXPECT_GE(engines, 1) << "no library of the engine makes a process-shared mutex";
}

}  // namespace
