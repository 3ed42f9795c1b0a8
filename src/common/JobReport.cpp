// The session's and the recorded report of a job.
#include "JobReport.h"

#include <utility>

#include "g3Serv.h"

namespace tool {

TSessionReport::TSessionReport(g3::TServerUser& session, std::string gauge)
    : FSession(session), FGauge(std::move(gauge)) {}

std::string TSessionReport::Text(const std::string& key, const std::string& defaultText) {
    return FSession.DictionaryWord(key, defaultText);
}

void TSessionReport::Log(int level, const std::string& text) {
    FSession.Log(level, text);
}

void TSessionReport::Message(const std::string& key, const std::string& kind,
                             const std::string& text) {
    FSession.ShowMessage(key, kind, text, "0", "&OK", "", 3);
}

void TSessionReport::Progress(int done, int) {
    FSession.SetOutput(FGauge + ".Progress", done);
}

std::string TRecordedReport::Text(const std::string& key, const std::string& defaultText) {
    Keys.push_back(key);
    return defaultText;
}

void TRecordedReport::Log(int, const std::string& text) {
    LogLines.push_back(text);
}

void TRecordedReport::Message(const std::string& key, const std::string& kind,
                              const std::string& text) {
    Messages.push_back({key, kind, text});
}

void TRecordedReport::Progress(int done, int total) {
    Steps.emplace_back(done, total);
}

bool TRecordedReport::Cancelled() {
    return CancelAfter >= 0 && (Steps.empty() ? 0 : Steps.back().first) >= CancelAfter;
}

}  // namespace tool
