/*
 * Tests the application logger, the process-wide logger, the CORBA log writer and the clock layer
 * they use for time and waiting. The fixture puts a fake clock in place for the whole test body,
 * so every timestamp is fixed and moves only through Advance or Sleep, and log files go into a
 * fresh temporary folder. A logger writes a line only when the message level is at most its own
 * level, in the form "day-month-year hh:mm:ss.mmm L<level> text" followed by a space and CRLF. A
 * level-10 message raises ELogError whether or not it was written. The last tests check that
 * WhilePulsing runs work on another thread while the calling thread alone runs the wait pulse.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "u3Clock.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3StrLib.h"
#include "u3TestUtil.h"
#include "u3Text.h"
#include "u3Utils.h"

using namespace u3;

namespace {

// Members are built in declaration order, so the clock exists before the guard that installs it;
// its start time carries 7 milliseconds, which shows up as ".007" in every line.
class LoggerTest : public ::testing::Test {
protected:
    TFakeClock clock{EncodeDateTime(2009, 3, 4, 13, 5, 9, 7)};
    TClockGuard guard{clock};
    u3test::TempDir dir;
};

TEST_F(LoggerTest, ExactLineFormat) {
    // A logger made with an owner starts at level 1 with no file name until SetFileName is called.
    TApplicationLogger log(this);
    EXPECT_EQ(log.Level(), 1);
    EXPECT_EQ(log.FileName(), "");
    log.SetFileName(dir / "s.log");
    log.Log(1, "x");
    // Advance counts milliseconds: 1000 moves the second line from :09.007 to :10.007.
    clock.Advance(1000);
    log.Log(1, "second line");
    EXPECT_EQ(u3test::ReadFile(dir / "s.log"),
              "04-03-2009 13:05:09.007 L1 x \r\n04-03-2009 13:05:10.007 L1 second line \r\n");
}

TEST_F(LoggerTest, LevelFilterAndLevelTenRaises) {
    TApplicationLogger log(this);
    log.SetFileName(dir / "s.log");
    // Level 2 is above the logger's level 1, so nothing reaches the file.
    log.Log(2, "too detailed");
    EXPECT_EQ(u3test::ReadFile(dir / "s.log"), "");
    try {
        log.Log(10, "fatal");
        FAIL() << "level 10 must raise";
    } catch (const ELogError& e) {
        EXPECT_STREQ(e.what(), "fatal");
    }
    EXPECT_EQ(u3test::ReadFile(dir / "s.log"), "");  // above level 1: not written, still raised
    // At level 10 the message is both written and raised, and the file shows the line lands before
    // the exception leaves Log.
    log.SetLevel(10);
    EXPECT_THROW(log.Log(10, "fatal"), ELogError);
    EXPECT_EQ(u3test::ReadFile(dir / "s.log"), "04-03-2009 13:05:09.007 L10 fatal \r\n");
}

// A file in a folder that does not exist, or no file name at all, loses the line without raising.
TEST_F(LoggerTest, MissingFolderIsSwallowed) {
    TApplicationLogger log(this);
    log.SetFileName(dir / "no/such/folder/s.log");
    EXPECT_NO_THROW(log.Log(1, "lost"));
    TApplicationLogger unnamed(this);
    EXPECT_NO_THROW(unnamed.Log(1, "lost"));
}

// The process-wide logger is shared by every test, so its level and file name are put back before
// the checks; level 3 is filtered, while LogError and LogErrorIn write at level 1 in their own
// fixed wording.
TEST_F(LoggerTest, ProcessWideLogger) {
    TApplicationLogger& log = AppLogger();
    EXPECT_EQ(log.Level(), 2);
    const std::string old = log.FileName();
    EXPECT_TRUE(EndsStr("_ext.log", old));
    log.SetFileName(dir / "p_ext.log");
    log.Log(2, "two");
    log.Log(3, "three");
    LogError("StartProcess", "boom");
    LogErrorIn("TServerApplication.RemoveTempDirs", "denied");
    EXPECT_THROW(log.Log(10, "stop"), ELogError);  // above level 2: raised, not written
    log.SetLevel(10);
    EXPECT_THROW(log.Log(10, "stop"), ELogError);
    log.SetLevel(2);
    log.SetFileName(old);
    EXPECT_EQ(u3test::ReadFile(dir / "p_ext.log"),
              "04-03-2009 13:05:09.007 L2 two \r\n"
              "04-03-2009 13:05:09.007 L1 An error occured in StartProcess. Message: boom \r\n"
              "04-03-2009 13:05:09.007 L1 Error in TServerApplication.RemoveTempDirs : denied \r\n"
              "04-03-2009 13:05:09.007 L10 stop \r\n");
}

// With no owner the file name comes from the executable path at construction: "tool.exe" becomes
// "tool_ext.log" even after the path is cleared again.
TEST_F(LoggerTest, NewLoggerTakesExecutablePath) {
    SetExeFileName(dir / "bin/tool.exe");
    TApplicationLogger log(nullptr);
    SetExeFileName("");
    EXPECT_EQ(log.FileName(), dir / "bin/tool_ext.log");
    EXPECT_EQ(log.Level(), 2);
}

// Each CORBA block is appended to "<exe>_CORBA.log" after two CRLF pairs, so the file starts with
// a blank line pair.
TEST_F(LoggerTest, CorbaLogAppendsBlocks) {
    SetExeFileName(dir / "tool");
    WriteCorbaLog("first");
    WriteCorbaLog("second");
    SetExeFileName("");
    EXPECT_EQ(u3test::ReadFile(dir / "tool_CORBA.log"), "\r\n\r\nfirst\r\n\r\nsecond");
}

TEST(Clock, FakeClockAdvancesOnSleep) {
    // Starts Now at day 10.0 and TickMs at 500; two 250 ms sleeps give a tick of 1000 and move Now
    // by 500 of the 86400000 milliseconds in a day.
    TFakeClock clock(10.0, 500);
    TClockGuard guard(clock);
    Sleep(250);
    Sleep(250);
    EXPECT_EQ(TickMs(), 1000u);
    EXPECT_DOUBLE_EQ(Now(), 10.0 + 500.0 / 86400000.0);
    EXPECT_EQ(clock.SleptMs(), 500u);
    EXPECT_EQ(clock.SleepCalls(), 2u);
}

// The system clock must agree with libc local time to within five seconds, written as a fraction
// of a day.
TEST(Clock, SystemClockIsLocalTime) {
    const TDateTime now = TSystemClock().Now();
    const TDateTime fromLibc = LocalTimeToDateTime(std::time(nullptr));
    EXPECT_NEAR(now, fromLibc, 5.0 / 86400.0);
}

// A long call run through WhilePulsing goes on beside the calling thread, which alone runs the
// wait pulse meanwhile, and gets back what it returned or raised; a call inside one, or one made
// without a pulse, runs where it is called.
namespace pulsing {
// Filled by Pulse: the mutex guards the set of threads that ran the pulse, and the counter lets
// the worker see pulses happen.
std::mutex gMutex;
std::set<std::thread::id> gPulseThreads;
std::atomic<int> gPulses{0};
void Pulse() {
    std::lock_guard<std::mutex> g(gMutex);
    gPulseThreads.insert(std::this_thread::get_id());
    ++gPulses;
}
// Waits (at most a minute, never reached unless the pulse is broken) until the pulse has run.
bool PulsedTwice() {
    // Counting from the value at entry means only pulses run while the worker waits count, so two
    // of them show the pulse keeps running during the work.
    const int from = gPulses.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (gPulses.load() < from + 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return gPulses.load() >= from + 2;
}
}  // namespace pulsing

TEST(Clock, WorkRunsBesideTheThreadThatPulses) {
    const std::thread::id caller = std::this_thread::get_id();
    // With no pulse set, the work runs on the calling thread itself.
    EXPECT_EQ(WhilePulsing([] { return std::this_thread::get_id(); }), caller);
    SetWaitPulse(&pulsing::Pulse);
    // Clears the pulse when the test ends so later tests run without it.
    struct TReset {
        ~TReset() { SetWaitPulse(nullptr); }
    } reset;
    std::thread::id worker, inner;
    bool pulsed = false;
    const int result = WhilePulsing([&] {
        worker = std::this_thread::get_id();
        pulsed = pulsing::PulsedTwice();
        // A WhilePulsing call made inside the work stays on the worker thread.
        WhilePulsing([&] { inner = std::this_thread::get_id(); });
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(pulsed);
    EXPECT_NE(worker, caller);
    EXPECT_EQ(inner, worker);
    // Only the calling thread ever ran the pulse.
    EXPECT_EQ(pulsing::gPulseThreads, std::set<std::thread::id>{caller});
    // Both the library's Exception and a standard exception raised on the worker come out of
    // WhilePulsing on the caller.
    EXPECT_THROW(WhilePulsing([] { throw Exception("failed"); }), Exception);
    EXPECT_THROW(WhilePulsing([]() -> int { throw std::out_of_range("beyond"); }),
                 std::out_of_range);
}

}  // namespace
