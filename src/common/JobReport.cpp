// The session's and the recorded report of a job.
#include "JobReport.h"

#include <utility>

#include "g3Serv.h"

namespace tool {

TSessionReport::TSessionReport(g3::TServerUser& session, std::string gauge)
    : FSession(session), FGauge(std::move(gauge)) {}

// Delegates to the session's dictionary, so the text comes back in the session's current language.
std::string TSessionReport::Text(const std::string& key, const std::string& defaultText) {
    return FSession.DictionaryWord(key, defaultText);
}

void TSessionReport::Log(int level, const std::string& text) {
    FSession.Log(level, text);
}

void TSessionReport::Message(const std::string& key, const std::string& kind,
                             const std::string& text, const std::string& details) {
    // Without details, the message box itself translates the text by its key.
    if (details.empty()) {
        FSession.ShowMessage(key, kind, text, "0", "&OK", "", 3);
        return;
    }
    // The text translated by its key as the message box would, the details after it as they are.
    std::string title = kind, buttons = "&OK", check = "0", translated = text;
    FSession.TranslateMessage(key, title, 2, buttons, check, translated);
    FSession.ShowMessage(key, kind, translated + "\n" + details, "0", "&OK", "", 1);
}

// Only `done` reaches the client, as the ".Progress" output of the gauge (e.g.
// "FormGauge.Progress"); the total is dropped.
void TSessionReport::Progress(int done, int) {
    FSession.SetOutput(FGauge + ".Progress", done);
}

// Records the key asked and returns the default text unchanged.
std::string TRecordedReport::Text(const std::string& key, const std::string& defaultText) {
    Keys.push_back(key);
    return defaultText;
}

void TRecordedReport::Log(int, const std::string& text) {
    LogLines.push_back(text);
}

void TRecordedReport::Message(const std::string& key, const std::string& kind,
                              const std::string& text, const std::string& details) {
    Messages.push_back({key, kind, text, details});
}

void TRecordedReport::Progress(int done, int total) {
    Steps.emplace_back(done, total);
}

bool TRecordedReport::Cancelled() {
    // Compares the last recorded done count (0 before any Progress) with CancelAfter. With
    // CancelAfter 3, Progress(3, 10) makes this true; CancelAfter 0 is true from the start.
    return CancelAfter >= 0 && (Steps.empty() ? 0 : Steps.back().first) >= CancelAfter;
}

}  // namespace tool
