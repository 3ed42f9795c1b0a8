// The process-wide clock and sleeper. Every poll, wait, retry pause and time-out goes through it,
// so that tests can run the real logic with a fake clock that advances on Sleep without waiting.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace u3 {

// Date and time as days since 30.12.1899 00:00, the fraction being the time of day.
using TDateTime = double;

class TClock {
public:
    virtual ~TClock() = default;
    // Local date and time now.
    virtual TDateTime Now() = 0;
    // Monotonic milliseconds since an arbitrary start.
    virtual std::uint64_t TickMs() = 0;
    // Pauses the calling thread.
    virtual void Sleep(std::uint32_t ms) = 0;
};

// The real clock: local time of the system, steady clock ticks, real sleeps.
class TSystemClock : public TClock {
public:
    TDateTime Now() override;
    std::uint64_t TickMs() override;
    void Sleep(std::uint32_t ms) override;
};

// A clock for tests: time stands still until Sleep or Advance moves it; Sleep returns at once.
class TFakeClock : public TClock {
public:
    explicit TFakeClock(TDateTime start = 0.0, std::uint64_t startTick = 1000);
    TDateTime Now() override;
    std::uint64_t TickMs() override;
    void Sleep(std::uint32_t ms) override;

    void SetNow(TDateTime now);
    void Advance(std::uint64_t ms);
    // Sum of all Sleep requests so far, and their number.
    std::uint64_t SleptMs() const;
    std::uint64_t SleepCalls() const;

private:
    mutable std::mutex FMutex;
    TDateTime FNow;
    std::uint64_t FTick;
    std::uint64_t FSlept = 0;
    std::uint64_t FCalls = 0;
};

// The process-wide clock (the system clock unless replaced).
TClock& Clock();
// Replaces the process-wide clock; nullptr restores the system clock. The caller keeps ownership
// and must keep the clock alive while it is installed.
void SetClock(TClock* clock);

// Short forms through the process-wide clock. Sleep calls the wait pulse first.
TDateTime Now();
std::uint64_t TickMs();
void Sleep(std::uint32_t ms);

// The wait pulse: called by Sleep and between the steps of long calls (a database service's run),
// on whatever thread they run, so that a program whose GUI thread runs a long job can still
// show there what it must (the pulse itself looks which thread it is on). nullptr removes it.
using TWaitPulse = void (*)();
void SetWaitPulse(TWaitPulse pulse);
void WaitPulse();

// How often the calling thread runs the wait pulse while a work of WhilePulsing runs.
inline constexpr int kWorkPulseMs = 50;

// Runs `work` on a thread of its own while the calling thread runs the wait pulse every
// kWorkPulseMs until it has ended, and returns what it returned or raises what it raised. A
// call that cannot pulse itself (the database engine's, a file's copy, checksum or sync, a wait
// for a lock) so leaves a GUI thread that runs a job free to paint what it must meanwhile, and
// only that: the calling thread does nothing else until the work ends. `work` runs at once on
// the calling thread where no pulse is set, inside another such work, or where no thread can be
// made. It must not touch what only the calling thread may (windows, a session's state).
void RunWhilePulsing(const std::function<void()>& work);

template <class TWork>
auto WhilePulsing(TWork&& work) -> std::invoke_result_t<TWork&> {
    using TResult = std::invoke_result_t<TWork&>;
    if constexpr (std::is_void_v<TResult>) {
        RunWhilePulsing([&] { work(); });
    } else {
        std::optional<TResult> result;
        RunWhilePulsing([&] { result.emplace(work()); });
        return std::move(*result);
    }
}

// Installs a clock for the lifetime of the guard (tests).
class TClockGuard {
public:
    explicit TClockGuard(TClock& clock) { SetClock(&clock); }
    ~TClockGuard() { SetClock(nullptr); }
    TClockGuard(const TClockGuard&) = delete;
    TClockGuard& operator=(const TClockGuard&) = delete;
};

}  // namespace u3
