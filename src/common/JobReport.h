// What a long job (backup, restore, compaction, export) says while it runs: its texts by their
// dictionary keys, its log lines, its closing message, its progress and whether it was asked to
// stop; told to the GUI session the pages run it for, or recorded for tools and tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace g3 {
class TServerUser;
}

namespace tool {

class TJobReport {
public:
    virtual ~TJobReport() = default;
    // The text of a dictionary key in the language of whoever runs the job; the default text
    // where the dictionary has none.
    virtual std::string Text(const std::string& key, const std::string& defaultText) = 0;
    // A line of the job's log, at the session log's levels.
    virtual void Log(int level, const std::string& text) = 0;
    // The message that closes a job, by its dictionary key; `kind` is "Information" or
    // "Warning", `text` the default text. `details` (what went wrong, one item a line) follow
    // the translated text as they stand.
    virtual void Message(const std::string& key, const std::string& kind, const std::string& text,
                         const std::string& details) = 0;
    void Message(const std::string& key, const std::string& kind, const std::string& text) {
        Message(key, kind, text, std::string());
    }
    // `done` of `total` steps are behind the job.
    virtual void Progress(int done, int total) = 0;
    // Whether the job is to stop before its next step (only jobs made of steps ask).
    virtual bool Cancelled() { return false; }
};

// A job's texts: the report's, or the default text without one.
inline std::string JobText(TJobReport* report, const std::string& key,
                           const std::string& defaultText) {
    return report ? report->Text(key, defaultText) : defaultText;
}

// The report of a job run for a GUI session: the session's dictionary and log, its message
// boxes, and the progress bar of the progress dialog `gauge`.
class TSessionReport : public TJobReport {
public:
    explicit TSessionReport(g3::TServerUser& session, std::string gauge = "FormGauge");
    std::string Text(const std::string& key, const std::string& defaultText) override;
    void Log(int level, const std::string& text) override;
    using TJobReport::Message;
    void Message(const std::string& key, const std::string& kind, const std::string& text,
                 const std::string& details) override;
    void Progress(int done, int total) override;

private:
    g3::TServerUser& FSession;
    std::string FGauge;
};

// The report of a job run without a session: texts are the default texts, and everything said is
// kept in order. A job made of steps is cancelled once `CancelAfter` steps are done.
class TRecordedReport : public TJobReport {
public:
    struct TMessage {
        std::string Key, Kind, Text, Details;
    };
    std::string Text(const std::string& key, const std::string& defaultText) override;
    void Log(int level, const std::string& text) override;
    using TJobReport::Message;
    void Message(const std::string& key, const std::string& kind, const std::string& text,
                 const std::string& details) override;
    void Progress(int done, int total) override;
    bool Cancelled() override;

    int CancelAfter = -1;           // never, when negative
    std::vector<std::string> Keys;  // the dictionary keys asked, in order
    std::vector<std::string> LogLines;
    std::vector<TMessage> Messages;
    std::vector<std::pair<int, int>> Steps;  // done, total
};

}  // namespace tool
