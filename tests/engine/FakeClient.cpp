/*
 * Drives a session the way the client would. Raise builds an event message, hands it to the
 * session's IExecuteEvent and records the handler and reply, then Apply walks the reply's
 * target/value entries. Apply files each entry by its upper-cased target: plain names become
 * Results, client commands and modal windows raise further events through Raise, names whose last
 * part starts with "On" become Bindings, and the rest become Properties. fDepth counts how deeply
 * these recursive Raise calls nest. RunGauge reads the Bindings and Properties that earlier
 * replies set.
 */
#include "FakeClient.h"

#include <filesystem>
#include <stdexcept>

#include "g3ClientConsts.h"
#include "g3Message.h"
#include "u3Convert.h"
#include "u3Exception.h"
#include "u3StrLib.h"
#include "u3Utils.h"

namespace g3test {

// Inputs are written in the order given; a repeated name is written twice, not merged.
std::string BuildEventMessage(const std::string& sender, const TInputs& inputs) {
    g3::TMemoryTextStream s;
    g3::TMessageWriter w(s);
    w.OpenEvent(sender);
    for (const auto& [name, value] : inputs) w.AddString(name, value);
    w.Close();
    return s.Text();
}

std::vector<std::pair<std::string, std::string>> ParseReply(const std::string& reply) {
    g3::TMemoryTextStream s(reply);
    return g3::ReadMessageItems(s);
}

std::string TFakeClient::Init(const std::string& user, const std::string& domain) {
    return Raise(g3::client::OnClientInit, {{"IPAddress", g3::GetLocalAddress()},
                                            {"WinUserName", user},
                                            {"WinDomainName", domain},
                                            {"ClientVersion", "1.0.0.0"},
                                            {"LocalDir", "/opt/e3admin/bin"}});
}

std::string TFakeClient::Raise(const std::string& handler, const TInputs& inputs,
                               const std::string& sender) {
    // "nil" is matched without regard to case. Such a call is neither counted nor recorded in
    // Raised or Replies.
    if (handler.empty() || u3::SameText(handler, "nil")) return std::string();
    // The counter is raised first and lowered again before throwing, so it stays balanced. The
    // 65th nested level is the first one refused.
    if (++fDepth > 64) {
        --fDepth;
        throw std::runtime_error("event calls nest too deep at " + handler);
    }
    Raised.push_back(handler);
    std::string reply = fSession.IExecuteEvent(0, sender, "TFakeClient", handler,
                                               BuildEventMessage(sender, inputs));
    Replies.push_back(reply);
    // Apply can raise nested events that throw; restoring the depth before rethrowing keeps the
    // client usable after a test catches the error.
    try {
        Apply(reply);
    } catch (...) {
        --fDepth;
        throw;
    }
    --fDepth;
    return reply;
}

// A missing path answers an empty string, which RunGauge's StrToIntDef reads as 0.
std::string TFakeClient::Property(const std::string& path) const {
    auto it = Properties.find(path);
    return it == Properties.end() ? std::string() : it->second;
}

void TFakeClient::Apply(const std::string& reply) {
    // The value is taken by copy so the '@' substitution can overwrite it. "@Name" becomes
    // variable Name's value only when Name exists; otherwise the text stays as sent.
    for (auto [target, value] : ParseReply(reply)) {
        if (!value.empty() && value[0] == '@' && Variables.Exists(value.substr(1)))
            value = Variables.GetVariable(value.substr(1));
        const std::string up = u3::UpperCase(target);
        // Splits the value at '|'. For example, "F_Done|1" gives field 0 "F_Done" and field 1 "1",
        // and a missing field gives "".
        auto field = [&](int n) { return u3::GetPipeField(value, n, ""); };
        // A target without a dot is a returned value; the map ignores case, so "Total" and "TOTAL"
        // share one entry.
        if (up.find('.') == std::string::npos) {
            Results[target] = value;
        } else if (up == "CLIENT._CALLBACK") {
            Raise(field(0), {{"ModalResult", field(1)}});
        } else if (up == "CLIENT._SHOWMESSAGE") {
            Messages.push_back(value);
            int answer = 0;
            if (!MessageAnswers.empty()) {
                answer = MessageAnswers.front();
                MessageAnswers.pop_front();
            }
            if (!field(4).empty()) Raise(field(4), {{"ModalResult", std::to_string(answer)}});
        } else if (up == "CLIENT._RECEIVEFILE") {
            // The client's own copy, as the program makes it.
            int index = CopiesRequested++;
            // CopiesRequested counts every copy request across all transfers, failed ones too. So
            // FailingCopies indices are global, and a test picks the next transfer's second copy
            // with CopiesRequested + 1.
            std::string error = FailingCopies.count(index) ? "Cannot create file " + field(0) : "";
            if (error.empty()) {
                try {
                    u3::CopyDeliveredFile(field(1), field(0));
                } catch (const u3::EFileError& e) {
                    error = e.what();
                }
            }
            // The completion handler sees ModalResult 1 on success, or -1 with the error text.
            if (!field(2).empty()) {
                if (error.empty())
                    Raise(field(2), {{"ModalResult", "1"}});
                else
                    Raise(field(2), {{"ModalResult", "-1"}, {"ErrorText", error}});
            }
        } else if (up == "CLIENT._SETVARIABLE") {
            Variables.SetVariable(field(0), field(1), field(2));
        } else if (up == "CLIENT._CREATE") {
            Created[field(2)] = field(0);
        } else if (up.size() > 11 && up.compare(up.size() - 11, 11, "._SHOWMODAL") == 0) {
            int answer = 1;
            if (!ModalAnswers.empty()) {
                answer = ModalAnswers.front();
                ModalAnswers.pop_front();
            }
            if (!value.empty()) Raise(value, {{"ModalResult", std::to_string(answer)}});
        } else if (up == "FORMGAUGE._EXECUTE") {
            RunGauge();
        } else if (up.find(".ON", up.rfind('.') == std::string::npos ? 0 : up.rfind('.')) !=
                   std::string::npos) {
            Bindings[target] = value;
        } else {
            Properties[target] = value;
        }
    }
}

// Raises OnMinValue, then one OnProgress per round while Progress is below MaxValue, then
// OnMaxValue with a Cancel input. For example, with CancelGaugeAfter 2, rounds 0 and 1 run and the
// third check stops with Cancel "1".
void TFakeClient::RunGauge() {
    auto binding = [&](const char* ev) {
        auto it = Bindings.find(ev);
        return it == Bindings.end() ? std::string() : it->second;
    };
    auto number = [&](const char* path) { return u3::StrToIntDef(Property(path), 0); };
    // The cancel flag: a reply may set it ("FormGauge.Cancel"), the Cancel button too.
    Properties.erase("FormGauge.Cancel");
    Raise(binding("FormGauge.OnMinValue"));
    bool cancel = false;
    int rounds = 0;
    while (!cancel && number("FormGauge.Progress") < number("FormGauge.MaxValue")) {
        if (number("FormGauge.Cancel") != 0) {
            cancel = true;
            break;
        }
        if (CancelGaugeAfter >= 0 && rounds >= CancelGaugeAfter) {
            cancel = true;
            break;
        }
        if (BeforeGaugeRound) BeforeGaugeRound(rounds);
        // Caps the loop so a handler that never reaches MaxValue fails the test instead of hanging
        // it.
        if (++rounds > 100000) throw std::runtime_error("progress chain does not end");
        int before = number("FormGauge.Progress");
        Raise(binding("FormGauge.OnProgress"));
        // Throws only when Progress did not move and there is no OnProgress handler at all. A
        // handler that leaves Progress unchanged keeps looping until the round cap.
        if (number("FormGauge.Progress") == before && binding("FormGauge.OnProgress").empty())
            throw std::runtime_error("progress chain without handler");
    }
    Raise(binding("FormGauge.OnMaxValue"), {{"Cancel", cancel ? "1" : "0"}});
}

}  // namespace g3test
