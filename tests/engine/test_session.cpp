// Event messages into a real session: gate, dispatch order, reply text, inputs, failures, logs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "EngineTestEnv.h"
#include "g3DataList.h"
#include "u3StrLib.h"

using namespace g3test;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The reply of a failed call, and of an event that queued nothing.
const char* kEmptyReply = "{\r\n;\r\n}";
// Unlike kEmptyReply, this text ends with CR LF after the closing "}".
const char* kNoOutputs = "{\r\n;\r\n}\r\n";

// Both handlers push the form's tag. Every instance registers "Shared_OnClick", so the tag that
// gets recorded shows which form answered.
class TRecordingForm : public g3::TServerForm {
public:
    TRecordingForm(std::vector<std::string>& calls, const std::string& tag) {
        RegisterEvent("Shared_OnClick", [&calls, tag](g3::TServerUser&) { calls.push_back(tag); });
        RegisterEvent("Form_" + tag, [&calls, tag](g3::TServerUser&) { calls.push_back(tag); });
    }
};

// The overrides record their arguments instead of producing a page, so routing can be checked
// directly.
class TGrid : public g3::TDGDataListServer {
public:
    using TDGDataListServer::TDGDataListServer;
    std::vector<std::string> Calls;
    void GetData(std::int32_t first, std::int32_t rows, std::int32_t cols) override {
        Calls.push_back("GetData " + std::to_string(first) + " " + std::to_string(rows) + " " +
                        std::to_string(cols));
    }
    void InitGrid() override { Calls.push_back("Init " + Table()); }
};

}  // namespace

using SessionTest = EngineTest;

TEST_F(SessionTest, EventsBeforeInitialisationAreIgnored) {
    StartApp();
    g3::TServerUser& s = NewSession();
    int calls = 0;
    s.RegisterProcedure("Form_btn_OnClick", [&](g3::TServerUser& u) {
        ++calls;
        u.SetOutput("x", 1);
    });
    TFakeClient c(s);
    // Before initialisation the handler is not run and the reply carries no outputs.
    EXPECT_EQ(c.Raise("Form_btn_OnClick"), kNoOutputs);
    // The gate compares with letter case.
    c.Raise("client.onclientinit", {{"IPAddress", g3::GetLocalAddress()}});
    EXPECT_FALSE(s.Initialised());
    c.Init("bob", "CORP");
    EXPECT_TRUE(s.Initialised());
    EXPECT_EQ(c.Raise("Form_btn_OnClick"), "{\r\n;\r\nx\r\n1\r\n;\r\n}\r\n");
    EXPECT_EQ(calls, 1);
    // The done event is accepted in upper case.
    c.Raise("CLIENT.ONCLIENTDONE");
    EXPECT_TRUE(s.Done());
    // The description is the UID and config path, then the IP address, then the domain and user
    // joined by a backslash.
    EXPECT_EQ(s.GetDescription(), s.UID() + "=" + Root + "/config/e3admin.conf\r\nIP Address: " +
                                      g3::GetLocalAddress() + "\r\nWindows domain: CORP\\bob");
}

TEST_F(SessionTest, DispatchOrderSessionThenFormsInOrder) {
    StartApp();
    std::vector<std::string> calls;
    App->AddForm<TRecordingForm>("First", calls, "A");
    // Both forms are kept under one name. The lower-case shared event reaches only "A", the form
    // added first, and "B" is not called.
    App->AddForm<TRecordingForm>("First", calls, "B");  // same name: both kept
    TFakeClient& c = Ready();
    c.Raise("shared_onclick");
    EXPECT_EQ(calls, (std::vector<std::string>{"A"}));
    c.Raise("Form_B");
    EXPECT_EQ(calls, (std::vector<std::string>{"A", "B"}));
    // A session procedure answers before forms. Registering a name again in another letter case
    // replaces the earlier one, so "S2" answers.
    Session().RegisterProcedure("Shared_OnClick", [&](g3::TServerUser&) { calls.push_back("S1"); });
    Session().RegisterProcedure("SHARED_ONCLICK", [&](g3::TServerUser&) { calls.push_back("S2"); });
    c.Raise("Shared_OnClick");
    EXPECT_EQ(calls.back(), "S2");
    // Unregistering in lower case removes "S2", and the event falls back to form "A".
    Session().UnregisterProcedure("shared_onclick");
    c.Raise("Shared_OnClick");
    EXPECT_EQ(calls.back(), "A");
    // An event nobody handles still gets a normal, empty reply.
    EXPECT_EQ(c.Raise("Nobody_OnClick"), kNoOutputs);
}

// Unlike the session, a form keeps the first of two registrations that differ only in letter case.
TEST_F(SessionTest, FormKeepsItsFirstRegistration) {
    g3::TServerForm form;
    int which = 0;
    form.RegisterEvent("X_OnClick", [&](g3::TServerUser&) { which = 1; });
    form.RegisterEvent("x_onclick", [&](g3::TServerUser&) { which = 2; });
    StartApp();
    g3::TServerUser& s = NewSession();
    (*form.FindEvent("X_ONCLICK"))(s);
    EXPECT_EQ(which, 1);
}

TEST_F(SessionTest, BuiltInEventsComeBeforeGridsAndHandlers) {
    TFakeClient& c = Ready();
    bool handler = false;
    Session().RegisterProcedure("Client.OnHelp", [&](g3::TServerUser&) { handler = true; });
    // The built-in help event is handled before registered procedures, so the handler never runs.
    c.Raise("Client.OnHelp");
    EXPECT_FALSE(handler);
}

// The list name is the text between "DLS_" and the last underscore. "DLS_sdg_Journal_OnGetData"
// therefore reaches "sdg_Journal", and "DLS_OnGetData" reaches the list registered under an empty
// name.
TEST_F(SessionTest, GridEventsRouteByLastUnderscore) {
    TFakeClient& c = Ready();
    TGrid grid(Session()), unnamed(Session());
    Session().AddDGDataListServer("sdg_Journal", &grid);
    Session().AddDGDataListServer("", &unnamed);
    c.Raise("DLS_sdg_Journal_OnGetData", {{"BeginRow", "4"}, {"Count", "2"}, {"Col", "3"}});
    c.Raise("dls_SDG_JOURNAL_oninitgrid", {{"Table", "JOURNAL"}});
    // "OnGetDataX" is no event and calls nothing. "OnGet" is a prefix at GetData's position, so it
    // calls GetData with the missing Count and Col read as 0: "GetData 1 0 0".
    c.Raise("DLS_sdg_Journal_OnGetDataX", {{"BeginRow", "1"}});  // not a whole event name
    // The start of an event name at that event's place in the event text is that event.
    c.Raise("DLS_sdg_Journal_OnGet", {{"BeginRow", "1"}});
    c.Raise("DLS_OnGetData", {{"BeginRow", "0"}, {"Count", "1"}, {"Col", "1"}});
    // A name with no registered list reaches no grid.
    c.Raise("DLS_unknown_OnGetData", {{"BeginRow", "0"}, {"Count", "1"}, {"Col", "1"}});
    EXPECT_EQ(grid.Calls,
              (std::vector<std::string>{"GetData 4 2 3", "Init JOURNAL", "GetData 1 0 0"}));
    EXPECT_EQ(unnamed.Calls, (std::vector<std::string>{"GetData 0 1 1"}));
}

// A page that builds its list again registers the new one under the old name: the name then
// means the new list, never the freed one, and removing it leaves nothing behind.
TEST_F(SessionTest, GridRegisteredAgainUnderOneNameIsTheLaterList) {
    TFakeClient& c = Ready();
    auto first = std::make_unique<TGrid>(Session());
    TGrid second(Session());
    Session().AddDGDataListServer("sdgList", first.get());
    // Registering again under the same name in other letter case replaces the entry. Freeing the
    // first list afterwards must not remove the second.
    Session().AddDGDataListServer("SDGLIST", &second);
    first.reset();
    EXPECT_EQ(Session().FindDataList("sdgList"), &second);
    c.Raise("DLS_sdgList_OnInitGrid", {{"Table", "T"}});
    EXPECT_EQ(second.Calls, (std::vector<std::string>{"Init T"}));
    Session().RemoveDGDataListServer("sdgList");
    EXPECT_EQ(Session().FindDataList("sdgList"), nullptr);
}

// A registration lasts no longer than its list or its session, whichever ends first, and a list
// is registered with one session at a time.
TEST_F(SessionTest, GridRegistrationEndsWithItsListOrItsSession) {
    TFakeClient& c = Ready();
    g3::TServerUser& session = Session();
    auto freed = std::make_unique<TGrid>(session);
    TGrid kept(session);
    session.AddDGDataListServer("sdgFreed", freed.get());
    session.AddDGDataListServer("sdgKept", &kept);
    // Destroying a list removes its registration, so its name is no longer found and its events
    // reach nothing.
    freed.reset();
    EXPECT_EQ(session.FindDataList("sdgFreed"), nullptr);
    c.Raise("DLS_sdgFreed_OnInitGrid", {{"Table", "T"}});  // nothing left to reach
    EXPECT_EQ(session.FindDataList("sdgKept"), &kept);

    g3::TServerUser& other = NewSession();
    // Registering a list with another session removes it from the first.
    other.AddDGDataListServer("sdgKept", &kept);
    EXPECT_EQ(session.FindDataList("sdgKept"), nullptr);
    EXPECT_EQ(other.FindDataList("sdgKept"), &kept);
    auto late = std::make_unique<TGrid>(other);
    other.AddDGDataListServer("sdgLate", late.get());
    // The session ends first: its lists are freed later without reaching it.
    Sessions.pop_back();
    late.reset();
    c.Raise("DLS_sdgKept_OnInitGrid", {{"Table", "T"}});
    EXPECT_TRUE(kept.Calls.empty());
}

// Every SetOutput adds an entry, even under a repeated name. An empty string and an empty list go
// out as "snil", true goes out as 1, and a TVariant's fields are joined by "<|>".
TEST_F(SessionTest, ReplyTextOfEveryValueKind) {
    TFakeClient& c = Ready();
    Session().RegisterProcedure("F_OnShow", [](g3::TServerUser& u) {
        u.SetOutput("F.lbl.Caption", "a");
        u.SetOutput("F.lbl.Caption", "b\r\nc");
        u.SetOutput("F.edt.Text", "");
        u.SetOutput("F.chk.Checked", true);
        u.SetOutput("Count", -5);
        u.SetOutput("Size", std::int64_t{5000000000LL});
        u.SetOutput("Client._Callback", g3::TVariant{"F_Next", 1, false});
        u.SetOutput("Client._Title", g3::TVariant{1.5, "x"});
        u.SetOutput("Empty", std::vector<g3::TVariant>{});
    });
    // IExecuteEvent is called directly with the form name, the class and a built message, and it
    // returns the reply text.
    EXPECT_EQ(Session().IExecuteEvent(0, "F", "TForm", "F_OnShow", BuildEventMessage("F", {})),
              "{\r\n;\r\n"
              "F.lbl.Caption\r\na\r\n;\r\n"
              "F.lbl.Caption\r\nb||c\r\n;\r\n"
              "F.edt.Text\r\nsnil\r\n;\r\n"
              "F.chk.Checked\r\n1\r\n;\r\n"
              "Count\r\n-5\r\n;\r\n"
              "Size\r\n5000000000\r\n;\r\n"
              "Client._Callback\r\nF_Next<|>1<|>0\r\n;\r\n"
              "Client._Title\r\n1.5<|>x\r\n;\r\n"
              "Empty\r\nsnil\r\n;\r\n"
              "}\r\n");
    // Outputs do not leak into the next reply.
    EXPECT_EQ(c.Raise("Nothing"), kNoOutputs);
}

// Booleans read true for "TrUe" and "1", and false for "-1" or an absent name, which is logged. "
// 42 " reads as 42 and "12a" as 0, which is also logged.
TEST_F(SessionTest, InputAccessors) {
    TFakeClient& c = Ready();
    std::vector<std::string> got;
    Session().RegisterProcedure("F_Read", [&](g3::TServerUser& u) {
        got.push_back(std::to_string(u.GetInputBoolean("b1")));
        got.push_back(std::to_string(u.GetInputBoolean("b2")));
        got.push_back(std::to_string(u.GetInputBoolean("b3")));
        got.push_back(std::to_string(u.GetInputBoolean("absent")));
        got.push_back(std::to_string(u.GetInputInteger("i1")));
        got.push_back(std::to_string(u.GetInputInteger("i2")));
        got.push_back(std::to_string(u.GetInputInt64("i3")));
        // With a duplicated name, the first value is read, and SetInput changes that first entry.
        // The count of 10 is the nine inputs plus Sender, and IndexOf ignores letter case.
        got.push_back(u.GetInputString("dup"));
        got.push_back(u.GetInputString("text"));
        u.SetInput("dup", "changed");
        got.push_back(std::to_string(u.Inputs().Count()));
        got.push_back(u.Inputs().Value(u.Inputs().IndexOf("DUP")).ToText());
    });
    c.Raise("F_Read", {{"b1", "TrUe"},
                       {"b2", "-1"},
                       {"b3", "1"},
                       {"i1", " 42 "},
                       {"i2", "12a"},
                       {"i3", "9000000000"},
                       {"dup", "first"},
                       {"dup", "second"},
                       {"text", "x\r\ny"}});
    EXPECT_EQ(got, (std::vector<std::string>{"1", "0", "1", "0", "42", "0", "9000000000", "first",
                                             "x\r\ny", "10", "changed"}));
    std::string log = SessionLog(Session());
    EXPECT_THAT(log, HasSubstr("UID: " + Session().UID() +
                               " Could not found INPUT parameter \"absent\" \r\n"));
    EXPECT_THAT(log, HasSubstr("Could not convert INPUT parameter \"i2\" into integer \r\n"));
}

// The outputs queued before the throw still go out. A message box with the exception text is
// appended.
TEST_F(SessionTest, HandlerExceptionStillReturnsQueuedOutputs) {
    TFakeClient& c = Ready();
    Session().RegisterProcedure("F_Fail", [](g3::TServerUser& u) {
        u.SetOutput("F.a.Caption", "1");
        u.SetOutput("F.b.Caption", "2");
        throw std::runtime_error("disk full");
    });
    // What was queued goes out, followed by the message that says why the action failed.
    EXPECT_EQ(c.Raise("F_Fail"),
              "{\r\n;\r\nF.a.Caption\r\n1\r\n;\r\nF.b.Caption\r\n2\r\n;\r\n"
              "Client._ShowMessage\r\nError<|>The action failed: disk full<|>0<|>&OK<|>\r\n;"
              "\r\n}\r\n");
    // The process log line carries a timestamp, level L1, the failing procedure's name and the
    // exception message.
    std::regex line(
        R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3} L1 An error occured in TServerUser\.ExecuteEvent \(ExecuteProcedure\(F_Fail\)\)\. Message: disk full \r\n)");
    EXPECT_TRUE(std::regex_search(ProcessLog(), line)) << ProcessLog();
    EXPECT_EQ(c.Raise("Nothing"), kNoOutputs);  // the session goes on
}

TEST_F(SessionTest, MalformedMessagesGetTheNeutralReply) {
    Ready();
    int calls = 0;
    Session().RegisterProcedure("F_Go", [&](g3::TServerUser& u) {
        ++calls;
        u.SetOutput("r", u.GetInputString("a"));
    });
    // No closing "}".
    EXPECT_EQ(Session().IExecuteEvent(0, "", "", "F_Go", "{\r\n;\r\na\r\n1\r\n;\r\n"), kEmptyReply);
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(ProcessLog(),
                HasSubstr("An error occured in TServerUser.ParsingStream. Message: "));
    EXPECT_THAT(ProcessLog(),
                HasSubstr("An error occured in TServerUser.ExecuteEvent (event: F_Go)"));
    // An empty event name.
    EXPECT_EQ(Session().IExecuteEvent(0, "", "", "", BuildEventMessage("x", {})), kEmptyReply);
    // A name line holding "}" between blanks ends the entries.
    EXPECT_EQ(Session().IExecuteEvent(0, "", "", "F_Go", "{\r\n;\r\na\r\nv\r\n;\r\n  }  \r\nb\r\n"),
              "{\r\n;\r\nr\r\nv\r\n;\r\n}\r\n");
    // An empty message: no inputs, the handler still runs.
    EXPECT_EQ(Session().IExecuteEvent(0, "", "", "F_Go", ""), "{\r\n;\r\nr\r\nsnil\r\n;\r\n}\r\n");
    // Only the message cut at a trimmed "}" and the empty message ran the handler.
    EXPECT_EQ(calls, 2);
}

TEST_F(SessionTest, NoApplicationNoAnswer) {
    StartApp();
    g3::TServerUser& s = NewSession();
    // With no application set, an event answers with an empty string and a file request answers
    // with "snil". The application is restored afterwards for the rest of the fixture.
    g3::SetServerApplication(nullptr);
    EXPECT_EQ(s.IExecuteEvent(0, "", "", "Client.OnClientInit", BuildEventMessage("x", {})), "");
    EXPECT_EQ(s.IGetFile("FrmTools", "Form"), "snil");
    g3::SetServerApplication(App.get());
}

TEST_F(SessionTest, RemoteClientOfALocalServerIsRefused) {
    // With the server set to localhost, a client reporting a remote address stays uninitialised
    // and gets exactly one warning box.
    WriteConfig("[General]\nIPAddress=localhost\n");
    StartApp();
    g3::TServerUser& s = NewSession();
    TFakeClient c(s);
    c.Raise("Client.OnClientInit", {{"IPAddress", "10.1.2.3"}, {"Language", "en"}});
    EXPECT_FALSE(s.Initialised());
    ASSERT_EQ(c.Messages.size(), 1u);
    EXPECT_EQ(c.Messages[0],
              "Warning<|>It is impossible to connect to the eVUK3 server! Please check your "
              "settings.<|>0<|>&Ok<|>");
    // A client on this machine passes whatever address form it reports.
    for (const char* address : {"127.0.0.1", "127.0.1.1", ""}) {
        // Each local address, including an empty one, gets a fresh session, and each must
        // initialise.
        g3::TServerUser& here = NewSession();
        TFakeClient local(here);
        local.Raise("Client.OnClientInit", {{"IPAddress", address}});
        EXPECT_TRUE(here.Initialised()) << address;
    }
}

// At debug level 3, inputs and outputs are written to the session log. Values under secret names
// are replaced by "*****" in the log but sent unchanged to the client.
TEST_F(SessionTest, LevelThreeLogsTrafficWithPasswordsMasked) {
    WriteConfig("[General]\nDebugMode=3\n");
    StartApp();
    EXPECT_EQ(App->GetLogLevel(), 3);
    TFakeClient& c = Ready();
    Session().RegisterProcedure("FMFrmAccess_btnOK_OnClick", [](g3::TServerUser& u) {
        u.SetOutput("FormSettings.edtProxyPassword.Text", "hunter2");
        u.SetOutput("Client._SetVariable", g3::TVariant{"LUPassword", "", "hunter3"});
        u.SetOutput("FMFrmAccess.edtUser.Text", "admin");
    });
    std::string reply = c.Raise(
        "FMFrmAccess_btnOK_OnClick",
        {{"FMFrmAccess.edtPassword.Text", "s3cret"}, {"FMFrmAccess.edtUser.Text", "admin"}});
    EXPECT_THAT(reply, HasSubstr("hunter2"));  // the client gets the real value
    std::string log = SessionLog(Session());
    EXPECT_THAT(log, Not(HasSubstr("s3cret")));
    EXPECT_THAT(log, Not(HasSubstr("hunter2")));
    EXPECT_THAT(log, Not(HasSubstr("hunter3")));
    EXPECT_THAT(log, HasSubstr("FMFrmAccess.edtPassword.Text\r\n*****\r\n"));
    EXPECT_THAT(log, HasSubstr("FMFrmAccess.edtUser.Text\r\nadmin\r\n"));
    std::regex entry(
        R"(\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3} L3 UID: \d+ Executed procedure FMFrmAccess_btnOK_OnClick\r\nInput parameters \r\n\{\r\n;\r\nSender\r\n)");
    EXPECT_TRUE(std::regex_search(log, entry)) << log;
    EXPECT_THAT(log,
                HasSubstr(" L3 UID: " + Session().UID() + " Output parameters \r\n{\r\n;\r\n"));
}

// In these cases a name holding "password" in any letter case counts as secret. MaskNameValueLines
// replaces only the value after "=" and keeps every line end as given, including a lone CR and
// "\r\r\n".
TEST(SecretMasking, OneRuleForNames) {
    EXPECT_TRUE(g3::IsSecretName("edtPassword.Text"));
    EXPECT_TRUE(g3::IsSecretName("PROXYPASSWORD"));
    EXPECT_FALSE(g3::IsSecretName("edtUser.Text"));
    EXPECT_EQ(g3::MaskNameValueLines("user=10001\r\nproxypassword=x\r\n"),
              "user=10001\r\nproxypassword=*****\r\n");
    EXPECT_EQ(g3::MaskNameValueLines("a=1\rPassword=x\r\r\npassword=y\nb=2"),
              "a=1\rPassword=*****\r\r\npassword=*****\nb=2");
}

// A message whose lines end in every way the reader accepts: the secret value is masked on the
// line the reader takes it from, and every other line and line end stays as it came.
TEST(SecretMasking, EveryLineEndTheReaderAccepts) {
    const std::vector<std::string> lines = {"{", ";", "Sender", "btnOK", ";", "edtPassword.Text",
                                            "s3cret", ";", "edtUser.Text", "admin", ";", "}"};
    // The builder gives line i the end ends[i % ends.size()], so a short list of ends repeats over
    // the twelve lines.
    auto message = [&](const std::vector<std::string>& ends) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + ends[i % ends.size()];
        return text;
    };
    struct Case {
        const char* what;
        std::vector<std::string> ends;
    } cases[] = {
        {"LF", {"\n"}},
        {"CR", {"\r"}},
        {"CR LF", {"\r\n"}},
        {"a lone CR before the item, LF elsewhere", {"\n", "\n", "\n", "\n", "\r", "\n"}},
        {"CR, LF and CR LF mixed", {"\r", "\n", "\r\n"}},
        {"CR LF then a lone CR", {"\r\n", "\r"}},
    };
    for (const auto& c : cases) {
        const std::string in = message(c.ends);
        const std::string out = g3::MaskMessageText(in);
        EXPECT_THAT(out, Not(HasSubstr("s3cret"))) << c.what;
        // Entry 6 of the split is the value line after "edtPassword.Text". Only its leading
        // "s3cret" is replaced, and its own line end stays as it was.
        std::vector<std::string> expected = u3::SplitLinesKeepingEnds(in);
        ASSERT_EQ(expected.size(), lines.size()) << c.what;
        expected[6].replace(0, std::string("s3cret").size(), "*****");
        EXPECT_EQ(u3::SplitLinesKeepingEnds(out), expected) << c.what;
    }
    // A value at the end of the text without a line end of its own.
    for (const char* end : {"\n", "\r", "\r\n"}) {
        std::string in = std::string("{") + end + ";" + end + "Sender" + end + "btnOK" + end + ";" +
                         end + "edtPassword.Text" + end + "s3cret";
        // The last six characters are "s3cret", the value with no line end after it. They become
        // "*****".
        EXPECT_EQ(g3::MaskMessageText(in), in.substr(0, in.size() - 6) + "*****");
    }
    // A reply's variable whose name holds a secret.
    EXPECT_EQ(g3::MaskMessageText(
                  "{\r;\rSender\r\nF\r;\nClient._SetVariable\rLUPassword<|><|>x\n;\n}"),
              "{\r;\rSender\r\nF\r;\nClient._SetVariable\r*****\n;\n}");
    // A name whose "||" the reader reads as a line break, which trimming then drops.
    EXPECT_EQ(g3::MaskMessageText("{\n;\n||Client._SetVariable\nLUPassword<|><|>x\n;\n}"),
              "{\n;\n||Client._SetVariable\n*****\n;\n}");
    // A name that reads "}" only once its "||" are gone does not end the message.
    EXPECT_EQ(g3::MaskMessageText("{\n;\n||}\nx\n;\nedtPassword.Text\ns3cret\n;\n}"),
              "{\n;\n||}\nx\n;\nedtPassword.Text\n*****\n;\n}");
}

TEST_F(SessionTest, ApplicationLogLevelFromConfiguration) {
    struct Case {
        const char* config;
        int level;
    } cases[] = {{"", 1}, {"[General]\nDebugMode=abc\n", 1}, {"[General]\nDebugMode=4\n", 4}};
    for (const auto& c : cases) {
        WriteConfig(c.config);
        g3::TServerApplication app;
        EXPECT_EQ(app.GetLogLevel(), c.level) << c.config;
    }
}

TEST_F(SessionTest, StartParametersAndCommandEntry) {
    StartApp();
    g3::TServerUser& s = NewSession();
    // "||" separates name=value pairs, and names are looked up without letter case. "localid" is
    // read as a number. A name ending in "_b64" is looked up without that suffix, and its value is
    // expected as "ABC".
    s.CommandGUIEngine("initstr", "user=10001||localid=17||referencenumber_b64=QUJD");
    EXPECT_EQ(s.StartParam("USER"), "10001");
    EXPECT_EQ(s.LocalID(), 17);
    EXPECT_EQ(s.StartParam("referencenumber"), "ABC");
    // A command other than initstr leaves the start parameters as they were.
    s.CommandGUIEngine("Other", "user=1");
    EXPECT_EQ(s.StartParam("user"), "10001");
}

TEST_F(SessionTest, CommandEntryLogsItsParametersWithSecretsMasked) {
    WriteConfig("[General]\nDebugMode=3\n");
    StartApp();
    g3::TServerUser& s = NewSession();
    // The command and its parameters are logged at level 3 with the secret value masked. The
    // stored start parameter keeps the real value.
    s.CommandGUIEngine("InitStr", "user=10001||ProxyPassword=hunter2||localid=3");
    std::string log = SessionLog(s);
    EXPECT_THAT(log, HasSubstr(" L3 UID: " + s.UID() +
                               " CommandGUIEngine   InitStr\r\n\r\nInput parameters: \r\n"
                               "user=10001||ProxyPassword=*****||localid=3 \r\n"));
    EXPECT_THAT(log, Not(HasSubstr("hunter2")));
    EXPECT_EQ(s.StartParam("ProxyPassword"), "hunter2");
    EXPECT_EQ(s.LocalID(), 3);
}

TEST_F(SessionTest, SessionsAndProcessLogFiles) {
    StartApp();
    g3::TServerUser& s = NewSession();
    // Each session logs to log/e3admin_<UID>.log under the root, at level 1 by default.
    EXPECT_EQ(s.Logger().FileName(), Root + "/log/e3admin_" + s.UID() + ".log");
    EXPECT_EQ(s.Logger().Level(), 1);
    s.Log(1, "text", "line1\r\nline2");
    s.Log(1, "", "only detail");
    // A level-2 entry is not written at level 1. An entry is its text, then its detail on the next
    // line, then a blank and CR LF; with empty text, only the detail follows the UID.
    s.Log(2, "not written");
    std::string log = SessionLog(s);
    std::regex first(
        R"(^\d\d-\d\d-\d{4} \d\d:\d\d:\d\d\.\d{3} L1 UID: \d+ text\r\nline1\r\nline2 \r\n)");
    EXPECT_TRUE(std::regex_search(log, first)) << log;
    EXPECT_THAT(log, HasSubstr(" L1 UID: " + s.UID() + " only detail \r\n"));
    EXPECT_THAT(log, Not(HasSubstr("not written")));
}
