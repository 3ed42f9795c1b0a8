// Fuzz target: command lines and start parameters. The input's parts are separated by "\n--\n"
// lines: a command line (split as a program start splits it, and as service parameters are
// split, the latter read back from their quoted form), then the start parameters a session takes
// (the "||"-separated text of its command entry). The session reads the parameters of the text
// whose secrets are masked for its log as those of the text itself, each secret's value masked.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzServerApp.h"
#include "FuzzSupport.h"
#include "g3Serv.h"
#include "u3Exception.h"
#include "u3Logger.h"
#include "u3ProcUtils.h"
#include "u3Text.h"
#include "u3Utils.h"

namespace {

std::unique_ptr<g3::TServerApplication> gApp;
// Kept from input to input: each command entry replaces the parameters whole.
std::unique_ptr<g3::TServerUser> gPlain, gMasked;

void Cleanup() {
    gPlain.reset();
    gMasked.reset();
    g3::SetServerApplication(nullptr);
    gApp.reset();
}

// The parameters as a service's command line would carry them: each quoted, quotes doubled.
std::string Quoted(const std::vector<std::string>& parameters) {
    std::string line;
    for (const std::string& p : parameters) {
        line += line.empty() ? "\"" : " \"";
        for (char c : p) line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gApp = fuzzsupport::StartServerApplication();
    gPlain = std::make_unique<g3::TServerUser>();
    gMasked = std::make_unique<g3::TServerUser>();
    gPlain->Logger().SetLevel(0);
    gMasked->Logger().SetLevel(0);
    std::atexit(Cleanup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    (void)u3::SplitCommandLine(parts[0]);
    const std::vector<std::string> parameters = u3::SplitParameters(parts[0]);
    fuzzsupport::Check(u3::SplitParameters(Quoted(parameters)) == parameters,
                       "quoted parameters split back to themselves", parts[0]);

    if (!gPlain) return 0;
    for (g3::TServerUser* s : {gPlain.get(), gMasked.get()}) {
        try {
            s->CommandGUIEngine("InitStr", s == gPlain.get() ? parts[1]
                                                             : g3::MaskStartParamsText(parts[1]));
        } catch (const u3::Exception&) {  // a local id that is no number
        }
    }
    const auto& a = gPlain->StartParams();
    const auto& b = gMasked->StartParams();
    fuzzsupport::Check(a.size() == b.size(), "masking keeps the parameters", parts[1]);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::size_t eq = a[i].find('=');
        if (eq != std::string::npos && u3::IsSecretName(a[i].substr(0, eq)))
            fuzzsupport::Check(b[i] == a[i].substr(0, eq + 1) + "*****", "a secret is masked",
                               parts[1]);
    }
    return 0;
}
