// The login, about and main windows as their installed text forms build them: the places, fonts
// and texts a user sees, the border of the login window, and no caption cut off by its control.
#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <string>

#include "ClientTestEnv.h"
#include "vclGraphics.h"

using e3test::ClientTest;

namespace {

// The installed text form of that name, built into a window.
vcl::TCustomForm* LoadInstalled(const std::string& name) {
    // Resolves the form under E3_RESOURCE_DIR, the installed tree, not the per-test Root, so these
    // tests check the forms that ship rather than ones written by WriteForm.
    const std::filesystem::path file =
        std::filesystem::path(E3_RESOURCE_DIR) / "config" / "tfm" / (name + ".tfm");
    // The whole file is read into memory and parsed from there; a missing file gives whatever
    // ReadAll returns, and the callers' ASSERT_NE on the result stops the test.
    g3::TMemoryTextStream s(e3test::ReadAll(file.string()));
    return vcl::As<vcl::TCustomForm>(e3::LoadTextForm(s));
}

vcl::TControl* Ctl(vcl::TComponent* form, const std::string& name) {
    return vcl::As<vcl::TControl>(form->FindComponent(name));
}

std::string Prop(vcl::TComponent* form, const std::string& name, const std::string& prop) {
    vcl::TComponent* c = name.empty() ? form : form->FindComponent(name);
    return c ? vcl::GetPropText(*c, prop) : "<none>";
}

// Showing alone does not lay out the peers; processing events lets alignment, borders and
// auto-size settle before any geometry, mapTo or font metric is read.
void ShowAndSettle(vcl::TCustomForm& form) {
    form.SetVisible(true);
    QCoreApplication::processEvents();
}

// Every visible control lies inside its parent's client area, and every label and radio
// button has room for its caption.
void ExpectNothingClipped(vcl::TCustomForm& form, const std::string& window) {
    // Walks the components the form owns; anything that is not a control, is hidden, or has no
    // parent is skipped.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = vcl::As<vcl::TControl>(form.Components(i));
        if (!c || !c->Visible() || !c->Parent()) continue;
        const std::string where = window + "." + c->Name();
        // Only unaligned controls are held inside the parent's client area. For example, Left 220
        // with Width 200 in a parent whose client width is 400 gives 420 > 400 and fails.
        if (c->Align() == vcl::alNone) {
            EXPECT_GE(c->Left(), 0) << where;
            EXPECT_GE(c->Top(), 0) << where;
            EXPECT_LE(c->Left() + c->Width(), c->Parent()->ClientWidth()) << where;
            EXPECT_LE(c->Top() + c->Height(), c->Parent()->ClientHeight()) << where;
        }
        QWidget* peer = c->Peer();
        if (!peer) continue;
        const QString caption = QString::fromStdString(c->Caption());
        // A radio button's needed width comes from its peer's size hint, which counts the
        // indicator as well as the text. Labels are measured with their peer's font metrics, both
        // across and down.
        if (dynamic_cast<QRadioButton*>(peer)) {
            EXPECT_LE(peer->sizeHint().width(), c->Width()) << where;
        } else if (c->ClassName() == "Te3_Label" && !caption.isEmpty()) {
            const QFontMetrics m(peer->font());
            EXPECT_LE(m.horizontalAdvance(caption), c->Width()) << where;
            EXPECT_LE(m.height(), c->Height()) << where;
        }
    }
}

}  // namespace

TEST_F(ClientTest, LoginWindowHasItsBorderPanelsAndTexts) {
    vcl::TCustomForm* form = LoadInstalled("FMAccess");
    ASSERT_NE(form, nullptr);
    ShowAndSettle(*form);
    EXPECT_EQ(form->Name(), "FMFrmAccess");
    EXPECT_EQ(Prop(form, "", "BorderStyle"), "bsDialog");
    EXPECT_EQ(Prop(form, "", "BorderWidth"), "12");
    EXPECT_EQ(Prop(form, "", "KeyPreview"), "True");
    EXPECT_EQ(Prop(form, "", "Position"), "poScreenCenter");
    // The client area of 288 x 174 lies inside the border of 12 on every side.
    EXPECT_EQ(form->ClientWidth(), 288);
    EXPECT_EQ(form->ClientHeight(), 174);
    // The outer size adds the border on both sides: 288 + 2 * 12 = 312 and 174 + 24 = 198.
    EXPECT_EQ(form->Width(), 288 + 24);
    EXPECT_EQ(form->Height(), 174 + 24);
    // pnlTop sits at (0,0) in client coordinates, so its peer appearing at (12,12) inside the
    // form's peer shows that the border offsets the children.
    const QPoint origin = Ctl(form, "pnlTop")->Peer()->mapTo(form->Peer(), QPoint(0, 0));
    EXPECT_EQ(origin, QPoint(12, 12));

    // Heights chain together: pnlMain starts at 23, under pnlTop, and 23 + 151 = 174 fills the
    // client height. Inside it, pnlCenter's 65 plus pnlBottom's 86 makes 151, consistent with
    // pnlMain's AutoSize.
    const struct {
        const char* Name;
        const char* Parent;
        int Left, Top, Width, Height;
    } panels[] = {
        {"pnlTop", "FMFrmAccess", 0, 0, 288, 23},
        {"pnlMain", "FMFrmAccess", 0, 23, 288, 151},
        {"pnlCenter", "pnlMain", 0, 0, 288, 65},
        {"pnlBottom", "pnlMain", 0, 65, 288, 86},
    };
    for (const auto& p : panels) {
        vcl::TControl* c = Ctl(form, p.Name);
        ASSERT_NE(c, nullptr) << p.Name;
        EXPECT_EQ(c->Parent()->Name(), p.Parent) << p.Name;
        EXPECT_EQ(QRect(c->Left(), c->Top(), c->Width(), c->Height()),
                  QRect(p.Left, p.Top, p.Width, p.Height))
            << p.Name;
    }
    EXPECT_EQ(Prop(form, "pnlMain", "AutoSize"), "True");

    const struct {
        const char* Name;
        const char* Parent;
        const char* Caption;
    } texts[] = {
        {"lblTop", "pnlTop", "Selection"},
        {"lblUsername", "pnlCenter", "User name:"},
        {"lblPassword", "pnlCenter", "Password:"},
        {"rbnProduction", "pnlBottom", " production mode"},
        {"rbnDemo", "pnlBottom", " demo mode"},
        {"btnOK", "pnlBottom", "OK"},
        {"btnCancel", "pnlBottom", "Cancel"},
    };
    for (const auto& t : texts) {
        vcl::TControl* c = Ctl(form, t.Name);
        ASSERT_NE(c, nullptr) << t.Name;
        EXPECT_EQ(c->Parent()->Name(), t.Parent) << t.Name;
        EXPECT_EQ(c->Caption(), t.Caption) << t.Name;
    }
    vcl::TFont* top = Ctl(form, "lblTop")->Font();
    EXPECT_EQ(top->Size(), 10);
    EXPECT_NE(top->Style() & 1, 0) << "bold";
    EXPECT_EQ(Prop(form, "lblUsername", "Alignment"), "taRightJustify");
    EXPECT_EQ(Prop(form, "lblPassword", "Alignment"), "taRightJustify");
    EXPECT_EQ(Prop(form, "edtUsername", "MaxLength"), "20");
    EXPECT_EQ(Prop(form, "edtPassword", "MaxLength"), "20");
    // std::to_string('*') gives the character's code as a decimal string, which is how the form's
    // PasswordChar property is written as text.
    EXPECT_EQ(Prop(form, "edtPassword", "PasswordChar"), std::to_string('*'));
    // If the peer is not a QLineEdit, qobject_cast gives null; ADD_FAILURE records that and lets
    // the remaining checks run. The text is cleared afterwards so the typed value does not remain
    // in the window.
    if (auto* pw = qobject_cast<QLineEdit*>(Ctl(form, "edtPassword")->Peer())) {
        pw->setText("secret");
        EXPECT_EQ(pw->displayText(), "******");
        pw->clear();
    } else {
        ADD_FAILURE() << "the password edit has no line edit";
    }
    EXPECT_EQ(Prop(form, "rbnProduction", "TabOrder"), "0");
    EXPECT_EQ(Prop(form, "rbnDemo", "TabOrder"), "1");
    EXPECT_EQ(Prop(form, "btnCancel", "ModalResult"), "mrCancel");  // 2
    ExpectNothingClipped(*form, "FMFrmAccess");
    // The form is hidden but not deleted; TearDown frees forms the loader gave to the application
    // object.
    form->SetVisible(false);
}

TEST_F(ClientTest, AboutWindowHasItsPanelsFontsAndContactLabels) {
    vcl::TCustomForm* form = LoadInstalled("FrmAbout");
    ASSERT_NE(form, nullptr);
    ShowAndSettle(*form);
    EXPECT_EQ(form->Name(), "FormAbout");
    EXPECT_EQ(form->ClientWidth(), 559);
    EXPECT_EQ(form->ClientHeight(), 364);
    EXPECT_EQ(form->Font()->Name(), "Tahoma");
    EXPECT_EQ(form->Font()->Size(), 9);
    EXPECT_EQ(Prop(form, "", "BorderStyle"), "bsDialog");
    EXPECT_EQ(Prop(form, "", "KeyPreview"), "True");
    EXPECT_EQ(Prop(form, "", "Position"), "poScreenCenter");
    EXPECT_EQ(Ctl(form, "pnlAboutTop")->Height(), 89);
    EXPECT_EQ(Prop(form, "imgAboutHeader", "Stretch"), "True");
    EXPECT_EQ(Ctl(form, "pnlBottom")->Height(), 37);
    // pnlBottom sits at the bottom of the client area: 364 - 37 = 327.
    EXPECT_EQ(Ctl(form, "pnlBottom")->Top(), 364 - 37);
    EXPECT_EQ(Ctl(form, "spbOk")->Caption(), "Close");
    EXPECT_EQ(Prop(form, "spbOk", "ModalResult"), "mrOk");   // 1
    EXPECT_EQ(Prop(form, "pnlCenter", "Color"), "clCream");  // 15793151
    EXPECT_EQ(Prop(form, "pnlCenter", "BorderWidth"), "8");
    // The grid of builds: two columns, no titles, in its scroll box.
    ASSERT_NE(Ctl(form, "DGBuild"), nullptr);
    EXPECT_EQ(Ctl(form, "DGBuild")->Parent()->Name(), "sbBuilds");
    EXPECT_EQ(Prop(form, "DGBuild", "ColCount"), "2");
    EXPECT_EQ(Prop(form, "DGBuild", "TitleVisible"), "False");
    EXPECT_EQ(Ctl(form, "e3_ScrollBox1")->Parent()->Name(), "pnlLabels");

    const struct {
        const char* Name;
        const char* Caption;  // null: the implementer's text
        bool Bold;
        int Color;
        bool Visible;
    } labels[] = {
        {"lblApplication", nullptr, true, 8421504, true},
        {"e3_Label14", nullptr, true, 8421504, true},
        {"lblVersion", nullptr, false, 8421504, true},
        {"e3_Label1", nullptr, true, 8421504, true},
        {"e3_Label2", "Postal address:", false, 8421504, true},
        {"e3_Label15", nullptr, false, 8421504, true},
        {"e3_Label19", nullptr, false, 8421504, true},
        {"e3_Label3", "Tel:", false, 8421504, true},
        {"e3_Label6", nullptr, false, 8421504, true},
        {"e3_Label4", "Fax:", false, 8421504, true},
        {"e3_Label7", nullptr, false, 8421504, true},
        {"e3_Label5", "e-Mail:", false, 8421504, true},
        {"e3_Label8", nullptr, false, 16711680, true},
        {"e3_Label9", "Internet:", false, 8421504, false},
        {"e3_Label10", nullptr, false, 8421504, false},
        {"e3_Label12", nullptr, false, 8421504, true},
    };
    // Every contact label must sit directly on pnlPlugin and use Tahoma at size 10. Bit 1 of the
    // style is taken as bold, and the colour is compared as a plain integer.
    for (const auto& l : labels) {
        vcl::TControl* c = Ctl(form, l.Name);
        ASSERT_NE(c, nullptr) << l.Name;
        EXPECT_EQ(c->Parent()->Name(), "pnlPlugin") << l.Name;
        if (l.Caption) {
            EXPECT_EQ(c->Caption(), l.Caption) << l.Name;
        }
        EXPECT_EQ(c->Font()->Name(), "Tahoma") << l.Name;
        EXPECT_EQ(c->Font()->Size(), 10) << l.Name;
        EXPECT_EQ((c->Font()->Style() & 1) != 0, l.Bold) << l.Name;
        EXPECT_EQ(static_cast<int>(c->Font()->Color()), l.Color) << l.Name;
        EXPECT_EQ(c->Visible(), l.Visible) << l.Name;
    }
    // Bit 4 of the style is checked as underline, for the only label in the table with a different
    // colour.
    EXPECT_NE(Ctl(form, "e3_Label8")->Font()->Style() & 4, 0) << "underlined";
    EXPECT_EQ(Prop(form, "lblVersion", "Alignment"), "taRightJustify");
    ExpectNothingClipped(*form, "FormAbout");
    form->SetVisible(false);
}

// The cream centre panel's border of 8 frames the white panels, and the labels stand inside
// them where the window shows them.
TEST_F(ClientTest, AboutWindowLabelsStandInsideTheCentreBorder) {
    // Held by unique_ptr, so this form is deleted when the test body ends rather than being left
    // to TearDown.
    std::unique_ptr<vcl::TCustomForm> form(LoadInstalled("FrmAbout"));
    ASSERT_NE(form, nullptr);
    ShowAndSettle(*form);
    auto bounds = [&](const char* name) {
        vcl::TControl* c = Ctl(form.get(), name);
        return c ? QRect(c->Left(), c->Top(), c->Width(), c->Height()) : QRect();
    };
    // The centre area is what remains between the top panel of 89 and the bottom panel of 37: 364
    // - 89 - 37 = 238 high.
    EXPECT_EQ(bounds("pnlCenter1"), QRect(0, 89, 559, 364 - 89 - 37));
    EXPECT_EQ(bounds("pnlCenter"), QRect(0, 0, 559, 364 - 89 - 37));
    // The border of 8 insets pnlCenter2 on each side, so it is 559 - 16 = 543 wide and 238 - 16 =
    // 222 high.
    EXPECT_EQ(bounds("pnlCenter2"), QRect(8, 8, 559 - 16, 364 - 89 - 37 - 16));
    EXPECT_EQ(bounds("pnlPlugin"), QRect(0, 0, 559 - 16, 364 - 89 - 37 - 16));
    // The parent widget of the top panel's peer serves as the window's client area, so the label
    // positions below are in window coordinates, with y counted from 0 at the top of pnlAboutTop.
    QWidget* client = Ctl(form.get(), "pnlAboutTop")->Peer()->parentWidget();
    const struct {
        const char* Name;
        QPoint InWindow;
    } labels[] = {
        {"lblApplication", {16, 89 + 12}},
        {"e3_Label1", {16, 89 + 58}},
        {"e3_Label5", {16, 89 + 212}},
        {"e3_Label8", {150, 89 + 212}},
    };
    for (const auto& l : labels) {
        vcl::TControl* c = Ctl(form.get(), l.Name);
        ASSERT_NE(c, nullptr) << l.Name;
        EXPECT_EQ(c->Peer()->mapTo(client, QPoint(0, 0)), l.InWindow) << l.Name;
    }
    form->SetVisible(false);
}

TEST_F(ClientTest, MainWindowControlsFitTheirPanels) {
    vcl::TCustomForm* form = LoadInstalled("FrmTools");
    ASSERT_NE(form, nullptr);
    ShowAndSettle(*form);
    EXPECT_EQ(form->Name(), "FormTools");
    ASSERT_NE(Ctl(form, "nvbMain"), nullptr);
    ASSERT_NE(Ctl(form, "spbHelp"), nullptr);
    ASSERT_NE(Ctl(form, "pnlPages"), nullptr);
    ExpectNothingClipped(*form, "FormTools");
    // The status label shows the caption of the page shown.
    vcl::TControl* status = Ctl(form, "lblStatusLbl");
    ASSERT_NE(status, nullptr);
    // Each caption is set in turn and measured after events settle, so the label must be wide
    // enough for the longest one. The escapes give UTF-8 bytes that QString::fromUtf8 decodes for
    // the measurement.
    for (const char* caption :
         {"Servi\u00e7os", "Backup", "Exportar", "Importar", "Usu\u00e1rios", "Desbloquear",
          "Hist\u00f3rico", "Estados", "Configura\u00e7\u00e3o"}) {
        vcl::SetPropText(*status, "Caption", caption);
        QCoreApplication::processEvents();
        const QFontMetrics m(status->Peer()->font());
        EXPECT_LE(m.horizontalAdvance(QString::fromUtf8(caption)), status->Width()) << caption;
    }
    form->SetVisible(false);
}

// A form's border: the client area keeps its size when the border is set first (as text forms
// list it), children align inside it, and a border set later shrinks the client area.
TEST_F(ClientTest, FormBorderWidthPutsTheClientAreaInside) {
    // BorderWidth comes before ClientWidth and ClientHeight, as text forms list it. The client
    // area therefore stays 200 x 100 and the outer size becomes 220 x 120.
    auto* form = vcl::As<vcl::TCustomForm>(Load({
        "{",           "Version",     "0.80",
        "}",           ";",           "{",
        "[",           "ClassName",   "Te3_ClientForm",
        "Parent",      "snil",        "Name",
        "FormBorder",  "BorderWidth", "10",
        "ClientWidth", "200",         "ClientHeight",
        "100",         "]",           "[",
        "ClassName",   "Te3_Panel",   "Parent",
        "FormBorder",  "Name",        "pnlAll",
        "Align",       "alClient",    "]",
        "}",           ";",           "{",
        "}",           ";",           "{",
        "}",
    }));
    ASSERT_NE(form, nullptr);
    ShowAndSettle(*form);
    EXPECT_EQ(form->Width(), 220);
    EXPECT_EQ(form->Height(), 120);
    vcl::TControl* all = Ctl(form, "pnlAll");
    // pnlAll uses alClient, so it fills the client area at client coordinate (0,0); its peer then
    // maps to (10,10) inside the border.
    EXPECT_EQ(QRect(all->Left(), all->Top(), all->Width(), all->Height()), QRect(0, 0, 200, 100));
    EXPECT_EQ(all->Peer()->mapTo(form->Peer(), QPoint(0, 0)), QPoint(10, 10));
    // A border set after the size keeps the outer 220 x 120 and shrinks the client area to 220 -
    // 40 = 180 by 120 - 40 = 80. The aligned panel follows, and its origin moves to (20,20).
    vcl::SetPropText(*form, "BorderWidth", "20");
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Width(), 220);
    EXPECT_EQ(form->ClientWidth(), 180);
    EXPECT_EQ(all->Width(), 180);
    EXPECT_EQ(all->Height(), 80);
    EXPECT_EQ(all->Peer()->mapTo(form->Peer(), QPoint(0, 0)), QPoint(20, 20));
    form->SetVisible(false);
}

// Bold text of the about window's face is drawn with more ink than its regular text.
TEST_F(ClientTest, BoldTahomaLooksBold) {
    // Font substitutes are registered first so that "Tahoma" resolves to a face that is available
    // on the test platform.
    vcl::RegisterFontSubstitutes();
    auto ink = [](bool bold) {
        vcl::TFont font;
        font.SetName("Tahoma");
        font.SetSize(10);
        font.SetStyle(bold ? vcl::fsBold : 0);
        QImage image(400, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font.ToQFont());
        p.setPen(Qt::black);
        p.drawText(4, 28, QStringLiteral("Customer service contacts"));
        p.end();
        // Ink is the sum of 255 minus the gray level over all 400 x 40 pixels, so a white pixel
        // adds 0 and a black one adds 255.
        long dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) dark += 255 - qGray(image.pixel(x, y));
        return dark;
    };
    const long regular = ink(false), bold = ink(true);
    // Bold must carry more than 20% extra ink. For example, regular 10000 means bold has to exceed
    // 12000; both totals are printed on failure.
    EXPECT_GT(bold, regular + regular / 5) << regular << " " << bold;
}
