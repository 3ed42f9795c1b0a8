// Message boxes, dictionary words and the word cache.
#include <gtest/gtest.h>

#include "EngineTestEnv.h"

using namespace g3test;

using WordsTest = EngineTest;

TEST_F(WordsTest, DictionaryWordIsCachedPerKeyAndLanguage) {
    TFakeClient& c = Ready();
    g3::TServerUser& s = Session();
    // The default is returned unchanged when no translator is installed, and also when the source
    // language equals the target language, 2 here. In that second case the translator is never
    // consulted.
    EXPECT_EQ(s.DictionaryWord("Key", "Default"), "Default");  // no translator installed
    TRecordingTranslator tr;
    g3::SetTranslator(&tr);
    s.SetSourceLanguage(2);
    EXPECT_EQ(s.DictionaryWord("Key", "Default"), "Default");  // source = target
    EXPECT_TRUE(tr.Keys.empty());
    s.SetSourceLanguage(0);
    EXPECT_EQ(s.DictionaryWord("Unit.Label", "One"), "[SRC.Unit.Label@2]");
    // The cache key ignores case, so "UNIT.LABEL" with a different default gets the entry made for
    // "Unit.Label", and the translator is not called again.
    EXPECT_EQ(s.DictionaryWord("UNIT.LABEL", "Two"), "[SRC.Unit.Label@2]");
    EXPECT_EQ(tr.Keys.size(), 1u);
    // The target language is part of the cache key, so language 5 causes one new translator call.
    s.SetLanguage(5);
    EXPECT_EQ(s.DictionaryWord("Unit.Label", "One"), "[SRC.Unit.Label@5]");
    // The client's dictionary event uses the same cache: it returns the language-5 text while the
    // call count stays at 2.
    c.Raise("Client.OnDictionaryWord", {{"Unilang", "Unit.Label"}, {"Unitext", "One"}});
    EXPECT_EQ(c.Results["LangText"], "[SRC.Unit.Label@5]");
    EXPECT_EQ(tr.Keys.size(), 2u);
}

TEST_F(WordsTest, ShowMessageTranslatesByFlags) {
    TFakeClient& c = Ready();
    g3::TServerUser& s = Session();
    TRecordingTranslator tr;
    g3::SetTranslator(&tr);
    s.RegisterProcedure("F_Ask", [](g3::TServerUser& u) {
        // With flags 9 and also with 15, only the title and each comma-separated button are
        // translated, under the keys "MSG.Title." and "MSG.Button.". The text and the check
        // caption pass through unchanged.
        u.ShowMessage("FrmX.Ask", "Title", "Text", "Check", "Yes,Cancel", "F_Answer", 9);
    });
    c.Raise("F_Ask");
    ASSERT_EQ(c.Messages.size(), 1u);
    // The fields are joined with "<|>", and the last field is the callback name, which the client
    // then raises.
    EXPECT_EQ(c.Messages[0],
              "[SRC.MSG.Title.Title@2]<|>Text<|>Check<|>[SRC.MSG.Button.Yes@2],[SRC.MSG.Button."
              "Cancel@2]<|>F_Answer");
    EXPECT_EQ(c.Raised.back(), "F_Answer");

    tr.Keys.clear();
    s.RegisterProcedure(
        "F_Ask2", [](g3::TServerUser& u) { u.ShowMessage("", "T", "Text", "C", "&Ok", "", 15); });
    c.Raise("F_Ask2");
    // An empty callback still leaves a trailing empty field. The translator sees the title first
    // and then the buttons.
    EXPECT_EQ(c.Messages[1], "[SRC.MSG.Title.T@2]<|>Text<|>C<|>[SRC.MSG.Button.&Ok@2]<|>");
    EXPECT_EQ(tr.Keys, (std::vector<std::string>{"SRC.MSG.Title.T", "SRC.MSG.Button.&Ok"}));
}

TEST_F(WordsTest, TranslateTextAndWord) {
    Ready();
    g3::TServerUser& s = Session();
    // Without a translator, both calls return their input unchanged.
    EXPECT_EQ(s.TranslateWord("Two words"), "Two words");
    EXPECT_EQ(s.TranslateText("Hello", 0, 3), "Hello");
    TRecordingTranslator tr;
    g3::SetTranslator(&tr);
    // TranslateWord prefixes the key with "_" and uses the session language 2, while TranslateText
    // uses its third argument, 3, as the target.
    EXPECT_EQ(s.TranslateWord("Word"), "[_Word@2]");
    EXPECT_EQ(s.TranslateText("Hello", 0, 3), "[Hello@3]");
}

TEST_F(WordsTest, MessageEventParsesItsType) {
    StartApp();
    struct TUser : g3::TServerUser {
        std::vector<std::string> Got;
        void OnMessage(const std::string& engine, const std::string& uid, std::int32_t localId,
                       const std::string& id, const std::string& text, int type) override {
            Got.push_back(engine + "|" + uid + "|" + std::to_string(localId) + "|" + id + "|" +
                          text + "|" + std::to_string(type));
        }
    } user;
    TFakeClient c(user);
    c.Init();
    c.Raise("Client.OnMessage", {{"NameEngine", "E"},
                                 {"UID", "7"},
                                 {"LocalID", "3"},
                                 {"MID", "M"},
                                 {"MString", "hi"},
                                 {"MType", ""}});
    c.Raise("Client.OnMessage", {{"NameEngine", "E"},
                                 {"UID", "7"},
                                 {"LocalID", "3"},
                                 {"MID", "M"},
                                 {"MString", "hi"},
                                 {"MType", "x"}});
    c.Raise("Client.OnMessage", {{"NameEngine", "E"},
                                 {"UID", "7"},
                                 {"LocalID", "3"},
                                 {"MID", "M"},
                                 {"MString", "hi"},
                                 {"MType", "1"}});
    // An empty or non-numeric MType is delivered as type 3, and "1" passes through. The error for
    // a bad type lands in the process log, which is checked at least once.
    EXPECT_EQ(user.Got, (std::vector<std::string>{"E|7|3|M|hi|3", "E|7|3|M|hi|3", "E|7|3|M|hi|1"}));
    EXPECT_NE(ProcessLog().find("Error in InternalOnMessage : "), std::string::npos);
}
