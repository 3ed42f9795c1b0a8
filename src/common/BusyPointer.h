// The busy pointer over a window while a job blocks it.
#pragma once

#include <string>
#include <utility>

#include "g3Serv.h"

namespace tool {

// The work of a job runs in an event of its own after the one that starts it (or over several
// round trips, as the export's progress dialog does), and the client applies and paints a reply
// before it raises the next event: the starting step calls Show, and the step that does the work
// holds a TBusyPointer, whose end gives the window its own pointer back on every exit (or calls
// Hide where the job ends in a later event).
class TBusyPointer {
public:
    static void Show(g3::TServerUser& session, const std::string& window) {
        session.SetOutput(window + ".Cursor", "crHourGlass");
    }
    static void Hide(g3::TServerUser& session, const std::string& window) {
        session.SetOutput(window + ".Cursor", "crDefault");
    }
    TBusyPointer(g3::TServerUser& session, std::string window)
        : FSession(session), FWindow(std::move(window)) {}
    ~TBusyPointer() {
        try {
            Hide(FSession, FWindow);
        } catch (...) {
        }
    }
    TBusyPointer(const TBusyPointer&) = delete;
    TBusyPointer& operator=(const TBusyPointer&) = delete;

private:
    g3::TServerUser& FSession;
    std::string FWindow;
};

}  // namespace tool
