// The session-list text: splitting, parsing, and what the stand-in server writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "PluginServer.h"
#include "factory_mtdORBC.h"
#include "u3Base64.h"

using namespace tool;

namespace {

std::string B64(const std::string& s) {
    return u3::EncodeStringBase64(s);
}

}  // namespace

// Each case pairs a text with the items it splits into. Commas, blanks, tabs and control
// characters all separate items, and a run of blanks around one comma counts as a single break. A
// trailing comma gives an empty last item unless a blank follows it. A quoted item keeps its
// commas and turns a doubled quote into one quote. An unclosed quote runs to the end, and the text
// ends at an embedded NUL.
TEST(SplitUserInfoItems, ItemRules) {
    struct Case {
        std::string text;
        std::vector<std::string> items;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a,b", {"a", "b"}},
        {"a , b", {"a", "b"}},
        {"a b\tc", {"a", "b", "c"}},
        {"a,,b", {"a", "", "b"}},
        {",a", {"", "a"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {"a ,", {"a", ""}},
        {"\"x, y\",z", {"x, y", "z"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"\"unclosed, rest", {"unclosed, rest"}},
        {"\"a\"b", {"a", "b"}},
        {"\"a\"\"", {"a\""}},
        {"\"\",\"x\"\"y\",\"\"", {"", "x\"y", ""}},
        {"\x01"
         "a\x1f,\x02"
         "b",
         {"a", "b"}},
        {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    for (auto& c : cases) EXPECT_EQ(SplitUserInfoItems(c.text), c.items) << c.text;
}

// A record runs up to each USER_INFO_END, and item names and the end marker match in any case.
// UserInfo is Base64-decoded, and only what follows the first blank line (CRLF CRLF) is kept, or
// the whole text if there is none. ConnState defaults to "Active", and a record left open at the
// end is dropped.
TEST(ParseServerUsersInfo, EdgeCases) {
    struct Rec {
        std::string id, info, state;
    };
    // The name only labels failure messages, since several texts hold control characters or CRLF.
    struct Case {
        std::string name, text;
        std::vector<Rec> records;
    } cases[] = {
        {"empty", "", {}},
        {"one",
         "UserID=7,UserInfo=" + B64("hdr\r\n\r\nAlice") + ",ConnState=Idle,USER_INFO_END",
         {{"7", "Alice", "Idle"}}},
        {"unclosed last record is lost",
         "UserID=1,USER_INFO_END,UserID=2,ConnState=Idle",
         {{"1", "", "Active"}}},
        {"names and end marker in other case",
         "userid=5,USERINFO=" + B64("h\r\n\r\nx") + ",connstate=Busy,user_info_end",
         {{"5", "x", "Busy"}}},
        {"no blank line keeps the whole text",
         "UserID=1,UserInfo=" + B64("just\r\none") + ",USER_INFO_END",
         {{"1", "just\r\none", "Active"}}},
        {"two blank lines keep everything after the first",
         "UserID=1,UserInfo=" + B64("a\r\n\r\nb\r\n\r\nc") + ",USER_INFO_END",
         {{"1", "b\r\n\r\nc", "Active"}}},
        {"no ConnState shows Active", "UserID=9,USER_INFO_END", {{"9", "", "Active"}}},
        {"value keeps its own equals signs", "UserID=a=b,USER_INFO_END", {{"a=b", "", "Active"}}},
        {"unknown items and items without a name are ignored",
         "Foo=1,bare,UserID=3,=x,USER_INFO_END",
         {{"3", "", "Active"}}},
        {"garbled Base64 keeps the record without a description",
         "UserID=4,UserInfo=@@not base64@@,USER_INFO_END,UserID=5,USER_INFO_END",
         {{"4", "", "Active"}, {"5", "", "Active"}}},
        {"quoted item with blanks",
         "\"UserID=a b\",\"ConnState=Not active\",USER_INFO_END",
         {{"a b", "", "Not active"}}},
        {"doubled quotes in two items of one record",
         "\"UserID=a\"\"b\",\"ConnState=x\"\"y\",USER_INFO_END",
         {{"a\"b", "", "x\"y"}}},
        {"empty records count",
         "USER_INFO_END,USER_INFO_END",
         {{"", "", "Active"}, {"", "", "Active"}}},
    };
    // Each case gets a fresh list because parsing appends to whatever the list already holds.
    for (auto& c : cases) {
        Te3ServerUsersInfo list;
        // The last three arguments are copied into every record the call adds, as the checks at
        // the end of the loop show.
        ParseServerUsersInfo(list, c.text, "App", "IDL:X:1.0", "inet:localhost:1");
        // ASSERT ends the case before the loop below could index past the records actually parsed.
        ASSERT_EQ(list.Count(), static_cast<int>(c.records.size())) << c.name;
        for (int i = 0; i < list.Count(); ++i) {
            EXPECT_EQ(list.Items(i).UserID, c.records[i].id) << c.name;
            EXPECT_EQ(list.Items(i).UserInfo, c.records[i].info) << c.name;
            EXPECT_EQ(list.Items(i).ConnState, c.records[i].state) << c.name;
            EXPECT_EQ(list.Items(i).ApplicationName, "App");
            EXPECT_EQ(list.Items(i).FactoryRepositoryId, "IDL:X:1.0");
            EXPECT_EQ(list.Items(i).EngineAddress, "inet:localhost:1");
        }
    }
}

// Parsing only appends: a call with no complete record, or with an empty text, adds nothing and
// leaves earlier records as they are. Items and Delete throw std::out_of_range for an index
// outside the list.
TEST(ParseServerUsersInfo, KeepsRecordsOfOtherServers) {
    Te3ServerUsersInfo list;
    ParseServerUsersInfo(list, "UserID=1,USER_INFO_END", "First", "id", "a");
    ParseServerUsersInfo(list, "UserID=2", "Second", "id", "b");  // nothing complete
    ParseServerUsersInfo(list, "", "Third", "id", "c");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).ApplicationName, "First");
    EXPECT_THROW(list.Items(1), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
}

// Each text has five items: UserID, ConnState, an end marker, an item with an empty name, and a
// second end marker. For n = 3 and ",", the text
// "UserID=777,ConnState=sss=x,USER_INFO_END,=eee,USER_INFO_END" gives {777, "sss=x"} and then an
// empty record showing Active.
TEST(ParseServerUsersInfo, ItemsAcrossScanSteps) {
    // Values of every length up to past two steps of the item scan, between separators of each
    // kind, with an '=' after the end of an item that has none.
    for (size_t n = 0; n <= 40; ++n) {
        // The state ends in "=x", so only the first '=' may split name from value.
        const std::string id(n, '7'), state = std::string(n, 's') + "=x";
        // Each of these must act as exactly one separator, which the final check of five items
        // proves.
        for (const char* sep : {",", " ", "\t,", " , ", "\x01"}) {
            const std::string text = "UserID=" + id + sep + "ConnState=" + state + sep +
                                     "USER_INFO_END" + sep + "=" + std::string(n, 'e') + sep +
                                     "USER_INFO_END";
            // Failures are labelled with the length and the separator, because the loop runs 41 ×
            // 5 cases.
            SCOPED_TRACE(testing::Message() << n << " [" << sep << "]");
            Te3ServerUsersInfo list;
            ParseServerUsersInfo(list, text, "App", "id", "addr");
            ASSERT_EQ(list.Count(), 2);
            EXPECT_EQ(list.Items(0).UserID, id);
            EXPECT_EQ(list.Items(0).ConnState, state);
            EXPECT_EQ(list.Items(1).UserID, "");
            EXPECT_EQ(list.Items(1).ConnState, "Active");
            EXPECT_EQ(SplitUserInfoItems(text).size(), 5u);
        }
    }
}

// Records keep their addresses when more are parsed into the list and when the list is moved.
// Records added by one call share a single ApplicationName object.
TEST(Te3ServerUsersInfo, RecordsKeepTheirPlaceAndShareTheirServer) {
    std::string text;
    // The text ends with a comma after the last marker, which still gives exactly 100 records.
    for (int i = 0; i < 100; ++i) text += "UserID=" + std::to_string(i) + ",USER_INFO_END,";
    Te3ServerUsersInfo list;
    ParseServerUsersInfo(list, text, "First", "IDL:A:1.0", "inet:localhost:1");
    // The address is taken before another 100 records are added, so the check below shows that
    // growing the list does not relocate records.
    const Te3UserInfo* first = &list.Items(0);
    ParseServerUsersInfo(list, text, "Second", "IDL:B:1.0", "inet:localhost:2");
    ASSERT_EQ(list.Count(), 200);
    EXPECT_EQ(&list.Items(0), first);
    // Comparing addresses, not text, shows the 100 records of one call share one server string.
    EXPECT_EQ(&list.Items(0).ApplicationName, &list.Items(99).ApplicationName);
    EXPECT_EQ(list.Items(99).EngineAddress, "inet:localhost:1");
    EXPECT_EQ(list.Items(100).ApplicationName, "Second");
    EXPECT_EQ(list.Items(199).FactoryRepositoryId, "IDL:B:1.0");
    Te3ServerUsersInfo moved = std::move(list);
    EXPECT_EQ(&moved.Items(0), first);
    EXPECT_EQ(moved.Items(0).ApplicationName, "First");
    // Delete shifts later records down, so the record with UserID "1" becomes item 0.
    moved.Delete(0);
    EXPECT_EQ(moved.Items(0).UserID, "1");
    // Add takes the application name, engine address and repository id in that order. It appends a
    // record showing "Active" and returns a reference to it: 200 − 1 + 1 records, so it sits at
    // index 199.
    Te3UserInfo& added = moved.Add({"Third", "inet:localhost:3", "IDL:C:1.0"});
    EXPECT_EQ(&moved.Items(199), &added);
    EXPECT_EQ(added.ApplicationName, "Third");
    EXPECT_EQ(added.ConnState, "Active");
    // Records() exposes the stored sequence for in-place reordering, so after the reversal the
    // added record comes first.
    std::reverse(moved.Records().begin(), moved.Records().end());
    EXPECT_EQ(moved.Items(0).EngineAddress, "inet:localhost:3");
    moved.Clear();
    EXPECT_EQ(moved.Count(), 0);
}

// Only "inet:<host>:<port>", with the scheme in any case and a port of 1 to 65535, becomes a
// corbaloc URL. A missing part, port 0 or 65536, non-digits, six digits, '/' or '@' in the host,
// or another scheme gives "".
TEST(AddressToCorbaloc, Forms) {
    EXPECT_EQ(AddressToCorbaloc("inet:localhost:3020"), "corbaloc:iiop:1.0@localhost:3020/");
    EXPECT_EQ(AddressToCorbaloc("INET:127.0.0.1:65535"), "corbaloc:iiop:1.0@127.0.0.1:65535/");
    for (const char* bad :
         {"", "inet:", "inet:localhost", "inet:localhost:", "inet:localhost:0",
          "inet:localhost:65536", "inet:localhost:12a", "inet::80", "inet:local/host:80",
          "inet:a@b:80", "iiop:localhost:80", "inet:localhost:123456"})
        EXPECT_EQ(AddressToCorbaloc(bad), "") << bad;
}

// A session line is "id;user info;state;log". "||" becomes CRLF, the log is everything after the
// third ';', a missing state shows as Active and an empty id is rejected. The store's UsersInfo
// text must parse back unchanged, commas and quotes in the user info included.
TEST(PluginSessions, WhatTheServerWritesParsesBack) {
    plugin::SessionStore store;
    plugin::Session s;
    ASSERT_TRUE(plugin::ParseSessionLine(
        "u1;Alice, Desk \"1\"||Room 2;Not active;log;with;semicolons||line 2", s));
    EXPECT_EQ(s.userInfo, "Alice, Desk \"1\"\r\nRoom 2");
    EXPECT_EQ(s.log, "log;with;semicolons\r\nline 2");
    store.Add(s);
    ASSERT_TRUE(plugin::ParseSessionLine("u 2;Bob", s));
    store.Add(s);
    EXPECT_FALSE(plugin::ParseSessionLine(";no id", s));
    Te3ServerUsersInfo list;
    ParseServerUsersInfo(list, store.UsersInfo(), "App", "id", "addr");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0).UserID, "u1");
    EXPECT_EQ(list.Items(0).UserInfo, "Alice, Desk \"1\"\r\nRoom 2");
    EXPECT_EQ(list.Items(0).ConnState, "Not active");
    EXPECT_EQ(list.Items(1).UserID, "u 2");
    EXPECT_EQ(list.Items(1).ConnState, "Active");
    // An unknown id yields an empty log.
    EXPECT_EQ(u3::DecodeBase64String(store.UserLogBase64("u1")), "log;with;semicolons\r\nline 2");
    EXPECT_EQ(store.UserLogBase64("nobody"), "");
    // Terminate returns "" on success and a message when the id is already gone, so one session
    // remains.
    EXPECT_EQ(store.Terminate("u1"), "");
    EXPECT_NE(store.Terminate("u1"), "");
    EXPECT_EQ(store.Count(), 1u);
}
