// The bytes of event messages and replies as the one writer makes them, and what the one reader
// reads back from them.
#include <gtest/gtest.h>

#include "g3Exception.h"
#include "g3Message.h"

using g3::TMemoryTextStream;
using g3::TMessageReader;
using g3::TMessageWriter;
using TItems = std::vector<std::pair<std::string, std::string>>;

// Each case is written and compared byte for byte. The expected bytes are then read back into name
// and value pairs, so the writer and reader are pinned against the same text.
TEST(MessageCodec, PinsTheBytesOfMessagesAndReplies) {
    struct TCase {
        const char* Name;
        void (*Write)(TMessageWriter&);
        const char* Bytes;
        TItems Items;
    };
    const TCase cases[] = {
        {"click with a control value",
         [](TMessageWriter& w) {
             w.OpenEvent("spbBackup");
             w.AddString("edtDir.Text", "/backup");
             w.Close();
         },
         "{\r\n;\r\nSender\r\nspbBackup\r\n;\r\nedtDir.Text\r\n/backup\r\n;\r\n}\r\n",
         {{"Sender", "spbBackup"}, {"edtDir.Text", "/backup"}}},
        {"callback: empty sender, empty text, line breaks, integer, Boolean",
         [](TMessageWriter& w) {
             // An empty sender and an empty value are both written as "snil". Line breaks of any
             // kind are written as "||" and read back as CR LF, so "a\r\nb\nc" returns as
             // "a\r\nb\r\nc".
             w.OpenEvent("");
             w.AddString("Files", "");
             w.AddString("Memo", "a\r\nb\nc");
             // A value beyond 32 bits is written in plain decimal. The Booleans that follow are
             // written as 1 and 0.
             w.AddInteger("FileSize", 5000000000LL);
             w.AddBoolean("ModalResult", true);
             w.AddBoolean("Checked", false);
             w.Close();
         },
         "{\r\n;\r\nSender\r\nsnil\r\n;\r\nFiles\r\nsnil\r\n;\r\nMemo\r\na||b||c\r\n;\r\n"
         "FileSize\r\n5000000000\r\n;\r\nModalResult\r\n1\r\n;\r\nChecked\r\n0\r\n;\r\n}\r\n",
         {{"Sender", ""},
          {"Files", ""},
          {"Memo", "a\r\nb\r\nc"},
          {"FileSize", "5000000000"},
          {"ModalResult", "1"},
          {"Checked", "0"}}},
        {"reply without items",
         [](TMessageWriter& w) {
             w.Open();
             w.Close();
         },
         "{\r\n;\r\n}\r\n",
         {}},
        {"reply: property, command of several fields, result, value written by the caller",
         [](TMessageWriter& w) {
             w.Open();
             w.AddString("FormBackup.lblState.Caption", "Done");
             w.AddString("Client._ShowMessage", "Title<|>Text<|><|>OK<|>");
             w.AddBoolean("Sort", true);
             // BeginItem writes the name line, the caller writes the value straight into the
             // stream, and EndItem closes the item with ";".
             w.BeginItem("FormBackup.edtCount.Text");
             w.Stream().WriteInteger(-7);
             w.EndItem();
             w.Close();
         },
         "{\r\n;\r\nFormBackup.lblState.Caption\r\nDone\r\n;\r\nClient._ShowMessage\r\n"
         "Title<|>Text<|><|>OK<|>\r\n;\r\nSort\r\n1\r\n;\r\nFormBackup.edtCount.Text\r\n-7\r\n;\r\n"
         "}\r\n",
         {{"FormBackup.lblState.Caption", "Done"},
          {"Client._ShowMessage", "Title<|>Text<|><|>OK<|>"},
          {"Sort", "1"},
          {"FormBackup.edtCount.Text", "-7"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryTextStream s;
        TMessageWriter w(s);
        c.Write(w);
        EXPECT_EQ(s.Text(), c.Bytes);
        TMemoryTextStream back(c.Bytes);
        EXPECT_EQ(g3::ReadMessageItems(back), c.Items);
        // Reading must also consume the closing "}", leaving the position at the end of the text.
        EXPECT_EQ(back.GetPosition(), back.Count());  // "}" read too
    }
}

TEST(MessageCodec, NeutralReplyAndJoinedTextHaveNoLineEndAfterTheLastLine) {
    // The neutral reply and joined text lack only the final CR LF that the writer adds after "}".
    // An empty stream joins to an empty string.
    EXPECT_EQ(g3::NeutralReply(), "{\r\n;\r\n}");
    TMemoryTextStream s;
    // Two separate writer objects open and close on one stream, and the result must read as if a
    // single writer had done both.
    TMessageWriter(s).OpenEvent("Client");
    TMessageWriter(s).Close();
    EXPECT_EQ(g3::JoinedText(s), "{\r\n;\r\nSender\r\nClient\r\n;\r\n}");
    EXPECT_EQ(g3::JoinedText(TMemoryTextStream()), "");
}

TEST(MessageCodec, ReaderStepsOverTheFrameWithoutTestingIt) {
    // The opening lines are not checked; the loop ends at a "}" with blanks around it.
    TMemoryTextStream s("x\r\ny\r\nA\r\n1\r\n-\r\n  }  \r\nB\r\n2\r\n;\r\n");
    // "x" and "y" take the place of "{" and ";", and "-" takes the place of a separator; none of
    // them is checked. The trimmed "}" ends the loop, so B is never read.
    EXPECT_EQ(g3::ReadMessageItems(s), (TItems{{"A", "1"}}));
}

TEST(MessageCodec, ReadingPastTheEndRaises) {
    // A message cut before "}" throws EStreamError, and so does an empty text.
    TMemoryTextStream cut("{\r\n;\r\nA\r\n1\r\n;\r\n");
    EXPECT_THROW(g3::ReadMessageItems(cut), g3::EStreamError);
    TMemoryTextStream empty("");
    EXPECT_THROW(g3::ReadMessageItems(empty), g3::EStreamError);
}

TEST(MessageCodec, SkipItemStepsOverAnUnreadValueEvenWhenItReadsSemicolon) {
    // An item left unread (its target names nothing) whose value is ";" must not shift the rest.
    TMemoryTextStream s("{\r\n;\r\nGone.Edit.Text\r\n;\r\n;\r\nSort\r\n1\r\n;\r\n}\r\n");
    TMessageReader r(s);
    ASSERT_TRUE(r.More());
    EXPECT_EQ(r.ReadName(), "Gone.Edit.Text");
    r.SkipItem();
    ASSERT_TRUE(r.More());
    EXPECT_EQ(r.ReadName(), "Sort");
    EXPECT_EQ(r.ReadValue(), "1");
    r.SkipItem();
    EXPECT_FALSE(r.More());
    // A read value of several lines: the rest up to ";" is stepped over.
    TMemoryTextStream multi("{\r\n;\r\nT\r\nv\r\nextra\r\n;\r\nU\r\nw\r\n;\r\n}\r\n");
    TMessageReader m(multi);
    EXPECT_EQ(m.ReadName(), "T");
    // Only the first line "v" is read. SkipItem then steps over "extra" up to the ";".
    EXPECT_EQ(m.ReadValue(), "v");
    m.SkipItem();
    EXPECT_EQ(m.ReadName(), "U");
}
