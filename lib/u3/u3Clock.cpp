/*
 * Provides the process-wide clock and the wait pulse. Clock() returns the installed TClock or,
 * when none is set, a function-local TSystemClock. Now, TickMs and Sleep forward to that clock,
 * and Sleep runs the pulse first. TFakeClock keeps its time and tick under one mutex and moves
 * both on Sleep or Advance. RunWhilePulsing moves a work to another thread and pulses on the
 * caller until it ends, with a thread-local flag so nested calls run inline.
 */
#include "u3Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <future>
#include <system_error>
#include <thread>

namespace u3 {

namespace {
// Days between 30.12.1899 and 1.1.1970.
constexpr double kUnixEpochDays = 25569.0;

TSystemClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

std::atomic<TClock*> g_clock{nullptr};
}  // namespace

TDateTime TSystemClock::Now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    // localtime_r and tm_gmtoff are POSIX; the offset turns UTC seconds into local wall-clock
    // seconds.
    localtime_r(&secs, &local);
    // Local wall-clock seconds since 1.1.1970, read back as if UTC.
    const std::int64_t localSecs = static_cast<std::int64_t>(secs) + local.tm_gmtoff;
    // Floor division splits the seconds into days and seconds of day, also for times before 1970.
    // Example: localSecs 129600 with 0 ms gives 1 day and fraction 0.5, so the result is 25570.5.
    const double days = static_cast<double>(localSecs / 86400 - (localSecs % 86400 < 0 ? 1 : 0));
    std::int64_t secOfDay = localSecs % 86400;
    if (secOfDay < 0) secOfDay += 86400;
    const double dayFraction =
        (static_cast<double>(secOfDay) * 1000.0 + static_cast<double>(ms % 1000)) / 86400000.0;
    return kUnixEpochDays + days + dayFraction;
}

std::uint64_t TSystemClock::TickMs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TSystemClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TFakeClock::TFakeClock(TDateTime start, std::uint64_t startTick) : FNow(start), FTick(startTick) {}

TDateTime TFakeClock::Now() {
    std::lock_guard<std::mutex> g(FMutex);
    return FNow;
}

std::uint64_t TFakeClock::TickMs() {
    std::lock_guard<std::mutex> g(FMutex);
    return FTick;
}

void TFakeClock::Sleep(std::uint32_t ms) {
    {
        std::lock_guard<std::mutex> g(FMutex);
        FSlept += ms;
        ++FCalls;
    }
    // Tick and time move under a second lock, so another thread may read the clock between the
    // bookkeeping and the advance.
    Advance(ms);
    // Let other threads run, as a real pause would.
    std::this_thread::yield();
}

void TFakeClock::SetNow(TDateTime now) {
    std::lock_guard<std::mutex> g(FMutex);
    FNow = now;
}

void TFakeClock::Advance(std::uint64_t ms) {
    std::lock_guard<std::mutex> g(FMutex);
    FTick += ms;
    // Milliseconds become a day fraction; for example, 43,200,000 ms add 0.5.
    FNow += static_cast<double>(ms) / 86400000.0;
}

std::uint64_t TFakeClock::SleptMs() const {
    std::lock_guard<std::mutex> g(FMutex);
    return FSlept;
}

std::uint64_t TFakeClock::SleepCalls() const {
    std::lock_guard<std::mutex> g(FMutex);
    return FCalls;
}

TClock& Clock() {
    TClock* c = g_clock.load(std::memory_order_acquire);
    // Without an installed clock the system clock is used; the acquire load pairs with SetClock's
    // release store.
    return c ? *c : SystemClock();
}

void SetClock(TClock* clock) {
    g_clock.store(clock, std::memory_order_release);
}

TDateTime Now() {
    return Clock().Now();
}
std::uint64_t TickMs() {
    return Clock().TickMs();
}
void Sleep(std::uint32_t ms) {
    WaitPulse();
    Clock().Sleep(ms);
}

namespace {
std::atomic<TWaitPulse> g_waitPulse{nullptr};
}  // namespace

void SetWaitPulse(TWaitPulse pulse) {
    g_waitPulse.store(pulse, std::memory_order_release);
}

void WaitPulse() {
    if (TWaitPulse pulse = g_waitPulse.load(std::memory_order_acquire)) pulse();
}

namespace {
// The calling thread runs a work of RunWhilePulsing for another one.
thread_local bool tInPulsedWork = false;
}  // namespace

void RunWhilePulsing(const std::function<void()>& work) {
    // Inside a pulsed work, or with no pulse installed, the work runs directly on this thread.
    if (tInPulsedWork || !g_waitPulse.load(std::memory_order_acquire)) {
        work();
        return;
    }
    std::future<void> done;
    try {
        done = std::async(std::launch::async, [&work] {
            // The flag is set only on the worker thread, so nested calls made from the work run
            // inline there.
            tInPulsedWork = true;
            work();
        });
    } catch (const std::system_error&) {
        work();  // no thread to be had: the work runs here, without pulses
        return;
    }
    // (A pulse that raises leaves through the future, which waits for the work first.)
    while (done.wait_for(std::chrono::milliseconds(kWorkPulseMs)) != std::future_status::ready)
        WaitPulse();
    // get rethrows on the calling thread whatever the work raised.
    done.get();
}

}  // namespace u3
