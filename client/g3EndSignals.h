// The signals that ask the program to end (SIGTERM, SIGINT, SIGHUP). They are blocked in every
// thread from the start and read from a signal descriptor in the GUI loop, so that no library's
// own handler acts on them (the embedded database engine shuts itself down on SIGTERM and SIGINT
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

// Reads the end signals in the GUI thread while it lives (a Qt application must exist). A
// signal that arrived before it was made is read as soon as the GUI loop runs.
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

// Ends the program as closing its windows does: the modal window on top is closed (a dialog is
// rejected, a form goes through its close query; one that refuses is given Cancel), then the
// next, and windows asked for later return Cancel at once. `reason` goes to the process log.
// A second request is only logged.
void RequestProgramEnd(const std::string& reason);

}  // namespace e3
