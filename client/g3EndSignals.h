// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP). They are blocked in every
// thread from the start, read from a signal descriptor by a thread of their own and handed to
// the GUI loop, so that no library's own handler acts on them (the embedded database engine shuts itself down on SIGTERM and SIGINT
// and leaves the process running without it). One of them ends the program as closing its
// windows does: the open windows close from the top, one at a time, through their own close path.
#pragma once

#include <memory>
#include <string>

namespace e3 {

// Blocks the end signals in the calling thread. Called first in main, before any thread is
// made, so that every thread inherits the mask; the platform layer starts child processes with
// an empty mask.
void BlockEndSignals();

// The object name of the notice an end signal leaves on the window of a job that holds it.
inline constexpr const char* kEndSignalNoticeName = "EndSignalNotice";

// Reads the end signals while it lives and hands them to the GUI thread (a Qt application must
// exist). A signal that arrived before it was made is read at once and taken as soon as the GUI
// loop runs. A signal the GUI thread does not take within a moment finds it busy with a job,
// which is not broken off: the terminal and the log say that the program ends once it is done,
// and so does a notice across the foot of the job's window (a label named kEndSignalNoticeName),
// shown at the job's next wait (u3's wait pulse) without stopping it.
class TEndSignalWatcher {
public:
    TEndSignalWatcher();
    ~TEndSignalWatcher();
    TEndSignalWatcher(const TEndSignalWatcher&) = delete;
    TEndSignalWatcher& operator=(const TEndSignalWatcher&) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// The wait pulse the watcher sets (u3::SetWaitPulse) answers on the GUI thread, inside a job, the
// screen reader's questions (e3::AnswerScreenReader) and calls this: a notice asked for goes onto
// the job's window and is painted at once. Whoever sets a wait pulse of their own while a watcher
// lives calls both from it.
void ShowAskedEndNotice();

// Marks the GUI thread busy with an event of the session while it lives (a job runs in one): an
// end signal that finds it so is said to wait for the job.
class TSessionEventScope {
public:
    TSessionEventScope();
    ~TSessionEventScope();
    TSessionEventScope(const TSessionEventScope&) = delete;
    TSessionEventScope& operator=(const TSessionEventScope&) = delete;
};

// Ends the program as closing its windows does: the modal window on top is closed (a dialog is
// rejected, a form goes through its close query; one that refuses is given Cancel), then the
// next, and windows asked for later return Cancel at once. `reason` goes to the process log.
// A second request is only logged.
void RequestProgramEnd(const std::string& reason);

}  // namespace e3
