// The component model: published properties, ownership, notifications, layout, keys.
#include <gtest/gtest.h>
#include <climits>
#include <memory>

#include "e3ClientForm.h"
#include "e3Edit.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"
#include "g3Resources.h"
#include "g3TranslatableRegistry.h"
#include "vclForms.h"
#include "vclKeys.h"

using namespace vcl;

// Property names are matched regardless of case on both write and read, so "wIdTh" sets the Width
// that "WIDTH" reads back. An unknown name gives a null lookup on read and throws EPropertyError
// on write, rather than being ignored.
TEST(Vcl, PropertyLookupIsCaseInsensitiveAndInherited) {
    TForm f(nullptr);
    e3::Te3_Edit* e = new e3::Te3_Edit(&f);
    SetPropText(*e, "wIdTh", "77");
    EXPECT_EQ(e->Width(), 77);
    EXPECT_EQ(GetPropText(*e, "WIDTH"), "77");
    EXPECT_NE(GetPropInfo(*e, "lockededit"), nullptr);  // text-form class
    EXPECT_EQ(GetPropInfo(*e, "NoSuchThing"), nullptr);
    EXPECT_THROW(SetPropText(*e, "NoSuchThing", "1"), EPropertyError);
}

// Enum and set properties are parsed from their names, and sets are accepted with brackets and
// spaces. A set reads back as a bare comma list, so "[akLeft, akRight]" returns "akLeft,akRight".
// Colours are accepted as names or as numbers, and a number that matches a named colour reads back
// as that name.
TEST(Vcl, EnumSetAndColourConversions) {
    TForm f(nullptr);
    auto* p = new e3::Te3_Panel(&f);
    SetPropText(*p, "Align", "alClient");
    EXPECT_EQ(p->Align(), alClient);
    SetPropText(*p, "Anchors", "[akLeft, akRight]");
    EXPECT_EQ(p->Anchors(), akLeft | akRight);
    EXPECT_EQ(GetPropText(*p, "Anchors"), "akLeft,akRight");
    SetPropText(*p, "Color", "clRed");
    EXPECT_EQ(p->Color(), clRed);
    SetPropText(*p, "Color", "-16777201");
    EXPECT_EQ(GetPropText(*p, "Color"), "clBtnFace");
    // Any name that is not a member of the enum or set type throws EConvertError, even when the
    // other members of the list are valid.
    EXPECT_THROW(SetPropText(*p, "Align", "alSideways"), EConvertError);
    EXPECT_THROW(SetPropText(*p, "Anchors", "akLeft,akNowhere"), EConvertError);
}

TEST(Vcl, EventPropertiesAreTyped) {
    TForm f(nullptr);
    auto* b = new e3::Te3_SpeedButton(&f);
    int clicks = 0;
    // MakeMethod tags the handler with its event type name, and SetPropValue checks that tag
    // against the property's type. A TKeyEvent therefore cannot be stored in an OnClick property,
    // even though both are handlers.
    SetPropValue(*b, "OnClick",
                 MakeMethod("TNotifyEvent", TNotifyEvent([&](TObject*) { ++clicks; })));
    b->Click();
    EXPECT_EQ(clicks, 1);
    TMethod wrong = MakeMethod("TKeyEvent", TKeyEvent([](TObject*, uint16_t&, TShiftState) {}));
    EXPECT_THROW(SetPropValue(*b, "OnClick", wrong), EConvertError);
}

TEST(Vcl, OwnerFreesOwnedAndNotifies) {
    // The watcher has no owner, so it is not freed by the form. It lives on the stack until the
    // end of the test and records each component reported to it as removed.
    struct TWatcher : TComponent {
        TWatcher() : TComponent(nullptr) {}
        std::vector<TComponent*> Removed;
        void Notification(TComponent* c, TOperation op) override {
            if (op == TOperation::opRemove) Removed.push_back(c);
        }
    } watcher;
    auto* f = new TForm(nullptr);
    auto* panel = new e3::Te3_Panel(f);
    panel->SetParent(f);
    auto* label = new e3::Te3_Label(f);  // owned by the form, parented by the panel
    label->SetParent(panel);
    label->FreeNotification(&watcher);
    // The label is owned by the form but destroyed through its parent panel. It should report its
    // removal exactly once, and the form's owned list should drop both the panel and the label,
    // leaving a count of 0.
    delete panel;  // the panel takes its child controls with it
    ASSERT_EQ(watcher.Removed.size(), 1u);
    EXPECT_EQ(watcher.Removed[0], label);
    EXPECT_EQ(f->ComponentCount(), 0);
    delete f;
}

TEST(Vcl, DuplicateNameIsRefused) {
    TForm f(nullptr);
    auto* a = new e3::Te3_Edit(&f);
    auto* b = new e3::Te3_Edit(&f);
    a->SetName("edtA");
    // Names are unique within an owner regardless of case, so "EDTA" collides with "edtA".
    EXPECT_THROW(b->SetName("EDTA"), EVclError);
}

TEST(Vcl, AlignAndAnchorsLayout) {
    TForm f(nullptr);
    f.SetBounds(0, 0, 400, 300);
    auto* top = new e3::Te3_Panel(&f);
    top->SetParent(&f);
    top->SetHeight(40);
    top->SetAlign(alTop);
    auto* left = new e3::Te3_Panel(&f);
    left->SetParent(&f);
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* client = new e3::Te3_Panel(&f);
    client->SetParent(&f);
    client->SetAlign(alClient);
    // On a 400x300 form, the alTop panel spans the full width of 400. The alLeft panel starts
    // below it at 40 and gets the remaining 300-40=260 of height. The alClient panel fills what is
    // left: left 100, width 400-100=300.
    EXPECT_EQ(top->Width(), 400);
    EXPECT_EQ(left->Top(), 40);
    EXPECT_EQ(left->Height(), 260);
    EXPECT_EQ(client->Left(), 100);
    EXPECT_EQ(client->Width(), 300);
    auto* btn = new e3::Te3_SpeedButton(&f);
    btn->SetParent(client);
    btn->SetBounds(200, 200, 50, 20);
    btn->SetAnchors(akRight | akBottom);
    auto* edt = new e3::Te3_Edit(&f);
    edt->SetParent(client);
    edt->SetBounds(10, 10, 100, 21);
    edt->SetAnchors(akLeft | akTop | akRight);
    // Growing the form to 500x350 adds 100 to the width and 50 to the height. The client becomes
    // 400x310. The button anchored right and bottom moves by those amounts, from 200,200 to
    // 300,250. The edit anchored left, top and right keeps Left 10 and stretches from 100 to 200
    // wide.
    f.SetBounds(0, 0, 500, 350);
    EXPECT_EQ(client->Width(), 400);
    EXPECT_EQ(client->Height(), 310);
    EXPECT_EQ(btn->Left(), 300);
    EXPECT_EQ(btn->Top(), 250);
    EXPECT_EQ(edt->Width(), 200);
    EXPECT_EQ(edt->Left(), 10);
}

TEST(Vcl, KeyTable) {
    // Letters and main-row digits map to their character codes. A keypad digit, flagged by the
    // second argument, maps to a different code than the same digit on the main row.
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_A, false), 'A');
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_5, false), '5');
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_5, true), 101);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Plus, true), VK_ADD);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_F5, false), 116);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Return, false), VK_RETURN);
    EXPECT_EQ(QtKeyToVirtualKey(Qt::Key_Delete, false), VK_DELETE);
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier), ssShift | ssCtrl);
}

TEST(Vcl, ColoursMapToQt) {
    // ColorToQColor gives an invalid QColor only for clNone. A system colour such as clBtnFace
    // still resolves to a valid colour.
    EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ColorToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_EQ(QColorToColor(QColor(0, 128, 0)), clGreen);
    EXPECT_TRUE(ColorToQColor(clBtnFace).isValid());
    EXPECT_FALSE(ColorToQColor(clNone).isValid());
}

TEST(Vcl, AbsurdFontHeightsReachQtBounded) {
    TFont f;
    struct Case {
        int Height;
        int Pixels;
    } cases[] = {{-16, 16},
                 {12, 12},
                 {-2000000000, TFont::kMaxFontPixels},
                 {INT_MIN, TFont::kMaxFontPixels}};
    for (const auto& c : cases) {
        f.SetHeight(c.Height);
        EXPECT_EQ(f.Height(), c.Height);  // kept as set
        EXPECT_EQ(f.ToQFont().pixelSize(), c.Pixels) << c.Height;
    }
}

TEST(Conventions, EnabledWishOnDisabledPanel) {
    TForm f(nullptr);
    auto* panel = new e3::Te3_Panel(&f);
    panel->SetParent(&f);
    auto* label = new e3::Te3_Label(&f);
    label->SetParent(panel);
    // Disabling a panel disables its children. A child's own SetEnabled(true) is kept as a wish
    // but stays held back until the parent is enabled again.
    panel->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    label->SetEnabled(true);
    EXPECT_FALSE(label->Enabled());  // held back, but the wish is kept
    EXPECT_TRUE(label->EnabledWish());
    panel->SetEnabled(true);
    EXPECT_TRUE(label->Enabled());
    // A child that was itself disabled stays disabled through the parent's disable and enable
    // cycle. The panel also no longer reports itself as in the middle of enabling.
    label->SetEnabled(false);
    panel->SetEnabled(false);
    panel->SetEnabled(true);
    EXPECT_FALSE(label->Enabled());
    EXPECT_FALSE(panel->Enabling());
}

TEST(Conventions, LockedEditRestoresReadOnly) {
    TForm f(nullptr);
    auto* panel = new e3::Te3_Panel(&f);
    panel->SetParent(&f);
    auto* ro = new e3::Te3_Edit(&f);
    ro->SetParent(panel);
    ro->SetReadOnly(true);
    auto* rw = new e3::Te3_Edit(&f);
    rw->SetParent(panel);
    // Locking the panel makes every child edit read-only. Unlocking restores each edit's earlier
    // ReadOnly value, so ro stays read-only and rw becomes writable again.
    panel->SetLockedEdit(true);
    EXPECT_TRUE(ro->ReadOnly());
    EXPECT_TRUE(rw->ReadOnly());
    EXPECT_TRUE(rw->LockedEdit());
    panel->SetLockedEdit(false);
    EXPECT_TRUE(ro->ReadOnly());
    EXPECT_FALSE(rw->ReadOnly());
}

TEST(Conventions, TranslatableTableFilledWithoutWidgets) {
    // Registration alone fills the translatable table; no widget needs to exist. Lookups follow
    // inheritance between class names. A sample instance made without a parent has no peer but
    // answers from the same table.
    e3::RegisterControlClasses();
    EXPECT_TRUE(g3::IsTranslatable("Te3_Label", "Caption"));
    EXPECT_TRUE(g3::IsTranslatable("Te3_Edit", "Hint"));
    EXPECT_FALSE(g3::IsTranslatable("Te3_Edit", "Text"));
    EXPECT_TRUE(g3::IsTranslatable("Te3_SpeedButton", "capt"));
    EXPECT_TRUE(g3::InheritsFromClassName("Te3_Panel", "Te3CustomPanel"));
    e3::Te3_Label sample(nullptr);  // a sample instance needs no parent and no widget
    EXPECT_TRUE(sample.PropertyIsTranslatable("Hint"));
    EXPECT_FALSE(sample.HasPeer());
}

// The server side's translation and the controls answer from the same table: for every class
// the client registers, the engine's answer is the answer of a sample instance.
TEST(Conventions, EngineAnswersAsTheControlsForEveryRegisteredClass) {
    e3::RegisterClientClasses();
    // The empty string and the near-miss "Tex" sit beside the real property names, so both sides
    // must also agree on names that are not properties.
    const char* const props[] = {"Caption", "Hint",  "Items", "ItemsString",
                                 "Text",    "Lines", "capt",  "UnicodeCaption",
                                 "",        "Tex"};
    int compared = 0;
    for (const e3::TTranslatableClass& row : e3::TranslatableClasses()) {
        ASSERT_TRUE(g3::IsClassRegistered(row.Name)) << row.Name;
        EXPECT_EQ(g3::IsFormOrFrameClass(row.Name), row.FormOrFrame) << row.Name;
        const vcl::TClassInfo* cls = vcl::FindClass(row.Name);
        // Classes without a factory cannot produce a sample instance. They are still checked for
        // registration and form/frame status, but their properties are not compared.
        if (!cls || !cls->Factory()) continue;
        std::unique_ptr<vcl::TComponent> sample(cls->Factory()(nullptr));
        for (const char* p : props) {
            EXPECT_EQ(g3::IsTranslatable(row.Name, p), e3::IsTranslatableProperty(sample.get(), p))
                << row.Name << "." << p;
            ++compared;
        }
    }
    // With ten names per class, more than 500 comparisons means over fifty classes were actually
    // instantiated. An empty registry, or one where nearly every class was skipped, would fail
    // here.
    EXPECT_GT(compared, 500);
}

// The bitmaps the controls draw are held in the control library; the client gives them to the
// program's resources as well, so that the engine delivers them by name.
TEST(Conventions, LibraryBitmapsAreProgramResources) {
    e3::RegisterClientClasses();
    // Each bitmap must start with the PNG signature, whose bytes 1 to 3 spell "PNG". Lookup is
    // case-insensitive, and the same bytes must be reachable as the program resource named after
    // the image with "_png" appended.
    for (const char* name : {"ASC", "DESC", "RIGHT", "NEW", "DELETE"}) {
        const std::string_view png = e3::LibraryImagePng(name);
        ASSERT_GT(png.size(), 8u) << name;
        EXPECT_EQ(png.substr(1, 3), "PNG") << name;
        EXPECT_EQ(e3::LibraryImagePng(vcl::LowerCase(name)), png) << name;
        std::string bytes;
        ASSERT_TRUE(g3::LoadProgramResource(std::string(name) + "_png", bytes)) << name;
        EXPECT_EQ(bytes, png) << name;
    }
    EXPECT_TRUE(e3::LibraryImagePng("up_").empty());  // asked for by the navigation bar, not held
}

TEST(Vcl, ParentFontFollowsTheParent) {
    TForm f(nullptr);
    auto* panel = new e3::Te3_Panel(&f);
    panel->SetParent(&f);
    auto* label = new e3::Te3_Label(&f);
    label->SetParent(panel);
    auto* own = new e3::Te3_Label(&f);
    own->SetParent(panel);
    // Setting a size on the label's own font clears its ParentFont. Only the other label therefore
    // picks up the form's font through the panel.
    own->Font()->SetSize(20);  // a font of its own
    EXPECT_FALSE(own->ParentFont());
    f.Font()->SetName("DejaVu Sans");
    f.Font()->SetSize(12);
    EXPECT_EQ(label->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(label->Font()->Size(), 12);
    EXPECT_TRUE(label->ParentFont());
    EXPECT_EQ(own->Font()->Size(), 20);
    // Turning ParentFont back on replaces the label's own size 20 with the inherited 12.
    SetPropText(*own, "ParentFont", "True");
    EXPECT_EQ(own->Font()->Size(), 12);
}

// The Cursor property is the pointer over the control; crDefault gives the control its own
// pointer back (an edit's I-beam).
TEST(Vcl, CursorIsThePointerOverTheControl) {
    TForm f(nullptr);
    auto* lbl = new e3::Te3_Label(&f);
    lbl->SetParent(&f);
    auto* edt = new e3::Te3_Edit(&f);
    edt->SetParent(&f);
    const Qt::CursorShape edtOwn = edt->Peer()->cursor().shape();
    const bool edtHadOwn = edt->Peer()->testAttribute(Qt::WA_SetCursor);
    struct Case {
        const char* Value;
        Qt::CursorShape Shape;
    } cases[] = {
        {"crHandPoint", Qt::PointingHandCursor},
        {"crHourGlass", Qt::WaitCursor},
        {"crIBeam", Qt::IBeamCursor},
        {"-22", Qt::SizeAllCursor},
        {"crArrow", Qt::ArrowCursor},
        {"crNo", Qt::ForbiddenCursor},
    };
    for (const auto& c : cases) {
        // Each cursor value is applied to both a label and an edit. Values are accepted by name or
        // by number, and the shape is checked on the Qt peer.
        for (TControl* ctl : std::initializer_list<TControl*>{lbl, edt}) {
            SetPropText(*ctl, "Cursor", c.Value);
            EXPECT_EQ(ctl->Peer()->cursor().shape(), c.Shape) << ctl->ClassName() << c.Value;
        }
    }
    // crDefault clears the set cursor, so the label loses WA_SetCursor. The edit gets back exactly
    // the shape and attribute state it had before any cursor was set.
    SetPropText(*lbl, "Cursor", "crDefault");
    SetPropText(*edt, "Cursor", "crDefault");
    EXPECT_FALSE(lbl->Peer()->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(edt->Peer()->testAttribute(Qt::WA_SetCursor), edtHadOwn);
    EXPECT_EQ(edt->Peer()->cursor().shape(), edtOwn);
    // A control given its cursor before its window exists shows it once it has one.
    auto* late = new e3::Te3_Label(&f);
    // The cursor is stored before the label has a parent or a peer, and it must be applied to the
    // peer once SetParent creates it.
    late->SetCursor(-21);
    late->SetParent(&f);
    EXPECT_EQ(late->Peer()->cursor().shape(), Qt::PointingHandCursor);
}
