// A headless stand-in for the client half: sends event messages to a session and applies the
// replies the way the client does (callbacks nest, message boxes and modal windows answer with
// "ModalResult", the progress dialog runs its chain, returned values are kept by name).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "g3Serv.h"
#include "u3Text.h"

namespace g3test {

using TInputs = std::vector<std::pair<std::string, std::string>>;

// The message text of one event: "{", ";", "Sender", sender, ";", then name, value, ";" per
// input, then "}".
std::string BuildEventMessage(const std::string& sender, const TInputs& inputs);

// The entries of a reply: target, value (read as the client reads it).
std::vector<std::pair<std::string, std::string>> ParseReply(const std::string& reply);

class TFakeClient {
public:
    explicit TFakeClient(g3::TServerUser& session) : fSession(session) {}

    // Raises one event (nothing for an empty or "nil" handler) and applies its reply.
    // Answers the raw reply text.
    std::string Raise(const std::string& handler, const TInputs& inputs = {},
                      const std::string& sender = "Client");
    // Sends "Client.OnClientInit" with this machine's address.
    std::string Init(const std::string& user = "alice", const std::string& domain = "");

    // Applied state, keys upper-cased.
    std::map<std::string, std::string, u3::TextLess> Properties;
    std::map<std::string, std::string, u3::TextLess> Results;
    std::map<std::string, std::string, u3::TextLess> Bindings;
    std::map<std::string, std::string, u3::TextLess> Created;  // name -> class
    g3::TVariableList Variables;
    std::vector<std::string> Raised;    // every event sent, in order
    std::vector<std::string> Messages;  // values of "Client._ShowMessage"
    std::vector<std::string> Replies;   // every reply, in order

    // Answers of the user: button index of message boxes, modal result of modal windows
    // (1 when the queue is empty; message boxes 0).
    std::deque<int> MessageAnswers;
    std::deque<int> ModalAnswers;
    // Progress dialog: cancel after this many OnProgress rounds (-1: never).
    int CancelGaugeAfter = -1;
    // Progress dialog: what the user does before each OnProgress round (its number, from 0).
    std::function<void(int)> BeforeGaugeRound;
    // Indices (0-based, in request order) of "Client._ReceiveFile" copies that fail.
    std::set<int> FailingCopies;
    int CopiesRequested = 0;

private:
    void Apply(const std::string& reply);
    void RunGauge();
    std::string Property(const std::string& path) const;

    g3::TServerUser& fSession;
    int fDepth = 0;
};

}  // namespace g3test
