// The engine's failures as the database layer says them: a failure it knows by its error codes
// in the session's words alone (the engine's text kept apart and logged), any other as the
// engine says it.
#include <gtest/gtest.h>
#include <ibase.h>

#include <cerrno>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestSupport.h"
#include "d3Firebird.h"
#include "u3Words.h"

namespace {

// The session's words for the test: each key's text marked with its key.
struct TMarkedWords {
    // Every key's text is prefixed with "[key] ", so the start of a message shows which dictionary
    // key produced it while its text is kept.
    TMarkedWords() {
        u3::SetWordLookup([](const std::string& key, const std::string& text) {
            return "[" + key + "] " + text;
        });
    }
    // Resetting the lookup to null on destruction keeps the marking out of later tests.
    ~TMarkedWords() { u3::SetWordLookup(nullptr); }
};

// A status vector of the client library, as the engine fills it.
class TStatus {
public:
    // Entries are kind and value pairs in the order the engine writes them. Each adder returns the
    // object, so a whole vector reads as one chain.
    TStatus& Code(ISC_STATUS code) { return Add(isc_arg_gds, code); }
    // The string's pointer is stored as the value, so the text must outlive every vector built
    // from it. engineFile points into file, which lives until the end of its test.
    TStatus& Text(const char* text) {
        return Add(isc_arg_string, reinterpret_cast<ISC_STATUS>(text));
    }
    TStatus& System(int error) { return Add(isc_arg_unix, error); }
    // Copies the entries and fills the rest up to ISC_STATUS_LENGTH with isc_arg_end, which ends
    // the vector. The returned pointer stays valid until the next call or until the object is
    // destroyed.
    const ISC_STATUS* Vector() {
        FVector = FItems;
        FVector.resize(ISC_STATUS_LENGTH, isc_arg_end);
        return FVector.data();
    }

private:
    TStatus& Add(ISC_STATUS kind, ISC_STATUS value) {
        FItems.push_back(kind);
        FItems.push_back(value);
        return *this;
    }
    std::vector<ISC_STATUS> FItems, FVector;
};

// Returns the error that RaiseFirebirdStatus throws. When it throws nothing, the test is marked
// failed and an empty error is returned, so the later checks still run.
d3::EFirebirdError Raised(const ISC_STATUS* status, const std::string& context = {}) {
    try {
        d3::RaiseFirebirdStatus(status, context);
    } catch (const d3::EFirebirdError& e) {
        return e;
    }
    ADD_FAILURE() << "nothing raised";
    return d3::EFirebirdError("", 0, 0);
}

// For each known failure, the message starts with its marked key and leaves out both the engine's
// text and the context "Attaching". That text is kept in EngineText and in the log, and only the
// two disk-space cases count as no room.
TEST(EngineMessages, AFailureKnownByItsCodesIsSaidInTheSessionsWordsAlone) {
    const TMarkedWords words;
    testsupport::TempDir dir("e3enginemsg");
    const testsupport::LogCapture log(dir);
    const std::string file = dir / "forms.fdb";  // no process has it open
    const char* engineFile = file.c_str();
    struct TCase {
        const char* What;
        TStatus Status;
        const char* Key;        // the words said
        const char* Engine;     // a part of the engine's text, which the message leaves out
        bool NoRoom;
    };
    std::vector<TCase> cases;
    cases.push_back({"another engine holds the file's lock",
                     TStatus().Code(isc_io_error).Text("lock").Text(engineFile).Code(
                         isc_already_opened),
                     "d3Firebird.HeldByOtherEngine", "I/O error during \"lock\" operation", false});
    cases.push_back({"an engine in another mode opened it", TStatus().Code(isc_already_opened),
                     "d3Firebird.DatabaseHeldByOtherEngine", "already opened", false});
    cases.push_back({"the engine's internal check",
                     TStatus().Code(isc_bug_check).Text("cannot find tip page (165)"),
                     "d3Firebird.InternalCheck", "internal Firebird consistency check", false});
    cases.push_back({"no room to write",
                     TStatus().Code(isc_io_error).Text("write").Text(engineFile).Code(
                         isc_io_write_err).System(ENOSPC),
                     "d3Firebird.NoRoomFor", "I/O error during \"write\"", true});
    cases.push_back({"the backup service found no room",
                     TStatus().Code(isc_gbak_disk_space_ex).Code(336330835),
                     "d3Firebird.NoRoom", "free disk space exhausted", true});
    cases.push_back({"no such file",
                     TStatus().Code(isc_io_error).Text("open").Text(engineFile).Code(
                         isc_io_open_err).System(ENOENT),
                     "d3Firebird.FileMissing", "Error while trying to open file", false});
    cases.push_back({"the file may not be used",
                     TStatus().Code(isc_io_error).Text("open").Text(engineFile).Code(
                         isc_io_open_err).System(EACCES),
                     "d3Firebird.FileNotAllowed", "Error while trying to open file", false});
    // TCase is taken by non-const reference because Vector rebuilds the status's own buffer.
    for (TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const d3::EFirebirdError e = Raised(c.Status.Vector(), "Attaching");
        EXPECT_EQ(e.Message().rfind(std::string("[") + c.Key + "] ", 0), 0u) << e.Message();
        EXPECT_EQ(e.Message().find(c.Engine), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("Attaching"), std::string::npos) << e.Message();
        EXPECT_NE(e.EngineText.find(c.Engine), std::string::npos) << e.EngineText;
        EXPECT_NE(log.Text().find(c.Engine), std::string::npos) << log.Text();
        EXPECT_EQ(d3::IsNoRoomError(e), c.NoRoom);
    }
    // The file whose lock another engine holds, by the failure's codes.
    const d3::EFirebirdError held = Raised(cases[0].Status.Vector());
    // Called without a context, the first case still yields the file named in its status text, and
    // the message carries that path.
    EXPECT_EQ(d3::LockedFileOf(held), file);
    EXPECT_NE(held.Message().find(file), std::string::npos) << held.Message();
}

// A code with no words of its own, isc_lock_timeout, is said as the context followed by ": " and
// the engine's text. EngineText stays empty and the code is kept in GdsCode.
TEST(EngineMessages, AnyOtherFailureIsTheEnginesTextAfterItsContext) {
    const TMarkedWords words;
    TStatus status;
    status.Code(isc_lock_timeout);
    const d3::EFirebirdError e = Raised(status.Vector(), "Starting transaction T");
    EXPECT_EQ(e.Message().rfind("Starting transaction T: ", 0), 0u) << e.Message();
    EXPECT_EQ(e.Message().find("[d3Firebird."), std::string::npos) << e.Message();
    EXPECT_TRUE(e.EngineText.empty());
    EXPECT_EQ(e.GdsCode, isc_lock_timeout);
}

}  // namespace
