// Combo box and code-and-text combo box: items from one text, selecting by text, the font
// list, lock and enabled rules, and the code field that selects an entry by its code.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>

#include "E3TestEnv.h"
#include "e3ComboBox.h"
#include "e3Edit.h"
#include "e3Panel.h"

namespace e3 {
namespace {

using e3test::Key;
using e3test::TFormFixture;
using e3test::Type;

TEST(ComboBox, ItemsStringAfterLoadingAndTheItemCommands) {
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    c->SetLoading(true);
    vcl::SetPropText(*c, "ItemsString", "Mr.\nMs.");
    c->Loaded();
    EXPECT_EQ(c->Items(), (std::vector<std::string>{"Mr.", "Ms."}));
    EXPECT_EQ(vcl::GetPropText(*c, "_Items"), "Mr.\r\nMs.\r\n");
    vcl::SetPropText(*c, "_Text", "ms.");
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->Text(), "Ms.");
    vcl::SetPropText(*c, "_Text", "Dr.");
    EXPECT_EQ(c->ItemIndex(), 1);
    vcl::SetPropText(*c, "_SetDroppedWidth", "200<|>x");
    EXPECT_EQ(c->DroppedWidth(), 200);
    EXPECT_THROW(vcl::SetPropText(*c, "_SetDroppedWidth", "wide"), vcl::EConvertError);
    vcl::SetPropText(*c, "_Clear", "True");
    EXPECT_EQ(c->Count(), 0);
    EXPECT_EQ(c->Text(), "");
    EXPECT_TRUE(c->PropertyIsTranslatable("Items"));
    EXPECT_FALSE(c->PropertyIsTranslatable("Text"));
}

// MaxLength limits what the user types into the edit part; 0 means no limit.
TEST(ComboBox, MaxLengthLimitsTyping) {
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*c, "MaxLength", "3");
    Type(*c, "abcde");
    EXPECT_EQ(c->Text(), "abc");
    vcl::SetPropText(*c, "MaxLength", "0");
    Type(*c, "de");
    EXPECT_EQ(c->Text(), "abcde");
}

// CharCase turns the text of the edit part into one case: typed, set, picked from the list,
// and the text there when the case changes. A drop-down list has no edit part to turn.
TEST(ComboBox, CharCaseTurnsTheEditText) {
    struct {
        const char* Style;
        const char* Case;
        const char* Typed;
        const char* AfterTyping;
        const char* Set;
        const char* AfterSet;
        const char* AfterPick;
    } cases[] = {
        {"csDropDown", "ecUpperCase", "abC", "ABC", "MiXed", "MIXED", "APPLE"},
        {"csDropDown", "ecLowerCase", "AbC", "abc", "MiXed", "mixed", "apple"},
        {"csSimple", "ecUpperCase", "xy", "XY", "Kiwi", "KIWI", "APPLE"},
        {"csDropDown", "ecNormal", "AbC", "AbC", "MiXed", "MiXed", "Apple"},
        {"csDropDownList", "ecUpperCase", "", "", "apple", "Apple", "Apple"},
    };
    for (const auto& c : cases) {
        TFormFixture f;
        auto* cb = f.Make<Te3_ComboBox>();
        vcl::SetPropText(*cb, "Style", c.Style);
        vcl::SetPropText(*cb, "Items", "Apple\nPear");
        vcl::SetPropText(*cb, "CharCase", c.Case);
        EXPECT_EQ(vcl::GetPropText(*cb, "CharCase"), c.Case);
        Type(*cb, c.Typed);
        EXPECT_EQ(cb->Text(), c.AfterTyping) << c.Style << " " << c.Case;
        if (QLineEdit* le = dynamic_cast<QComboBox*>(cb->Peer())->lineEdit()) {
            EXPECT_EQ(le->text().toStdString(), c.AfterTyping);
        }
        vcl::SetPropText(*cb, "Text", c.Set);
        EXPECT_EQ(cb->Text(), c.AfterSet) << c.Style << " " << c.Case;
        auto* qc = dynamic_cast<QComboBox*>(cb->Peer());
        emit qc->activated(0);
        EXPECT_EQ(cb->Text(), c.AfterPick) << c.Style << " " << c.Case;
        EXPECT_EQ(cb->ItemIndex(), 0);
        EXPECT_EQ(qc->currentText().toStdString(), c.AfterPick);
    }
    // Changing the case turns the text already there.
    TFormFixture f;
    auto* cb = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*cb, "Text", "Hello");
    vcl::SetPropText(*cb, "CharCase", "ecUpperCase");
    EXPECT_EQ(cb->Text(), "HELLO");
    vcl::SetPropText(*cb, "CharCase", "ecLowerCase");
    EXPECT_EQ(cb->Text(), "hello");
}

// AutoDropDown: the first typed character drops the list down (OnDropDown) when AutoComplete
// is on; control keys do not. While the list is open, typing goes on in the edit part.
TEST(ComboBox, AutoDropDownOpensTheListOnTyping) {
    struct {
        bool AutoDropDown;
        bool AutoComplete;
        int Key;
        const char* Text;
        bool Dropped;
    } cases[] = {
        {true, true, Qt::Key_A, "a", true},           {false, true, Qt::Key_A, "a", false},
        {true, false, Qt::Key_A, "a", false},         {true, true, Qt::Key_Escape, "\x1b", false},
        {true, true, Qt::Key_Backspace, "\b", false},
    };
    for (const auto& c : cases) {
        TFormFixture f;
        auto* cb = f.Make<Te3_ComboBox>();
        vcl::SetPropText(*cb, "Items", "alpha\nbeta");
        cb->SetAutoDropDown(c.AutoDropDown);
        vcl::SetPropText(*cb, "AutoComplete", c.AutoComplete ? "True" : "False");
        std::vector<std::string> log;
        e3test::Record(*cb, "OnDropDown", log, "drop");
        e3test::Record(*cb, "OnCloseUp", log, "close");
        f.Form->Show();
        QApplication::processEvents();
        Key(*cb, c.Key, c.Text);
        EXPECT_EQ(cb->DroppedDown(), c.Dropped) << c.Key << " " << c.AutoDropDown;
        EXPECT_EQ(log, c.Dropped ? std::vector<std::string>{"drop"} : std::vector<std::string>{});
        if (c.Dropped) {
            // Keys the open list receives go on into the edit part.
            auto* view = dynamic_cast<QComboBox*>(cb->Peer())->view();
            QKeyEvent p(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier, "l");
            QApplication::sendEvent(view, &p);
            EXPECT_EQ(cb->Text(), "al");
            EXPECT_TRUE(cb->DroppedDown());
            cb->SetDroppedDown(false);
            EXPECT_EQ(log, (std::vector<std::string>{"drop", "close"}));
        }
        f.Form->Hide();
    }
}

// AutoCloseUp: an item chosen with the keys in the open list closes the list and is picked
// (OnSelect); without it the list stays open and the choice waits for Enter.
TEST(ComboBox, AutoCloseUpClosesOnAKeyboardChoice) {
    for (bool autoClose : {true, false}) {
        for (const char* style : {"csDropDown", "csDropDownList"}) {
            TFormFixture f;
            auto* cb = f.Make<Te3_ComboBox>();
            vcl::SetPropText(*cb, "Style", style);
            vcl::SetPropText(*cb, "Items", "one\ntwo\nthree");
            vcl::SetPropText(*cb, "AutoCloseUp", autoClose ? "True" : "False");
            cb->SetItemIndex(0);
            std::vector<std::string> log;
            e3test::Record(*cb, "OnSelect", log, "select");
            e3test::Record(*cb, "OnCloseUp", log, "close");
            f.Form->Show();
            QApplication::processEvents();
            cb->SetDroppedDown(true);
            ASSERT_TRUE(cb->DroppedDown());
            auto* view = dynamic_cast<QComboBox*>(cb->Peer())->view();
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QApplication::sendEvent(view, &down);
            if (autoClose) {
                EXPECT_FALSE(cb->DroppedDown()) << style;
                EXPECT_EQ(cb->ItemIndex(), 1) << style;
                EXPECT_EQ(cb->Text(), "two") << style;
                EXPECT_EQ(log, (std::vector<std::string>{"close", "select"})) << style;
            } else {
                EXPECT_TRUE(cb->DroppedDown()) << style;
                EXPECT_EQ(cb->ItemIndex(), 0) << style;
                EXPECT_TRUE(log.empty()) << style;
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(view, &enter);
                EXPECT_FALSE(cb->DroppedDown()) << style;
                EXPECT_EQ(cb->ItemIndex(), 1) << style;
            }
            f.Form->Hide();
        }
    }
}

// ItemHeight: the owner-drawn styles give the list's rows that height; the other styles read
// what the list shows for its font, and keep the setting for a later owner-drawn style.
TEST(ComboBox, ItemHeightOfTheListRows) {
    struct {
        const char* Style;
        bool Own;
    } cases[] = {{"csOwnerDrawFixed", true},
                 {"csOwnerDrawVariable", true},
                 {"csDropDown", false},
                 {"csDropDownList", false},
                 {"csSimple", false}};
    for (const auto& c : cases) {
        TFormFixture f;
        auto* cb = f.Make<Te3_ComboBox>();
        vcl::SetPropText(*cb, "Items", "one\ntwo");
        vcl::SetPropText(*cb, "Style", c.Style);
        auto* view = dynamic_cast<QComboBox*>(cb->Peer())->view();
        const int shown = view->sizeHintForRow(0);
        vcl::SetPropText(*cb, "ItemHeight", "40");
        vcl::SetPropText(*cb, "ItemHeight", "0");  // ignored
        if (c.Own) {
            EXPECT_EQ(vcl::GetPropText(*cb, "ItemHeight"), "40") << c.Style;
            EXPECT_EQ(view->sizeHintForRow(0), 40) << c.Style;
            EXPECT_EQ(view->sizeHintForRow(1), 40) << c.Style;
        } else {
            EXPECT_NE(shown, 40);
            EXPECT_EQ(view->sizeHintForRow(0), shown) << c.Style;
            EXPECT_EQ(cb->ItemHeight(), view->sizeHintForRow(0)) << c.Style;
            vcl::SetPropText(*cb, "Style", "csOwnerDrawFixed");
            EXPECT_EQ(cb->ItemHeight(), 40) << c.Style;
            EXPECT_EQ(view->sizeHintForRow(0), 40) << c.Style;
        }
    }
    TFormFixture f;
    auto* cb = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*cb, "Style", "csOwnerDrawFixed");
    EXPECT_EQ(cb->ItemHeight(), 16);
}

// Sorted: items go to their place without regard to case, added one by one or as a whole, and
// turning it on sorts the items there, the selection staying on its item.
TEST(ComboBox, SortedKeepsTheItemsInOrder) {
    TFormFixture f;
    auto* cb = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*cb, "Items", "pear\nApple\nfig");
    cb->SetItemIndex(0);
    vcl::SetPropText(*cb, "Sorted", "True");
    EXPECT_EQ(cb->Items(), (std::vector<std::string>{"Apple", "fig", "pear"}));
    EXPECT_EQ(cb->ItemIndex(), 2);
    EXPECT_EQ(cb->AddItem("banana"), 1);
    vcl::SetPropText(*cb, "_Items", "Zed\nbee\nAnt");
    EXPECT_EQ(cb->Items(), (std::vector<std::string>{"Ant", "bee", "Zed"}));
    auto* qc = dynamic_cast<QComboBox*>(cb->Peer());
    EXPECT_EQ(qc->itemText(2).toStdString(), "Zed");
}

TEST(ComboBox, FontListLeavesOutSymbolFontsAndIsSorted) {
    std::vector<std::string> names = InstalledFontNames();
    for (size_t i = 0; i < names.size(); ++i) {
        QString low = QString::fromStdString(names[i]).toLower();
        EXPECT_FALSE(low.contains("webdings") || low.contains("wingding")) << names[i];
        if (i > 0) {
            EXPECT_LE(
                QString::localeAwareCompare(QString::fromStdString(names[i - 1]).toLower(), low),
                0);
        }
    }
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*c, "_FontList", "");
    EXPECT_EQ(static_cast<size_t>(c->Count()), names.size());
}

TEST(ComboBox, LockColoursAndBorder) {
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    vcl::SetPropText(*c, "LockedEdit", "True");
    EXPECT_FALSE(c->Enabled());
    vcl::SetPropText(*c, "LockedEdit", "False");
    EXPECT_TRUE(c->Enabled());
    c->SetEnabled(false);
    vcl::SetPropText(*c, "LockedEdit", "True");
    vcl::SetPropText(*c, "LockedEdit", "False");
    EXPECT_FALSE(c->Enabled());  // its own wish stays
    auto* loaded = f.Make<Te3_ComboBox>();
    const vcl::TColor own = loaded->Color();
    loaded->SetLoading(true);
    loaded->SetEnabled(false);
    EXPECT_EQ(loaded->Color(), own);
    loaded->Loaded();
    loaded->SetEnabled(true);
    loaded->SetEnabled(false);
    EXPECT_EQ(loaded->Color(), vcl::clBtnFace);
    vcl::SetPropText(*c, "Ctl3D", "False");
    EXPECT_EQ(vcl::GetPropText(*c, "BevelKind"), "bkTile");
    // The mark sits left of the drop-down button.
    c->SetWidth(145);
    auto pts = c->MarkPoints();
    EXPECT_LT(pts[2], 145 - 1 - 1);
}

TEST(ComboBox, MarkCornersByStyleAndLook) {
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    c->SetWidth(145);
    const int s = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(c->MarkPoints(),
              (std::array<int, 6>{145 - 1 - s - 2 - 5, 2, 145 - 1 - s - 2, 2, 145 - 1 - s - 2, 7}));
    vcl::SetPropText(*c, "Style", "csSimple");
    EXPECT_EQ(c->MarkPoints(), (std::array<int, 6>{137, 2, 142, 2, 142, 7}));
    vcl::SetPropText(*c, "Ctl3D", "False");
    EXPECT_EQ(c->MarkPoints(), (std::array<int, 6>{138, 1, 143, 1, 143, 6}));
}

// The mark is drawn above the box in every style, over the inner edit of an editable one too.
TEST(ComboBox, MarkIsDrawnOverEveryStyle) {
    TFormFixture f;
    auto* c = f.Make<Te3_ComboBox>();
    c->SetBounds(0, 0, 145, 24);
    vcl::SetPropText(*c, "MnShow", "True");
    // Each change of style after the first makes or drops the inner edit anew.
    for (const char* style :
         {"csDropDownList", "csDropDown", "csSimple", "csDropDownList", "csDropDown"}) {
        SCOPED_TRACE(style);
        vcl::SetPropText(*c, "Style", style);
        const auto p = c->MarkPoints();  // the right angle at (p[2], p[3])
        EXPECT_EQ(e3test::PixelAt(e3test::Render(*c), p[2] - 1, p[3] + 1).rgb(),
                  QColor(Qt::red).rgb());
        // The mark's layer (it lets the mouse through) lies above every other part of the box.
        QWidget* top = nullptr;
        for (QObject* o : c->Peer()->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) top = w;
        ASSERT_NE(top, nullptr);
        EXPECT_TRUE(top->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

TEST(CComboBox, CodesAndTexts) {
    TFormFixture f;
    auto* cc = f.Make<Te3_CComboBox>();
    std::vector<std::string> log;
    e3test::Record(*cc, "OnChange", log, "change");
    vcl::SetPropText(*cc, "_Items", "at<|>Austria\nbe<|>Belgium");
    EXPECT_EQ(cc->Codes(), (std::vector<std::string>{"AT", "BE"}));
    EXPECT_EQ(vcl::GetPropText(*cc, "_Items"), "AT=Austria\r\nBE=Belgium\r\n");
    ASSERT_NE(cc->CodeEdit(), nullptr);
    EXPECT_EQ(cc->CodeEdit()->Owner(), cc);
    EXPECT_EQ(cc->CodeEdit()->Parent(), cc->Parent());
    // Typing a code selects its entry.
    Type(*cc->CodeEdit(), "b");
    EXPECT_EQ(cc->CodeEdit()->Text(), "B");
    EXPECT_EQ(cc->Text(), "Belgium");
    Type(*cc->CodeEdit(), "e");
    EXPECT_EQ(cc->CodeEdit()->Text(), "BE");
    EXPECT_EQ(cc->Text(), "Belgium");
    Type(*cc->CodeEdit(), "y");
    EXPECT_EQ(cc->CodeEdit()->Text(), "BE");  // CodeLength 2
    cc->CodeEdit()->SelectAll();
    Type(*cc->CodeEdit(), "x");
    EXPECT_EQ(cc->CodeEdit()->Text(), "X");
    EXPECT_EQ(cc->ItemIndex(), -1);
    log.clear();
    cc->CodeExit();
    EXPECT_EQ(cc->CodeEdit()->Text(), "");
    EXPECT_EQ(log, std::vector<std::string>{"change"});
    // Picking from the list shows the code.
    log.clear();
    auto* box = dynamic_cast<QComboBox*>(cc->Peer());
    ASSERT_NE(box, nullptr);
    emit box->activated(0);
    EXPECT_EQ(cc->Code(), "AT");
    EXPECT_EQ(log, std::vector<std::string>{"change"});
    // Text selects without regard to case; an unknown text deselects and empties the code.
    cc->SetText("BELGIUM");
    EXPECT_EQ(cc->Code(), "BE");
    cc->SetText("Narnia");
    EXPECT_EQ(cc->ItemIndex(), -1);
    EXPECT_EQ(cc->Code(), "");
    // Delete in the list deselects.
    cc->SetCode("AT");
    EXPECT_EQ(cc->Text(), "Austria");
    Key(*cc, Qt::Key_Delete);
    EXPECT_EQ(cc->ItemIndex(), -1);
}

TEST(CComboBox, SortingKeepsTheSelection) {
    TFormFixture f;
    auto* cc = f.Make<Te3_CComboBox>();
    vcl::SetPropText(*cc, "_Items", "zz<|>Albania\nbe<|>Belgium\nat<|>Austria");
    cc->SetCode("BE");
    vcl::SetPropText(*cc, "Sorted", "stText");
    EXPECT_EQ(cc->Items(), (std::vector<std::string>{"Albania", "Austria", "Belgium"}));
    EXPECT_EQ(cc->Codes(), (std::vector<std::string>{"ZZ", "AT", "BE"}));
    EXPECT_EQ(cc->Text(), "Belgium");
    vcl::SetPropText(*cc, "Sorted", "stCode");
    EXPECT_EQ(cc->Codes(), (std::vector<std::string>{"AT", "BE", "ZZ"}));
    EXPECT_EQ(cc->Text(), "Belgium");
}

TEST(CComboBox, LayoutOfTheCodeField) {
    TFormFixture f;
    auto* cc = f.Make<Te3_CComboBox>();
    vcl::SetPropText(*cc, "Left", "10");
    EXPECT_EQ(cc->OuterWidth(), 185);
    EXPECT_EQ(cc->Left(), 60);
    EXPECT_EQ(cc->CodeEdit()->Left(), 10);
    EXPECT_EQ(cc->CodeEdit()->Width(), 50);
    vcl::SetPropText(*cc, "VisibleCode", "False");
    EXPECT_EQ(cc->Left(), 10);
    EXPECT_EQ(cc->Width(), 185);
    EXPECT_EQ(cc->CodeEdit()->Height(), 0);
    EXPECT_FALSE(cc->CodeEdit()->Visible());
    vcl::SetPropText(*cc, "VisibleCode", "True");
    EXPECT_EQ(cc->Width(), 135);
    EXPECT_EQ(cc->CodeEdit()->Height(), cc->Height());
}

// The code field stays just before its list in the tab order whenever TabOrder is written.
TEST(CComboBox, CodeFieldPrecedesTheListInTabOrder) {
    TFormFixture f;
    auto* first = f.Make<Te3_Edit>();
    auto* cc = f.Make<Te3_CComboBox>();
    auto* last = f.Make<Te3_Edit>();
    vcl::SetPropText(*cc, "TabOrder", "0");
    EXPECT_EQ(cc->CodeEdit()->TabOrder() + 1, cc->TabOrder());
    vcl::SetPropText(*cc, "TabOrder", "10");  // beyond the end: last
    EXPECT_EQ(cc->CodeEdit()->TabOrder() + 1, cc->TabOrder());
    EXPECT_GT(cc->CodeEdit()->TabOrder(), first->TabOrder());
    EXPECT_GT(cc->CodeEdit()->TabOrder(), last->TabOrder());
    EXPECT_EQ(vcl::GetPropText(*cc, "TabOrder"), std::to_string(cc->TabOrder()));
}

TEST(CComboBox, LockAndPanel) {
    TFormFixture f;
    auto* panel = f.Make<Te3_Panel>();
    auto* cc = f.Make<Te3_CComboBox>(panel);
    panel->SetEnabled(false);
    EXPECT_FALSE(cc->Enabled());
    // The panel skips the code field; it follows its combo box.
    EXPECT_FALSE(cc->CodeEdit()->Enabled());
    vcl::SetPropText(*cc, "LockedEdit", "True");
    EXPECT_FALSE(cc->CodeEdit()->Enabled());
    vcl::SetPropText(*cc, "LockedEdit", "False");
    EXPECT_TRUE(cc->CodeEdit()->Enabled());
    EXPECT_FALSE(cc->Enabled());
}

TEST(CComboBox, FrenchFoldsEveryCharacter) {
    EXPECT_EQ(FrenchFold("\xC3\xA2\xC3\xA6\xC3\xA7\xC3\xA8\xC3\xA9\xC3\xAE\xC3\xB4\xC3\xBB"),
              "aaceeiou");
    TFormFixture f;
    auto* cc = f.Make<Te3_CComboBox>();
    vcl::SetPropText(*cc, "_Items", "a<|>Crete\nb<|>Cr\xC3\xA8te");
    cc->SetText("Cr\xC3\xA8te");
    vcl::SetPropText(*cc, "French", "True");
    EXPECT_EQ(cc->Text(), "Crete");
}

}  // namespace
}  // namespace e3
