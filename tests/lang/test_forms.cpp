// Text forms translated for the client: keys by component path, item lists, the cache, and the
// whole road through a session's file request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineTestEnv.h"
#include "LangTestEnv.h"
#include "g3FormTranslate.h"
#include "g3TranslatableRegistry.h"
#include "g3TranslatorEngine.h"

using ::testing::HasSubstr;

namespace {

// A small control library: which class holds which translatable texts.
void RegisterTestClasses() {
    // Emptying the registry first means every test starts from exactly this list, so a class
    // registered by an earlier test (TMyEdit in RegistryAnswers) cannot leak into it.
    g3::ClearTranslatableRegistry();
    g3::RegisterPlainClass("TCustomForm", "");
    // The third argument is the class's list of translatable properties, upper-case and separated
    // by blanks; property names are matched against it without regard to case (see
    // RegistryAnswers).
    g3::RegisterTranslatableClass("Te3ClientForm", "TCustomForm", "CAPTION HINT");
    g3::RegisterTranslatableClass("Te3_ClientForm", "Te3ClientForm", "CAPTION HINT");
    g3::RegisterTranslatableClass("Te3_Panel", "", "CAPTION HINT");
    g3::RegisterTranslatableClass("Te3_SpeedButton", "", "CAPTION HINT");
    // Only the combo box classes list ITEMSSTRING, so only their item lists are translated item by
    // item.
    g3::RegisterTranslatableClass("Te3CustomComboBox", "", "CAPTION HINT ITEMSSTRING");
    g3::RegisterTranslatableClass("Te3ComboBox", "Te3CustomComboBox", "CAPTION HINT ITEMSSTRING");
    g3::RegisterTranslatableClass("Te3_ComboBox", "Te3ComboBox", "CAPTION HINT ITEMSSTRING");
    // With HINT alone, the edit's Text stays as written whatever it holds.
    g3::RegisterTranslatableClass("Te3_Edit", "", "HINT");
    g3::RegisterPlainClass("TMenuItem", "");
    g3::RegisterPlainClass("Te3_MenuItem", "TMenuItem");
}

// Each "[ ... ]" record is the class line followed by name/value line pairs. In the edit record
// the value of Text is the word "Caption", which is kept because Text is not translatable. The
// panel's "snil" caption has no dictionary row, so it also stays. The second and third blocks
// carry no components and come back unchanged. The "trailing line" after the last block is missing
// from kTranslated.
const char* const kForm =
    "{\r\n[\r\nTe3_ClientForm\r\nParent\r\nnil\r\nName\r\nFormMain\r\nCaption\r\nMain "
    "window\r\nWidth\r\n400\r\n]\r\n"
    "[\r\nTe3_Panel\r\nParent\r\nFormMain\r\nName\r\npnlTop\r\nCaption\r\nsnil\r\n]\r\n"
    "[\r\nTe3_SpeedButton\r\nParent\r\npnlTop\r\nName\r\nbtnOk\r\nCaption\r\nOK\r\nHint\r\nPress||"
    "here\r\n]\r\n"
    "[\r\nTe3_ComboBox\r\nParent\r\nnil\r\nName\r\ncbKind\r\nItemsString\r\nA<|>Alpha||B<|>"
    "Beta\r\nText\r\nAlpha\r\n]\r\n"
    "[\r\nTe3_Edit\r\nParent\r\nnil\r\nName\r\nedtName\r\nText\r\nCaption\r\nHint\r\nName "
    "here\r\n]\r\n"
    "[\r\nTe3_"
    "MenuItem\r\nParent\r\nnil\r\nName\r\nmiFile\r\nCaption\r\nFile\r\nCapt\r\nx\r\nVisible\r\n1\r"
    "\n]\r\n"
    "}\r\n;\r\n{\r\nbtnOk.OnClick\r\nFormMain_btnOk_OnClick\r\n}\r\n;\r\n{\r\nFormMain_btnOk_"
    "OnClick\r\nedtName.Text\r\n}\r\n"
    "trailing line\r\n";

// Each class line comes back upper-cased. Dictionary texts keep their line breaks as "||" in the
// form, so "Carregue\r\naqui" is written back as "Carregue||aqui".
const char* const kTranslated =
    "{\r\n[\r\nTE3_CLIENTFORM\r\nParent\r\nnil\r\nName\r\nFormMain\r\nCaption\r\nJanela "
    "principal\r\nWidth\r\n400\r\n]\r\n"
    "[\r\nTE3_PANEL\r\nParent\r\nFormMain\r\nName\r\npnlTop\r\nCaption\r\nsnil\r\n]\r\n"
    "[\r\nTE3_"
    "SPEEDBUTTON\r\nParent\r\npnlTop\r\nName\r\nbtnOk\r\nCaption\r\nConfirmar\r\nHint\r\nCarregue||"
    "aqui\r\n]\r\n"
    "[\r\nTE3_COMBOBOX\r\nParent\r\nnil\r\nName\r\ncbKind\r\nItemsString\r\nA<|>Alfa||B<|>"
    "Beta\r\nText\r\nAlpha\r\n]\r\n"
    "[\r\nTE3_EDIT\r\nParent\r\nnil\r\nName\r\nedtName\r\nText\r\nCaption\r\nHint\r\nNome\r\n]\r\n"
    "[\r\nTE3_MENUITEM\r\nParent\r\nnil\r\nName\r\nmiFile\r\nCaption\r\nFicheiro\r\nCapt\r\n"
    "x\r\nVisible\r\n1\r\n]\r\n"
    "}\r\n;\r\n{\r\nbtnOk.OnClick\r\nFormMain_btnOk_OnClick\r\n}\r\n;\r\n{\r\nFormMain_btnOk_"
    "OnClick\r\nedtName.Text\r\n}\r\n";

// The columns follow the header passed to SaveDict: key, Unitext, English, Portuguese. A key is
// the chain of Parent names ending in the property. A component whose Parent is nil, such as
// cbKind, still gets the form's name as its root.
const std::vector<std::vector<std::string>> kRows = {
    {"FormMain.Caption", "Main window", "Main window", "Janela principal"},
    {"FormMain.pnlTop.btnOk.Caption", "OK", "OK", "Confirmar"},
    {"FormMain.pnlTop.btnOk.Hint", "Press\r\nhere", "Press\r\nhere", "Carregue\r\naqui"},
    {"FormMain.cbKind.ItemsString.1_", "Alpha", "Alpha", "Alfa"},
    {"FormMain.edtName.Hint", "Name here", "Name here", "Nome"},
    {"FormMain.miFile.Caption", "File", "File", "Ficheiro"},
};

class FormTranslateTest : public langtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterTestClasses();
        // A form cached by an earlier test would otherwise answer in place of a fresh translation.
        g3::ClearFormCaches();
        // The dictionary is written before InitMultiLanguage and SetMultiLanguageFile, so the
        // loaded file already holds kRows.
        SaveDict("e3admin.lgf", {"Unilang:", "Unitext:", "English:", "Portuguese:"}, kRows);
        g3::InitMultiLanguage();
        g3::SetMultiLanguageFile("e3admin.lgf");
    }
    void TearDown() override {
        // Both global tables are emptied so the next test, in either fixture, starts with nothing
        // cached or registered.
        g3::ClearFormCaches();
        g3::ClearTranslatableRegistry();
        TempDirTest::TearDown();
    }
};

}  // namespace

TEST_F(FormTranslateTest, TranslatesByComponentPath) {
    // Language 28 answers from the Portuguese column here, since the expected text is kTranslated.
    EXPECT_EQ(g3::TranslateTextFormFor(28, 0, kForm, "FormMain.tfm"), kTranslated);
    // Keys the form asked for: the English answer is the built-in text.
    std::string en = g3::TranslateTextFormFor(2, 0, kForm, "FormMain.tfm");
    EXPECT_THAT(en, HasSubstr("Caption\r\nMain window\r\n"));
    EXPECT_THAT(en, HasSubstr("Hint\r\nPress||here\r\n"));
}

// The cache is keyed by language and form name, and the name is compared without regard to case.
TEST_F(FormTranslateTest, CachesPerLanguageAndName) {
    const std::string first = g3::TranslateTextFormFor(28, 0, kForm, "FormMain.tfm");
    EXPECT_EQ(g3::TextFormCacheCount(), 1);
    // Served from the cache: a changed text under the same name is not read again.
    EXPECT_EQ(g3::TranslateTextFormFor(28, 0, "{\r\n}\r\n", "formmain.TFM"), first);
    EXPECT_NE(g3::TranslateTextFormFor(2, 0, kForm, "FormMain.tfm"), first);
    // The second language adds its own entry instead of replacing the first.
    EXPECT_EQ(g3::TextFormCacheCount(), 2);
}

TEST_F(FormTranslateTest, ItemsStringKeepsCodes) {
    // Outside a form, items are separated by CRLF rather than "||". The code before "<|>" is kept
    // and only the text after it is looked up.
    EXPECT_EQ(
        g3::TranslateItemsString(28, 0, "FormMain.cbKind.ItemsString", "A<|>Alpha\r\nB<|>Beta"),
        "A<|>Alfa\r\nB<|>Beta");  // an item without a translation keeps its text
    // An item without "<|>" is looked up as a whole.
    EXPECT_EQ(g3::TranslateItemsString(28, 0, "FormMain.cbKind.ItemsString", "Alpha"), "Alfa");
}

TEST_F(FormTranslateTest, HeaderBlocksAndBadForms) {
    const std::string withHeader =
        "{\r\nVersion\r\n2\r\n}\r\n;\r\n{\r\n[\r\nTe3_"
        "ClientForm\r\nParent\r\nnil\r\nName\r\nFormMain\r\nCaption\r\n"
        "Main window\r\n]\r\n}\r\n;\r\n{\r\n}\r\n;\r\n{\r\n}\r\n";
    // The leading "Version" block is copied unchanged, while the component block after it is
    // translated.
    EXPECT_THAT(g3::TranslateTextFormFor(28, 0, withHeader, ""),
                HasSubstr("Version\r\n2\r\n}\r\n;\r\n{\r\n[\r\n"));
    EXPECT_THAT(g3::TranslateTextFormFor(28, 0, withHeader, ""), HasSubstr("Janela principal"));
    // An unregistered class fails the whole form; a form cut short fails too.
    EXPECT_THROW(g3::TranslateTextFormFor(
                     28, 0, "{\r\n[\r\nTUnknown\r\nName\r\nx\r\nCaption\r\ny\r\n]\r\n}\r\n", ""),
                 g3::EClassNotFound);
    EXPECT_ANY_THROW(
        g3::TranslateTextFormFor(28, 0, "{\r\n[\r\nTe3_Panel\r\nParent\r\nnil\r\n", ""));
    EXPECT_ANY_THROW(g3::TranslateTextFormFor(28, 0, "", ""));
}

TEST_F(FormTranslateTest, RegistryAnswers) {
    // Both the class and the property are matched without regard to case.
    EXPECT_TRUE(g3::IsTranslatable("te3_combobox", "itemsstring"));
    EXPECT_TRUE(g3::IsTranslatable("Te3_MenuItem", "Caption"));
    EXPECT_TRUE(g3::IsTranslatable("Te3_MenuItem", "apt"));  // a piece of a word counts
    EXPECT_FALSE(g3::IsTranslatable("Te3_MenuItem", "Visible"));
    EXPECT_FALSE(g3::IsTranslatable("Te3_Edit", "Text"));
    EXPECT_FALSE(g3::IsTranslatable("Te3_Edit", ""));
    EXPECT_THROW(g3::IsTranslatable("TNope", "Caption"), g3::EClassNotFound);
    // A class that does not answer itself inherits its ancestor's answer.
    g3::RegisterPlainClass("TMyEdit", "Te3_Edit");
    EXPECT_TRUE(g3::IsTranslatable("TMyEdit", "Hint"));
    EXPECT_FALSE(g3::IsTranslatable("TMyEdit", "Caption"));
    EXPECT_TRUE(g3::InheritsFromClassName("Te3_ComboBox", "Te3CustomComboBox"));
    // Unlike IsTranslatable, the ancestor name here is compared with its case.
    EXPECT_FALSE(g3::InheritsFromClassName("Te3_ComboBox", "te3customcombobox"));
    EXPECT_TRUE(g3::IsFormOrFrameClass("Te3_ClientForm"));
    EXPECT_FALSE(g3::IsFormOrFrameClass("Te3_Panel"));
}

TEST_F(FormTranslateTest, XmlFormsTranslateAttributes) {
    // The map from element names (obj-el) to classes is read from ui-classes.xml in the directory
    // passed as the last argument.
    testsupport::WriteAll(Dir + "ui-classes.xml",
                          "<elements><element obj-el=\"button\" class-name=\"Te3_SpeedButton\"/>"
                          "<element obj-el=\"form\" class-name=\"Te3_ClientForm\"/></elements>");
    // Clearing the map forces it to be read again from this test's file.
    g3::ClearXMLClassMap();
    const std::string xml =
        "<form Name=\"FormMain\" Caption=\"Main window\"><panel Name=\"pnlTop\">"
        "<button Name=\"btnOk\" Caption=\"OK\" Hint=\"Press||here\"/></panel>"
        "<vuk-appRef Name=\"x\"><button Name=\"btnOk\" Caption=\"OK\"/></vuk-appRef></form>";
    std::string out = g3::TranslateXMLFormFor(28, 0, xml, "FormMain.xml", Dir);
    EXPECT_THAT(out, HasSubstr("Caption=\"Janela principal\""));
    // The button's Caption and Hint are translated under the key FormMain.pnlTop.btnOk. That means
    // the unmapped "panel" element still adds its Name to the path.
    EXPECT_THAT(out, HasSubstr("Caption=\"Confirmar\" Hint=\"Carregue||aqui\""));
    EXPECT_THAT(out, HasSubstr("<vuk-appRef Name=\"x\">"));
    // Text that is not well-formed XML, with unquoted and repeated attributes, comes back exactly
    // as given.
    EXPECT_EQ(g3::TranslateXMLFormFor(28, 0, "<a x=1 x=2/>", "b.xml", Dir), "<a x=1 x=2/>");
    g3::ClearXMLClassMap();
}

// An element mapped to a class the program does not know fails the translation: the form is
// answered as it came, nothing in it translated.
TEST_F(FormTranslateTest, XmlFormWithAnUnknownClassIsAnsweredUnchanged) {
    testsupport::WriteAll(Dir + "ui-classes.xml",
                          "<elements><element obj-el=\"button\" class-name=\"TNoSuchClass\"/>"
                          "<element obj-el=\"form\" class-name=\"Te3_ClientForm\"/></elements>");
    g3::ClearXMLClassMap();
    const std::string xml =
        "<form Name=\"FormMain\" Caption=\"Main window\"><button Name=\"btnOk\" "
        "Caption=\"OK\"/></form>";
    // The mapped class TNoSuchClass is not registered, so the whole form comes back unchanged
    // instead of being half translated.
    EXPECT_EQ(g3::TranslateXMLFormFor(28, 0, xml, "Unknown.xml", Dir), xml);
    g3::ClearXMLClassMap();
}

// The whole road: a session's file request answers the form translated for its language.
class FormDeliveryTest : public g3test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // If the engine could not start, the rest of SetUp would use an App that is not there.
        if (HasFatalFailure()) return;
        RegisterTestClasses();
        g3::ClearFormCaches();
        g3::LangSession().Clear();
        u3::ForceDirectories(Root + "/config/tfm");
        // In this fixture, IGetFile("FormMain", "Form") answers from this file.
        testsupport::WriteAll(Root + "/config/tfm/FormMain.tfm", kForm);
        auto s = langtest::MakeSession({"Unilang:", "Unitext:", "English:", "Portuguese:"}, kRows);
        s->SaveToFile(Root + "/config/e3admin.lgf");
        // The translation engine is installed before StartApp. InitLanguages must run before
        // SetLanguageFile loads the dictionary.
        g3::InstallTranslationEngine();
        StartApp();
        App->InitLanguages();
        App->SetLanguageFile(Root + "/config/e3admin.lgf");
    }
    void TearDown() override {
        // SetUp can return before StartApp, so App may be absent here.
        if (App) App->DoneLanguages();
        g3::ClearFormCaches();
        g3::ClearTranslatableRegistry();
        g3::LangSession().Clear();
        EngineTest::TearDown();
    }
};

TEST_F(FormDeliveryTest, FileRequestAnswersTranslatedForm) {
    g3::TServerUser& s = NewSession();
    s.SetLanguage(28);
    EXPECT_EQ(s.IGetFile("FormMain", "Form"), kTranslated);
    EXPECT_EQ(g3::TextFormCacheCount(), 1);
    // The second request adds no cache entry.
    EXPECT_EQ(s.IGetFile("FormMain", "Form"), kTranslated);  // from the cache
    EXPECT_EQ(g3::TextFormCacheCount(), 1);
    s.SetLanguage(2);
    EXPECT_THAT(s.IGetFile("FormMain", "Form"), HasSubstr("Caption\r\nMain window\r\n"));
    // Switching the session to language 2 adds a second entry for the same form.
    EXPECT_EQ(g3::TextFormCacheCount(), 2);
    // With a dictionary loaded, a word without a translation is its default text, and a word
    // looked up by its text (blanks written "_") is that text.
    EXPECT_EQ(s.DictionaryWord("MISSING.KEY", "Default"), "Default");
    s.SetLanguage(28);
    // "Two words" has no row, so the word comes back as its own text.
    EXPECT_EQ(s.TranslateWord("Two words"), "Two words");
}

// Without the translation component (before the languages are set up or after they are freed)
// a session answers the default and caches nothing, so the word is translated once the
// component is there.
TEST_F(FormDeliveryTest, DictionaryWordWithoutComponentAnswersDefaultAndCachesNothing) {
    g3::TServerUser& s = NewSession();
    s.SetLanguage(28);
    // Freeing the languages removes the component while the session stays in place.
    App->DoneLanguages();
    EXPECT_EQ(s.DictionaryWord("MISSING.KEY", "Default"), "Default");
    EXPECT_EQ(s.TranslateWord("Two words"), "Two words");
    EXPECT_EQ(s.TranslateText("Hello", 0, 28), "Hello");
    App->InitLanguages();
    App->SetLanguageFile(Root + "/config/e3admin.lgf");
    // The dictionary is loaded again, but MISSING.KEY has no row, so the answer is once more the
    // default.
    EXPECT_EQ(s.DictionaryWord("MISSING.KEY", "Default"), "Default");
}

TEST_F(FormDeliveryTest, BrokenDictionaryIsLoggedAndTheToolGoesOn) {
    // The content written here is not a valid dictionary.
    testsupport::WriteAll(Root + "/config/broken.lgf", "\x06\x08MLstream\x01\x06");
    // SetLanguageFile does not throw on a bad file; the failure only reaches the process log.
    App->SetLanguageFile(Root + "/config/broken.lgf");
    EXPECT_THAT(ProcessLog(), HasSubstr("is not MultiLanguage dictinary."));
    g3::TServerUser& s = NewSession();
    s.SetLanguage(28);
    // The form is still translated, so the dictionary loaded in SetUp stays in use after the
    // failed load.
    EXPECT_EQ(s.IGetFile("FormMain", "Form"), kTranslated);
}

// The text forms of the windows name the class after the keyword "ClassName": the keyword is
// copied, the class name upper-cased, and the keys are the component paths.
TEST(TextFormWalk, FormsWithTheClassNameKeyword) {
    const std::string form =
        "{\r\nVersion\r\n0.80\r\n}\r\n;\r\n{\r\n"
        "[\r\nClassName\r\nTe3_ClientForm\r\nParent\r\nsnil\r\nName\r\nFormLog\r\n"
        "Caption\r\nBackup logging\r\n]\r\n"
        "[\r\nClassName\r\nTe3_GroupBox\r\nParent\r\nFormLog\r\nName\r\ngbxDatabase\r\n"
        "Caption\r\nDatabase\r\nTabOrder\r\n0\r\n]\r\n"
        "[\r\nClassName\r\nTe3_RadioButton\r\nParent\r\ngbxDatabase\r\nName\r\nrbDemo\r\n"
        "Caption\r\nDemo database\r\n]\r\n"
        "}\r\n;\r\n{\r\n}\r\n;\r\n{\r\n}\r\n";
    std::vector<std::string> keys;
    // The first callback gets class, property, key and current value, and its return value is
    // written in place of the value. Returning `value` unchanged leaves the text as it was.
    const std::string out = g3::WalkTextForm(
        form,
        [&](const std::string& cls, const std::string& property, const std::string& key,
            const std::string& value) {
            // Only Caption keys are collected. The record order shows that keys follow the Parent
            // chain: FormLog, then gbxDatabase, then rbDemo.
            if (property == "Caption") keys.push_back(cls + " " + key);
            return value;
        },
        [](const std::string& cls) { return cls == "Te3_ClientForm"; });
    EXPECT_EQ(keys,
              (std::vector<std::string>{"Te3_ClientForm FormLog.Caption",
                                        "Te3_GroupBox FormLog.gbxDatabase.Caption",
                                        "Te3_RadioButton FormLog.gbxDatabase.rbDemo.Caption"}));
    // Only the class after ClassName is upper-cased; the ClassName keyword itself is copied as it
    // stands.
    EXPECT_THAT(out, HasSubstr("[\r\nClassName\r\nTE3_RADIOBUTTON\r\nParent\r\ngbxDatabase"));
}
