// Property paths and component names: the conversion table, sets, collections, "_FREE".
#include "ClientTestEnv.h"
#include "TextForms.h"
#include "e3Edit.h"
#include "e3Events.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3Unicode.h"
#include "g3ClientPaths.h"
#include "u3Clock.h"
#include "u3Convert.h"
#include "vclCollections.h"

using namespace e3;
using e3test::ClientTest;

namespace {

// A component with a growing column collection, as data-list grids have.
class TColumnItem : public vcl::TCollectionItem {
    VCL_CLASS(TColumnItem)
public:
    using vcl::TCollectionItem::TCollectionItem;
    // Columns added by growth keep this default width, which the test reads back as 64.
    int Width = 64;
};
// The factory lambda builds a TColumnItem for each added item. GrowsOnIndex returning true lets an
// index past the end add items up to it.
class TGrowingColumns : public vcl::TCollection {
public:
    TGrowingColumns()
        : vcl::TCollection([](vcl::TCollection* c) { return std::make_unique<TColumnItem>(c); }) {}
    bool GrowsOnIndex() const override { return true; }
};
class TGridLike : public vcl::TComponent {
    VCL_CLASS(TGridLike)
public:
    // The constructor adds one column, so a path with Columns[3] grows the count from 1 to 4.
    explicit TGridLike(TComponent* o) : vcl::TComponent(o) { Columns.Add(); }
    TGrowingColumns Columns;
};

// A function-local static built once by the lambda registers Width as an integer property. Its
// setter narrows the int64 value to int.
vcl::TClassInfo& TColumnItem::StaticClass() {
    static vcl::TClassInfo info = [] {
        vcl::TClassInfo c("TColumnItem", &vcl::TCollectionItem::StaticClass());
        vcl::TPropBuilder<TColumnItem>(c).Int(
            "Width", [](TColumnItem& x) { return x.Width; },
            [](TColumnItem& x, int64_t v) { x.Width = static_cast<int>(v); });
        return c;
    }();
    return info;
}
vcl::TClassInfo& TGridLike::StaticClass() {
    static vcl::TClassInfo info = [] {
        vcl::TClassInfo c("TGridLike", &vcl::TComponent::StaticClass());
        // Columns is registered with a getter and a null setter, so paths can go into the
        // collection but cannot replace it.
        vcl::TPropBuilder<TGridLike>(c).Object(
            "Columns", [](TGridLike& x) { return static_cast<vcl::TPersistent*>(&x.Columns); },
            nullptr);
        return c;
    }();
    return info;
}

// Each test gets a form registered with the client as "FormMain" and made the current form, with
// an edit and a panel parented to it. Set and Get pass the component's own class name; the two
// path functions take their arguments in different orders.
class PathTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Form = new Te3_ClientForm(&vcl::Application());
        Form->SetName("FormMain");
        Client->Forms().Add("FormMain", Form);
        Client->SetCurrentForm(Form);
        Edit = new Te3_Edit(Form);
        Edit->SetName("edtName");
        Edit->SetParent(Form);
        Panel = new Te3_Panel(Form);
        Panel->SetName("pnlMain");
        Panel->SetParent(Form);
    }
    void Set(vcl::TComponent* c, const std::string& path, const std::string& value) {
        SetPropertyPath(c, path, c->ClassName(), value);
    }
    std::string Get(vcl::TComponent* c, const std::string& path) {
        return GetPropertyPath(c->ClassName(), path, c);
    }
    Te3_ClientForm* Form = nullptr;
    Te3_Edit* Edit = nullptr;
    Te3_Panel* Panel = nullptr;
};

}  // namespace

// Booleans take 0, 1 or True/False in any case and read back in lower case. On this edit
// PasswordChar takes a number as a code and a single character, even a digit, as that character:
// "A" gives 65, "9" gives 57, "42" gives 42. Align takes an identifier or an ordinal, so 5 reads
// as alClient and 0 as alNone. Sets are comma lists, and an empty list sets no flags.
TEST_F(PathTest, ConversionTable) {
    struct Case {
        const char* Path;
        const char* Value;
        const char* ReadBack;
    } cases[] = {
        {"Width", "150", "150"},
        {"Enabled", "0", "false"},
        {"Enabled", "1", "true"},
        {"Enabled", "False", "false"},
        {"Enabled", "True", "true"},
        {"Enabled", "true", "true"},
        {"PasswordChar", "42", "42"},
        {"PasswordChar", "A", "65"},
        {"PasswordChar", "9", "57"},
        {"Align", "alClient", "alClient"},
        {"Align", "5", "alClient"},
        {"Anchors", "akLeft,akTop", "akLeft,akTop"},
        {"Font.Style", "fsBold,fsItalic", "fsBold,fsItalic"},
        {"Font.Style", "", ""},
        {"Text", "a line||next", "a line||next"},
        {"Color", "clRed", "clRed"},
        {"Align", "0", "alNone"},
        {"PasswordChar", "\xE2\x80\xA2", "8226"},  // "•", one character
    };
    for (const auto& c : cases) {
        Set(Edit, c.Path, c.Value);
        EXPECT_EQ(Get(Edit, c.Path), c.ReadBack) << c.Path << "=" << c.Value;
    }
    // Sets that succeed log nothing.
    EXPECT_TRUE(CorbaLog().empty());
}

// The Unicode edit's password character reads back as the character itself (empty for none),
// whether a text form, a reply or a path set it, by its code or as the character; what it reads
// sets it again unchanged. The class library's edit keeps reading the code.
TEST_F(PathTest, UnicodeEditPasswordCharReadsAsItsCharacter) {
    auto* wide = new Te3_UnicodeEdit(Form);
    wide->SetName("uedPassword");
    wide->SetParent(Form);
    struct Case {
        const char* Value;
        const char* ReadBack;
        int Code;
    } cases[] = {
        {"9679", "\xE2\x97\x8F", 0x25CF},  // U+25CF by its code
        {"\xE2\x97\x8F", "\xE2\x97\x8F", 0x25CF},
        {"42", "*", '*'},
        {"*", "*", '*'},
        {"A", "A", 'A'},
        {"9", "9", '9'},
        {"0", "", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        for (bool byReply : {false, true}) {
            // Setting 35 before each case means a case that clears or sets a code is seen changing
            // the value, not just keeping the last one.
            Set(wide, "PasswordChar", "35");  // "#" before each case
            if (byReply)
                e3test::ApplyReply({{"uedPassword.PasswordChar", c.Value}});
            else
                Set(wide, "PasswordChar", c.Value);
            // Each case is applied once as a reply and once as a path set, and both must give the
            // same code.
            EXPECT_EQ(wide->PasswordChar(), c.Code) << c.Value << (byReply ? " (reply)" : "");
            EXPECT_EQ(Get(wide, "PasswordChar"), c.ReadBack) << c.Value;
            EXPECT_EQ(Get(Form, "uedPassword.PasswordChar"), c.ReadBack) << c.Value;
            EXPECT_EQ(vcl::GetPropText(*wide, "PasswordChar"), c.ReadBack) << c.Value;
            // This round trip holds because a one-character value is taken as the character: "*"
            // sets the code 42 again, and "9" sets '9', not code 9.
            Set(wide, "PasswordChar", Get(wide, "PasswordChar"));
            EXPECT_EQ(wide->PasswordChar(), c.Code) << "read back and set again: " << c.Value;
        }
    }
    // An event message carries the character as it reads.
    Set(wide, "PasswordChar", "9679");
    // WritePropertyValue writes the value into a memory stream as an event message would. The
    // stream is rewound before it is read.
    g3::TMemoryTextStream message;
    WritePropertyValue(wide->ClassName(), "PasswordChar", wide, message);
    message.Seek(0, 0);
    EXPECT_EQ(message.ReadString(), "\xE2\x97\x8F");
    // The class library's edit still reads back the code.
    Set(Edit, "PasswordChar", "42");
    EXPECT_EQ(Get(Edit, "PasswordChar"), "42");
    EXPECT_TRUE(CorbaLog().empty());
}

// A value that does not convert leaves the property as it was and adds a log line naming the
// value, the property and the object. "Cann't" is matched as the log spells it.
TEST_F(PathTest, UnconvertibleValueIsLoggedAndSkipped) {
    Set(Edit, "Width", "150");
    Set(Edit, "Width", "wide");
    EXPECT_EQ(Edit->Width(), 150);
    Set(Edit, "Align", "alSideways");
    EXPECT_EQ(Edit->Align(), vcl::alNone);
    // Ordinals and set bits the property does not have never reach the control.
    Set(Edit, "Align", "99");
    Set(Edit, "Align", "-1");
    EXPECT_EQ(Edit->Align(), vcl::alNone);
    Set(Edit, "Anchors", "3");
    Set(Edit, "Anchors", "1024");
    EXPECT_EQ(Get(Edit, "Anchors"), "akLeft,akTop");
    std::string log = CorbaLog();
    EXPECT_NE(log.find(": Cann't set value wide of property Width for object edtName"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Cann't set value alSideways of property Align"), std::string::npos);
    EXPECT_NE(log.find("Cann't set value 99 of property Align"), std::string::npos);
    EXPECT_NE(log.find("Cann't set value 1024 of property Anchors"), std::string::npos);
    // The line opens with the date of the process clock.
    u3::TFakeClock clock(u3::EncodeDate(2026, 3, 7) + 0.5);
    u3::SetClock(&clock);
    Set(Edit, "Width", "narrow");
    u3::SetClock(nullptr);
    EXPECT_NE(CorbaLog().find("07.03.2026: Cann't set value narrow of property Width for object "
                              "edtName"),
              std::string::npos);
}

// A name that finds no component clears ActiveControl instead of keeping the previous control.
TEST_F(PathTest, ObjectReferencesByName) {
    Set(Form, "ActiveControl", "edtName");
    EXPECT_EQ(Form->ActiveControl(), Edit);
    Set(Form, "ActiveControl", "nil");
    EXPECT_EQ(Form->ActiveControl(), nullptr);
    Set(Form, "ActiveControl", "edtName");
    Set(Form, "ActiveControl", "noSuchControl");
    EXPECT_EQ(Form->ActiveControl(), nullptr);
}

// On a form, the first part of a dotted path names a component, compared without case. A missing
// component reads as an empty string.
TEST_F(PathTest, FormPathsReachComponents) {
    Set(Form, "edtName.Text", "hello");
    EXPECT_EQ(Edit->Text(), "hello");
    EXPECT_EQ(Get(Form, "EDTNAME.TEXT"), "hello");
    Set(Form, "pnlMain.Font.Size", "12");
    EXPECT_EQ(Panel->Font()->Size(), 12);
    EXPECT_EQ(Get(Form, "missing.Text"), "");
}

// Growth to index 3 fills items 1 and 2 with the default width. A non-numeric index is ignored and
// adds no items.
TEST_F(PathTest, CollectionIndexGrowsColumns) {
    auto* grid = new TGridLike(Form);
    grid->SetName("grdList");
    Set(grid, "Columns[3].Width", "120");
    ASSERT_EQ(grid->Columns.Count(), 4);
    EXPECT_EQ(static_cast<TColumnItem*>(grid->Columns.Items(3))->Width, 120);
    EXPECT_EQ(static_cast<TColumnItem*>(grid->Columns.Items(1))->Width, 64);
    EXPECT_EQ(Get(grid, "Columns[3].Width"), "120");
    Set(grid, "Columns[x].Width", "5");  // not an index: nothing happens
    EXPECT_EQ(grid->Columns.Count(), 4);
}

// "_FREE" takes the form out of the client's form list and clears the current form. After that
// neither the form nor its components can be found by name.
TEST_F(PathTest, FreeRemovesFormFromClient) {
    Set(Form, "_FREE", "1");
    EXPECT_EQ(Client->Forms().Find("FormMain"), nullptr);
    EXPECT_EQ(Client->CurrentForm(), nullptr);
    EXPECT_EQ(FindClientComponent(nullptr, "FormMain"), nullptr);
    EXPECT_EQ(FindClientComponent(nullptr, "edtName"), nullptr);
}

// With no client event on the stack, freeing a modal form removes it from the client's list at
// once. The object itself is only deleted once its modal loop has returned and events are
// processed again, which TFreeWatch reports through Gone.
TEST_F(PathTest, ModalFormFreedOutsideAnyEventWaitsForItsLoop) {
    e3test::TFreeWatch watch;
    Form->FreeNotification(&watch);
    bool goneInsideLoop = true;
    Driver.OnModal = [&](vcl::TCustomForm& f) {
        FreeClientComponent(Form);  // no event of ours on the stack
        QCoreApplication::processEvents();
        goneInsideLoop = watch.Gone;
        return f.ModalResult();
    };
    Form->CmdShowModal("");
    EXPECT_FALSE(goneInsideLoop);
    EXPECT_EQ(Client->Forms().Find("FormMain"), nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.Gone);
}

// The form's components are searched without case. "Client" names the client itself, and "nil" or
// a blank name gives null.
TEST_F(PathTest, NameResolutionOrder) {
    EXPECT_EQ(FindClientComponent(Form, "EDTNAME"), Edit);
    EXPECT_EQ(FindClientComponent(Form, "Client"), Client);
    EXPECT_EQ(FindClientComponent(Form, "nil"), nullptr);
    EXPECT_EQ(FindClientComponent(Form, "  "), nullptr);
    // A component in an open frame is found from anywhere and cached.
    auto* frame = new Te3_ClientFrame(nullptr);
    frame->SetName("FrameA");
    auto* lbl = new Te3_Label(frame);
    lbl->SetName("lblInFrame");
    Client->Frames().Add("FrameA", frame);
    frame->FreeNotification(Client);
    EXPECT_EQ(FindClientComponent(nullptr, "lblInFrame"), lbl);
    ASSERT_EQ(Client->NameCache().size(), 1u);
    // The cache pairs the found component with the name of the frame holding it.
    EXPECT_EQ(Client->NameCache()[0].second, "FrameA");
    EXPECT_EQ(FindClientComponent(nullptr, "lblInFrame"), lbl);
    delete frame;
    EXPECT_EQ(FindClientComponent(nullptr, "lblInFrame"), nullptr);
}

// Constraints apply at once. The 50 × 50 panel widens to MinWidth 100 and shrinks to MaxHeight 30.
// A width of 20 is raised to 100, while 180 stands because MaxWidth reads 0.
TEST_F(ClientTest, ConstraintsSubPathsLimitTheSize) {
    auto* form = vcl::As<e3::Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* panel = new e3::Te3_Panel(form);
    panel->SetName("pnlLimits");
    panel->SetParent(form);
    panel->SetBounds(0, 0, 50, 50);
    auto set = [&](vcl::TComponent* c, const char* path, const char* value) {
        e3::SetPropertyPath(c, path, c->ClassName(), value);
    };
    set(panel, "Constraints.MinWidth", "100");
    EXPECT_EQ(panel->Width(), 100);  // applied at once
    set(panel, "Constraints.MaxHeight", "30");
    EXPECT_EQ(panel->Height(), 30);
    set(panel, "Width", "20");
    EXPECT_EQ(panel->Width(), 100);
    set(panel, "Width", "180");
    EXPECT_EQ(panel->Width(), 180);
    EXPECT_EQ(e3::GetPropertyPath(panel->ClassName(), "Constraints.MinWidth", panel), "100");
    EXPECT_EQ(e3::GetPropertyPath(panel->ClassName(), "Constraints.MaxWidth", panel), "0");
    set(form, "Constraints.MaxWidth", "300");
    EXPECT_EQ(form->Width(), 300);
}

// "_SectionsAdd" appends a section whose text is the value. A width of 40 is refused while the
// first section's minimum is above it, and is accepted once MinWidth drops to 10. With AllowClick
// off, clicking section 0 does not fire OnSectionClick; only the click on section 1 counts.
TEST_F(ClientTest, HeaderSectionsAreACollectionOnPaths) {
    auto* form = vcl::As<e3::Te3_ClientForm>(Load(e3test::BackupForm()));
    ASSERT_NE(form, nullptr);
    auto* h = new e3::Te3_HeaderControl(form);
    h->SetParent(form);
    auto set = [&](const char* path, const char* value) {
        e3::SetPropertyPath(h, path, h->ClassName(), value);
    };
    auto get = [&](const char* path) { return e3::GetPropertyPath(h->ClassName(), path, h); };
    set("_SectionsAdd", "Name");
    set("_SectionsAdd", "Size");
    EXPECT_EQ(get("Sections.Count"), "2");
    EXPECT_EQ(get("Sections[1].Text"), "Size");
    set("Sections[0].Width", "40");
    EXPECT_EQ(get("Sections[0].Width"), "150");  // not below its minimum
    set("Sections[0].MinWidth", "10");
    set("Sections[0].Width", "40");
    EXPECT_EQ(h->Sections()[0].Width, 40);
    set("Sections[1].Text", "Bytes");
    EXPECT_EQ(h->SectionDisplayText(1), "Bytes");
    int clicks = 0;
    h->SetEvent("OnSectionClick", "TSectionClickEvent",
                vcl::MakeMethod("TSectionClickEvent",
                                e3::TSectionClickEvent([&](vcl::TObject*, int) { ++clicks; })));
    set("Sections[0].AllowClick", "False");
    h->SectionClick(0);
    h->SectionClick(1);
    EXPECT_EQ(clicks, 1);
}

// Cursor properties take the class library's cursor identifiers as well as numbers, from a
// reply as from a text form; they read back as numbers.
TEST_F(PathTest, CursorsByIdentifierOrNumber) {
    // Every identifier maps to one number: crDefault is 0 and the rest are negative. -5 has no
    // identifier, so CursorToIdent gives an empty string for it.
    struct Case {
        const char* Ident;
        int Number;
    } cases[] = {
        {"crDefault", 0},   {"crArrow", -2},      {"crCross", -3},      {"crIBeam", -4},
        {"crSizeNESW", -6}, {"crSizeNS", -7},     {"crSizeNWSE", -8},   {"crSizeWE", -9},
        {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12},      {"crNoDrop", -13},
        {"crHSplit", -14},  {"crVSplit", -15},    {"crMultiDrag", -16}, {"crSQLWait", -17},
        {"crNo", -18},      {"crAppStart", -19},  {"crHelp", -20},      {"crHandPoint", -21},
        {"crSizeAll", -22},
    };
    for (const auto& c : cases) {
        for (const char* prop : {"Cursor", "DragCursor"}) {
            // Resetting to 5 first makes each case change the value. The edit gets the identifier
            // through a reply and the panel gets the number through a path, and both read back as
            // numbers.
            Set(Edit, prop, "5");
            e3test::ApplyReply({{std::string("edtName.") + prop, c.Ident}});
            EXPECT_EQ(Get(Edit, prop), std::to_string(c.Number)) << prop << "=" << c.Ident;
            Set(Panel, prop, "5");
            Set(Panel, prop, std::to_string(c.Number));
            EXPECT_EQ(Get(Panel, prop), std::to_string(c.Number)) << prop << "=" << c.Number;
        }
        int64_t n = 1;
        EXPECT_TRUE(vcl::IdentToCursor(c.Ident, n));
        EXPECT_EQ(n, c.Number);
        EXPECT_EQ(vcl::CursorToIdent(c.Number), c.Ident);
    }
    // The last case, crSizeAll, is still set on the edit after the loop.
    EXPECT_EQ(Edit->Cursor(), -22);
    // Identifiers are compared without case; other words are refused and logged.
    Set(Edit, "Cursor", "CRHANDPOINT");
    EXPECT_EQ(Edit->Cursor(), -21);
    // An unknown identifier keeps -21 and is logged.
    Set(Edit, "Cursor", "crPointer");
    EXPECT_EQ(Edit->Cursor(), -21);
    EXPECT_NE(CorbaLog().find("Cann't set value crPointer of property Cursor"), std::string::npos);
    EXPECT_EQ(vcl::CursorToIdent(-5), "");
}
