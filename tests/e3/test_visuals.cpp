// How the controls look: geometry and pixels of rendered controls, checked on the offscreen
// platform and on a screen scaled to 200% (sizes in device-independent pixels).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <functional>
#include <memory>

#include "E3TestEnv.h"
#include "e3CheckBox.h"
#include "e3FormGauge.h"
#include "e3Gauge.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3PageControl.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"

using namespace e3;
using e3test::LogicalSize;
using e3test::PixelAt;
using e3test::TFormFixture;

namespace {

// Whether any device pixel inside a rectangle given in device-independent pixels matches.
bool AnyPixel(const QImage& img, const QRect& logical, const std::function<bool(QColor)>& pred) {
    // The rectangle arrives in device-independent pixels and is scaled by the image's ratio,
    // truncating each part. At 200%, for example, (8, 0, 30, 5) becomes device (16, 0, 60, 10), so
    // callers can use the same logical numbers on either screen.
    const qreal r = img.devicePixelRatio();
    const QRect dev(static_cast<int>(logical.left() * r), static_cast<int>(logical.top() * r),
                    static_cast<int>(logical.width() * r), static_cast<int>(logical.height() * r));
    // Clipping to the image keeps the loops from reading outside it. A rectangle wholly outside
    // gives an empty area, the loops run zero times and the answer is false. The loops are
    // inclusive because QRect's right() and bottom() are the last column and row, not one past
    // them.
    const QRect area = dev.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (pred(img.pixelColor(x, y))) return true;
    return false;
}

// Bounds as the control itself reports them, in its parent's coordinates, so they can be compared
// with the geometry of the Qt widget behind it.
QRect Geometry(const vcl::TControl& c) {
    return QRect(c.Left(), c.Top(), c.Width(), c.Height());
}

}  // namespace

// ---- fonts ---------------------------------------------------------------------------------

TEST(Visuals, FontsOfTextFormsMapToFacesOfTheirMetrics) {
    // Each requested name lists every family that is accepted, and matching any one of them
    // passes.
    const struct {
        const char* Name;
        QStringList Faces;
    } cases[] = {
        {"MS Sans Serif", {"Liberation Sans", "Arimo"}},
        {"FM Sans Serif", {"Liberation Sans", "Arimo"}},
        {"Arial", {"Liberation Sans", "Arimo"}},
        {"Tahoma", {"Tahoma"}},
        {"Times New Roman", {"Liberation Serif", "Tinos"}},
        {"Courier New", {"Liberation Mono", "Cousine"}},
    };
    for (const auto& c : cases) {
        vcl::TFont f;
        f.SetName(c.Name);
        f.SetHeight(-11);
        QFontInfo info(f.ToQFont());
        // QFontInfo reports the family Qt actually resolved for the font, not the one requested,
        // so this checks the substitution that was made.
        EXPECT_TRUE(c.Faces.contains(info.family()))
            << c.Name << " -> " << info.family().toStdString();
    }
    // A caption measures as in the face of the same metrics, narrower than the fallback face.
    vcl::TFont dialog;
    dialog.SetName("MS Sans Serif");
    QFont liberation("Liberation Sans");
    liberation.setPixelSize(11);
    QFont dejavu("DejaVu Sans");
    dejavu.setPixelSize(11);
    const QString caption = "Maintenance table update";
    // The dialog font keeps its default height. Equality with the 11-pixel Liberation Sans
    // therefore also needs that default to measure as those same 11 pixels.
    const int w = QFontMetrics(dialog.ToQFont()).horizontalAdvance(caption);
    EXPECT_EQ(w, QFontMetrics(liberation).horizontalAdvance(caption));
    // Strictly narrower, so a fallback to DejaVu Sans fails here even when it has the same family
    // of metrics.
    EXPECT_LT(w, QFontMetrics(dejavu).horizontalAdvance(caption));
}

// ---- group box -----------------------------------------------------------------------------

TEST(Visuals, GroupBoxPlacesChildrenFromItsOuterCorner) {
    // The progress dialog's box: 41 high, its gauge at (7, 17), 16 high.
    TFormGauge dialog(nullptr);
    Te3_GroupBox* box = dialog.ProgressBox();
    Te3_Gauge* gauge = dialog.ProgressBar();
    // The control's own coordinates, relative to the box, must be the dialog's (7, 17) before the
    // widget placement is checked.
    ASSERT_EQ(Geometry(*gauge).topLeft(), QPoint(7, 17));
    QWidget* peer = gauge->Peer();
    ASSERT_NE(peer, nullptr);
    // The widget's real top-left, mapped into the box's widget coordinates. It equals the
    // control's geometry only when children are placed from the box's outer corner, with no extra
    // offset for the frame or caption.
    const QRect inBox(peer->mapTo(box->Peer(), QPoint(0, 0)), peer->size());
    EXPECT_EQ(inBox, Geometry(*gauge));
    EXPECT_TRUE(box->Peer()->rect().contains(inBox)) << "the gauge is cut by the box";
    // AlignRect is the area below the caption and inside the frame, so the gauge must not reach up
    // into the caption's line.
    EXPECT_TRUE(box->AlignRect().contains(inBox)) << "the gauge is not below the caption";
    // The whole gauge shows: its last row of pixels is its bevel, not the box's face.
    QImage shot = box->Peer()->grab().toImage();
    // inBox.bottom() is the gauge's last row, 17 + 16 - 1 = 32, so it must not be clipped. The
    // column is moved 3 in from the left so that a corner pixel of the bevel is not sampled.
    EXPECT_EQ(PixelAt(shot, inBox.left() + 3, inBox.bottom()).rgb(),
              vcl::ColorToQColor(vcl::clBtnHighlight).rgb());
}

TEST(Visuals, GroupBoxCaptionStandsOnTheFrameLine) {
    TFormFixture f;
    auto* box = f.Make<Te3_GroupBox>();
    box->SetBounds(10, 10, 200, 90);
    // The caption's rectangle includes the trailing blanks. The frame line must therefore be
    // broken behind them too, which the pixel at text.right() - 1 checks.
    const QString caption = "Keep   ";  // the blanks at the end break the line as well
    box->SetCaption(caption.toStdString());
    const QFont font = box->Font()->ToQFont();
    const int h = QFontMetrics(font).height();
    const QRect all(0, 0, 200, 90);
    // With a 13-pixel line height, for example, the frame's top row is 13 / 2 - 1 = 5.
    const int line = h / 2 - 1;  // the frame's top, halfway down the caption's line
    EXPECT_EQ(GroupFrameRect(all, font), QRect(0, line, 200, 90 - line));
    const QRect text = GroupCaptionRect(all, font, caption);
    ASSERT_FALSE(text.isEmpty());
    // The caption starts 8 pixels in from the box's left edge, on the box's top row.
    EXPECT_EQ(text.topLeft(), QPoint(8, 0));
    EXPECT_EQ(text.height(), h);
    // Aligned children share the area below the caption, inside the frame.
    EXPECT_EQ(box->AlignRect(), QRect(2, h + 2, 196, 90 - h - 4));

    QImage shot = box->Peer()->grab().toImage();
    // The logical size must be 200 by 90 so that the logical coordinates below address the same
    // spots at 100% and at 200%.
    ASSERT_EQ(LogicalSize(shot), QSize(200, 90));
    const QRgb shadow = vcl::ColorToQColor(vcl::clBtnShadow).rgb();
    const QRgb light = vcl::ColorToQColor(vcl::clBtnHighlight).rgb();
    // The expected face colour is the Window role of the peer's palette, which the style fills the
    // box with.
    const QRgb face = box->Peer()->palette().color(QPalette::Window).rgb();
    // The etched frame: dark, with the light line inside it, on all four sides.
    const struct {
        int X, Y;
        QRgb Want;
        const char* Where;
    } pixels[] = {
        {4, line, shadow, "top, left of the caption"},
        {4, line + 1, light, "top, left of the caption"},
        {text.right() + 4, line, shadow, "top, right of the caption"},
        {text.right() + 4, line + 1, light, "top, right of the caption"},
        {text.right() - 1, line, face, "top, behind the caption's blanks"},
        {0, 50, shadow, "left"},
        {1, 50, light, "left"},
        {198, 50, shadow, "right"},
        {199, 50, light, "right"},
        {100, 88, shadow, "bottom"},
        {100, 89, light, "bottom"},
        {100, line - 1, face, "above the frame"},
        {100, h + 4, face, "inside the frame"},
    };
    // Each entry names a pixel and the colour it must have, and a failure prints where the pixel
    // is and its coordinates.
    for (const auto& p : pixels)
        EXPECT_EQ(PixelAt(shot, p.X, p.Y).rgb(), p.Want) << p.Where << " (" << p.X << ", " << p.Y
                                                        << ")";
    // The caption's letters stand across the line, not above the frame.
    auto dark = [](QColor c) { return c.lightness() < 80; };
    // The width of the word alone, without its blanks, so the ink checks look only where letters
    // stand.
    const int word = QFontMetrics(font).horizontalAdvance("Keep");
    EXPECT_TRUE(AnyPixel(shot, QRect(8, 0, word, line), dark)) << "above the line";
    // The rows from line + 2 downward are searched, skipping the frame's two rows, so any dark
    // pixel found there belongs to the letters below the line.
    EXPECT_TRUE(AnyPixel(shot, QRect(8, line + 2, word, h - line - 2), dark)) << "below the line";
    // This area holds the shadow lines of the left, right and bottom frame. The check can pass
    // only if clBtnShadow's lightness is at least 80.
    EXPECT_FALSE(AnyPixel(shot, QRect(0, h + 1, 200, 90 - h - 1), dark)) << "no text below";
}

// ---- radio group ---------------------------------------------------------------------------

TEST(Visuals, RadioGroupItemsStandInEqualRowsInsideTheFrame) {
    TFormFixture f;
    // Both column counts run on one fixture. Each pass builds its own group and deletes it at the
    // end, so the buttons found belong only to that pass.
    for (int columns : {1, 2}) {
        auto* g = f.Make<Te3_RadioGroup>();
        g->SetBounds(10, 10, 200, 84);
        g->SetCaption("Kind");
        g->SetColumns(columns);
        g->SetItemsString("Full\nPartial\nNone\nAll of them");
        // Only direct children of the group's widget are counted, so exactly the four item buttons
        // are expected.
        auto buttons = g->Peer()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(buttons.size(), 4);
        // The height of one text line. Items must start below it so that they do not cover the
        // caption.
        const int band = QFontMetrics(g->Font()->ToQFont()).height();
        const QRect frame(0, 0, g->Width(), g->Height());
        for (int i = 0; i < 4; ++i) {
            const QRect r = buttons[i]->geometry();
            SCOPED_TRACE(testing::Message() << "columns " << columns << " item " << i);
            EXPECT_EQ(r, g->ItemRect(i));
            EXPECT_TRUE(frame.contains(r));
            EXPECT_GT(r.top(), band) << "over the caption";
            // Every item has the first item's height, which keeps the rows equal in both column
            // layouts.
            EXPECT_EQ(r.height(), buttons[0]->height());
            EXPECT_GE(r.height(), band);
            // Each item is checked against every earlier one, so four items give six overlap
            // checks.
            for (int j = 0; j < i; ++j) EXPECT_FALSE(r.intersects(buttons[j]->geometry()));
        }
        delete g;
    }
}

// ---- gauge ---------------------------------------------------------------------------------

TEST(Visuals, GaugePercentageIsCentredAndReadableOverBothParts) {
    TFormFixture f;
    auto* g = f.Make<Te3_Gauge>();
    g->SetBounds(10, 10, 243, 24);
    // At 50% the filled part ends near the middle. The centred text then stands over both parts,
    // which the two assertions that follow require.
    g->SetProgress(50);
    g->SetShowText(true);
    QImage img = g->Render();
    const QRect text = g->TextRect();
    const int W = g->Width(), H = g->Height(), split = g->FilledRight();
    ASSERT_LT(text.left(), split);
    ASSERT_GT(text.right(), split);  // the text stands over both parts
    // Centred within one pixel. With a width of 243, for example, the text's centre must lie
    // between 120 and 122.
    EXPECT_LE(std::abs(text.center().x() - W / 2), 1);
    // The reference colours: the unfilled background near the right end, and the filled box colour
    // near the left.
    const QColor back = img.pixelColor(W - 3, 3), box = img.pixelColor(4, 4);
    // No box behind the text: the unfilled part outside the text is plain background.
    for (int y = 1; y < H - 1; ++y)
        for (int x = split; x < W - 1; ++x)
            if (!text.contains(x, y)) {
                // ASSERT stops at the first mismatch, so one stray box behind the text does not
                // flood the output with failures.
                ASSERT_EQ(img.pixelColor(x, y), back) << x << "," << y;
            }
    // Over the boxes the text is drawn light on the dark boxes, over the rest dark.
    EXPECT_TRUE(AnyPixel(img, QRect(text.left(), text.top(), split - text.left(), text.height()),
                         [](QColor c) { return c.lightness() > 200; }));
    // Over the filled part, nothing darker than the box may appear except the box itself, so the
    // text there cannot be dark ink.
    EXPECT_FALSE(AnyPixel(img, QRect(text.left(), text.top(), split - text.left(), text.height()),
                          [&](QColor c) { return c != box && c.lightness() < box.lightness(); }));
    // Over the unfilled part, from split + 1 to the text's right edge, some pixel must be dark,
    // which shows the text switches to dark ink.
    EXPECT_TRUE(AnyPixel(img, QRect(split + 1, text.top(), text.right() - split, text.height()),
                         [](QColor c) { return c.lightness() < 60; }));
}

TEST(Visuals, GaugeRendersAtTheScreensPixelRatio) {
    TFormFixture f;
    auto* g = f.Make<Te3_Gauge>();
    g->SetBounds(0, 0, 243, 24);
    g->SetProgress(40);
    g->SetShowText(true);
    // At ratio 2 the image has twice the device pixels in each direction but the same logical size
    // as the control.
    QImage two = g->Render(2.0);
    EXPECT_EQ(two.size(), QSize(2 * g->Width(), 2 * g->Height()));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_EQ(LogicalSize(two), QSize(g->Width(), g->Height()));
    // Drawn at twice the density, not the 100% image doubled.
    QImage doubled =
        g->Render(1.0).scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    doubled.setDevicePixelRatio(2.0);
    // Both images are converted to RGB32 so that a difference in pixel format alone cannot decide
    // the comparison.
    EXPECT_NE(two.convertToFormat(QImage::Format_RGB32),
              doubled.convertToFormat(QImage::Format_RGB32));
    // On screen the gauge shows exactly that image, at the screen's own ratio.
    QImage shot = e3test::Render(*g);
    // The on-screen grab must equal a direct render at the ratio the grab reports, whatever the
    // screen's scaling is.
    EXPECT_EQ(shot.convertToFormat(QImage::Format_RGB32),
              g->Render(shot.devicePixelRatio()).convertToFormat(QImage::Format_RGB32));
}

// ---- list box ------------------------------------------------------------------------------

TEST(Visuals, ListBoxFocusSelectsNothingAndRaisesNoClick) {
    TFormFixture f;
    auto* l = f.Make<Te3_ListBox>();
    l->SetItemsText("one\ntwo\nthree");
    std::vector<std::string> log;
    // Each OnClick appends "click" to the log, so the log's length counts the clicks.
    e3test::Record(*l, "OnClick", log, "click");
    auto* w = dynamic_cast<QListWidget*>(l->Peer());
    ASSERT_NE(w, nullptr);
    // A synthetic tab-focus event sent straight to the list widget. Gaining focus must leave the
    // index at -1, with no selection and no click.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(w, &in);
    EXPECT_EQ(l->ItemIndex(), -1);
    EXPECT_TRUE(w->selectedItems().isEmpty());
    EXPECT_TRUE(log.empty());
    // Choosing a row still sets the index and clicks once.
    w->setCurrentRow(1);
    EXPECT_EQ(l->ItemIndex(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"click"}));
    // The index set by the program selects its row.
    l->SetItemIndex(2);
    ASSERT_EQ(w->selectedItems().size(), 1);
    EXPECT_EQ(w->row(w->selectedItems().first()), 2);
}

TEST(Visuals, ListBoxKeepsAnItemIndexGivenBeforeItsItemsWhileLoading) {
    TFormFixture f;
    auto* l = f.Make<Te3_ListBox>();
    // While loading, the index is stored before any items exist and is applied only when Loaded
    // runs.
    l->SetLoading(true);
    vcl::SetPropText(*l, "ItemIndex", "1");
    // Three items, a, b and c, in the property's text form.
    vcl::SetPropText(*l, "Items", "a||b||c");
    l->Loaded();
    EXPECT_EQ(l->ItemIndex(), 1);
    auto* w = dynamic_cast<QListWidget*>(l->Peer());
    ASSERT_EQ(w->selectedItems().size(), 1);
    EXPECT_EQ(w->selectedItems().first()->text(), "b");
    // An index beyond the items is dropped when the load ends.
    auto* m = f.Make<Te3_ListBox>();
    m->SetLoading(true);
    vcl::SetPropText(*m, "ItemIndex", "5");
    vcl::SetPropText(*m, "Items", "a||b");
    m->Loaded();
    // Index 5 with only two items cannot be applied, so the load ends with no selection, -1.
    EXPECT_EQ(m->ItemIndex(), -1);
}

// ---- header control ------------------------------------------------------------------------

TEST(Visuals, HeaderSectionsAreTheStylesAndCutWithAnEllipsis) {
    TFormFixture f;
    auto* h = f.Make<Te3_HeaderControl>();
    // alNone keeps the header from being aligned, so the given bounds of 400 by 22 stay as set.
    h->SetAlign(vcl::alNone);
    h->SetBounds(0, 0, 400, 22);
    h->AddSection("Name", 150);
    h->AddSection("A section caption far too long for its width", 150);
    const std::string shown = h->SectionDisplayText(1);
    EXPECT_NE(shown, h->Sections()[1].Text);
    // The shortened text ends in U+2026, the horizontal ellipsis.
    EXPECT_EQ(QString::fromStdString(shown).right(1), QString(QChar(0x2026)));
    QFontMetrics fm(h->Font()->ToQFont());
    // The shortened text fits the 150-pixel section less the text margin on both sides.
    EXPECT_LE(fm.horizontalAdvance(QString::fromStdString(shown)),
              150 - 2 * Te3CustomHeaderControl::TextMargin());
    // Each section is the style's header section: its top and bottom rows (no text there)
    // match the element drawn alone.
    QImage shot = e3test::Render(*h);
    // A transparent image of the same size and ratio, holding only the style's first header
    // section drawn at 150 by 22.
    QImage alone(shot.size(), QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(shot.devicePixelRatio());
    alone.fill(Qt::transparent);
    {
        QPainter p(&alone);
        QStyleOptionHeader opt;
        opt.initFrom(h->Peer());
        opt.rect = QRect(0, 0, 150, 22);
        opt.orientation = Qt::Horizontal;
        opt.section = 0;
        opt.position = QStyleOptionHeader::Beginning;
        h->Peer()->style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, h->Peer());
    }
    // Every seventh column of the first section is sampled on its top and bottom rows, where no
    // text is drawn: 22 columns, giving 44 comparisons. rgb() drops alpha, so the transparent
    // background of the reference does not matter where the style paints.
    for (int x = 0; x < 150; x += 7)
        for (int y : {0, 21})
            EXPECT_EQ(PixelAt(shot, x, y).rgb(), PixelAt(alone, x, y).rgb()) << x << "," << y;
}

// ---- page control --------------------------------------------------------------------------

TEST(Visuals, PageControlFramesItsPagesAndSizesTabsAsATabWidget) {
    TFormFixture f;
    auto* pc = f.Make<Te3_PageControl>();
    pc->SetBounds(0, 0, 300, 140);
    for (const char* caption : {"General", "Advanced"}) {
        // The sheets are owned by the form and joined to the page control through SetPageControl.
        auto* s = new Te3_TabSheet(f.Form.get());
        s->SetPageControl(pc);
        s->SetCaption(caption);
    }
    pc->SetActivePageIndex(0);
    // A real QTabWidget with the same palette, font, tabs and size is the reference for tab sizes
    // and frame pixels.
    QTabWidget native;
    native.setPalette(pc->Peer()->palette());
    native.setFont(pc->Font()->ToQFont());
    native.addTab(new QWidget, "General");
    native.addTab(new QWidget, "Advanced");
    native.resize(300, 140);
    // Showing it off screen lets it lay out and polish, and processEvents lets that finish before
    // either picture is taken.
    native.setAttribute(Qt::WA_DontShowOnScreen);
    native.show();
    QApplication::processEvents();
    QImage ours = e3test::Render(*pc), theirs = native.grab().toImage();
    QTabBar* bar = pc->TabBar();
    ASSERT_NE(bar, nullptr);
    for (int t = 0; t < 2; ++t)
        EXPECT_EQ(bar->tabRect(t).size(), native.tabBar()->tabRect(t).size()) << t;
    EXPECT_EQ(pc->TabRowHeight(), native.tabBar()->sizeHint().height());
    // The second tab must end before x 200, so tabs keep their natural widths instead of spreading
    // over the 300-pixel width.
    EXPECT_LT(bar->tabRect(1).right(), 200) << "tabs stretched over the width";
    // The page frame: left edge, right edge and bottom row match the tab widget's.
    for (int y = 50; y < 130; y += 10) {
        EXPECT_EQ(PixelAt(ours, 0, y).rgb(), PixelAt(theirs, 0, y).rgb()) << y;
        EXPECT_EQ(PixelAt(ours, 299, y).rgb(), PixelAt(theirs, 299, y).rgb()) << y;
    }
    for (int x = 20; x < 280; x += 20)
        EXPECT_EQ(PixelAt(ours, x, 139).rgb(), PixelAt(theirs, x, 139).rgb()) << x;
    // The sheets fill the inside of the frame.
    EXPECT_EQ(pc->ClientHeight(), 140 - pc->TabRowHeight() - 2 * Te3CustomPageControl::kPageInset);
}

// ---- progress dialog memo ------------------------------------------------------------------

TEST(Visuals, ProgressDialogMemoShowsItsColour) {
    TFormGauge dialog(nullptr);
    auto* memo = vcl::As<vcl::TControl>(dialog.FindComponent("Memo"));
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Color(), vcl::clBtnFace);
    QImage shot = e3test::Render(*memo);
    // A pixel well inside the memo must show clBtnFace, so the colour reaches the painted widget
    // and not only the property.
    EXPECT_EQ(PixelAt(shot, 20, 40).rgb(), vcl::ColorToQColor(vcl::clBtnFace).rgb());
}

// ---- speed button --------------------------------------------------------------------------

TEST(Visuals, SpeedButtonCaptionEndsInAnEllipsisClearOfTheMark) {
    TFormFixture f;
    // One popup menu on the form serves the pass that uses a drop-down menu.
    auto* menu = new Te3_PopupMenu(f.Form.get());
    for (bool withMenu : {false, true}) {
        auto* b = f.Make<Te3_SpeedButton>();
        b->SetBounds(0, 0, 70, 24);
        b->SetCaption("A caption much wider than its button");
        if (withMenu) b->SetDropDownMenu(menu);
        QImage shot = e3test::Render(*b);
        // The face colour is sampled near the top-left corner, inside the frame, where no caption
        // ink lies.
        const QColor face = PixelAt(shot, 3, 3);
        // Ink means at least 60 points of lightness darker than the face.
        auto ink = [&](QColor c) { return c.lightness() < face.lightness() - 60; };
        SCOPED_TRACE(withMenu ? "with a drop-down menu" : "without a menu");
        // Inside the frame: text somewhere, but not cut at the left edge.
        EXPECT_TRUE(AnyPixel(shot, QRect(4, 3, 40, 18), ink));
        // Columns 2 and 3 must be blank, so the shortened caption starts at the left margin rather
        // than being cut there.
        EXPECT_FALSE(AnyPixel(shot, QRect(2, 2, 2, 20), ink)) << "caption cut at the left";
        if (withMenu) {
            // A gap of two columns between the caption and the mark, and the mark itself.
            const int markLeft = 70 - 2 - 9;
            EXPECT_FALSE(AnyPixel(shot, QRect(markLeft - 2, 2, 2, 20), ink));
            EXPECT_TRUE(AnyPixel(shot, QRect(markLeft, 2, 9, 20), ink));
        } else {
            // Without a mark, columns 66 and 67 must be blank, so the ellipsis ends before the
            // frame.
            EXPECT_FALSE(AnyPixel(shot, QRect(66, 2, 2, 20), ink)) << "caption cut at the right";
        }
    }
}

// ---- label ---------------------------------------------------------------------------------

TEST(Visuals, LabelWithAutoSizeFitsItsCaption) {
    TFormFixture f;
    auto* l = f.Make<Te3_Label>();
    l->SetBounds(100, 10, 120, 16);
    l->SetCaption("Hello world");
    l->SetAutoSize(true);
    QFontMetrics fm(l->Font()->ToQFont());
    // The size as Qt measures the text with "&" taken as a mnemonic marker, which the label's new
    // bounds must equal.
    const QSize hello = fm.size(Qt::TextShowMnemonic, "Hello world");
    EXPECT_EQ(QSize(l->Width(), l->Height()), hello);
    EXPECT_LE(hello.width(), fm.horizontalAdvance("Hello world") + 1);
    // Auto-sizing keeps the left edge of a label that is not right-justified.
    EXPECT_EQ(l->Left(), 100);
    l->SetCaption("A longer caption than before");
    EXPECT_EQ(l->Width(), fm.size(Qt::TextShowMnemonic, "A longer caption than before").width());
    // A right-justified label keeps its right edge.
    auto* r = f.Make<Te3_Label>();
    r->SetBounds(100, 40, 120, 16);
    r->SetAlignment(1);
    r->SetCaption("Right");
    r->SetAutoSize(true);
    // The right edge, 100 + 120 = 220, stays where it was, and the label grows or shrinks to the
    // left.
    EXPECT_EQ(r->Left() + r->Width(), 220);
    EXPECT_EQ(r->Width(), fm.size(Qt::TextShowMnemonic, "Right").width());
}

// ---- check box -----------------------------------------------------------------------------

TEST(Visuals, ReadOnlyCheckBoxShowsTheStylesLightBox) {
    // Unchecked: the style's empty box in the light colour; checked: with a grey mark.
    for (bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "checked" : "unchecked");
        TFormFixture f;
        auto* c = f.Make<Te3_CheckBox>();
        c->SetBounds(0, 0, 120, 17);
        c->SetCaption("Zip");
        c->SetChecked(checked);
        c->SetReadOnly(true);
        // Read-only makes the state grayed in both passes, whatever Checked was set to.
        ASSERT_EQ(c->State(), cbGrayed);
        // The read-only mark rectangle is empty exactly in the checked pass.
        EXPECT_EQ(c->ReadOnlyMarkRect().isEmpty(), checked);
        QImage ours = e3test::Render(*c);
        // The same box drawn by a plain check box of the style.
        auto* peer = dynamic_cast<QCheckBox*>(c->Peer());
        QCheckBox plain;
        QPalette pal = peer->palette();
        // The reference check box gets cl3DLight as its box fill and clGrayText as its text
        // colour, the look a read-only box must match.
        pal.setColor(QPalette::Base, vcl::ColorToQColor(vcl::cl3DLight));
        pal.setColor(QPalette::Text, vcl::ColorToQColor(vcl::clGrayText));
        plain.setPalette(pal);
        plain.setFont(peer->font());
        plain.setText(peer->text());
        plain.setChecked(checked);
        // Layout direction and size are copied so the box and caption fall on the same pixels in
        // both pictures.
        plain.setLayoutDirection(peer->layoutDirection());
        plain.resize(peer->size());
        QImage theirs = plain.grab().toImage();
        // The two pictures must match pixel for pixel after converting both to RGB32.
        EXPECT_EQ(ours.convertToFormat(QImage::Format_RGB32),
                  theirs.convertToFormat(QImage::Format_RGB32));
    }
}

// ---- disabled text and scroll box ----------------------------------------------------------

TEST(Visuals, DisabledCaptionsAreGreyed) {
    TFormFixture f;
    auto* on = f.Make<Te3_CheckBox>();
    auto* off = f.Make<Te3_CheckBox>();
    for (auto* c : {on, off}) {
        c->SetBounds(0, 0, 120, 17);
        c->SetCaption("Zip the backup");
    }
    off->SetEnabled(false);
    // The darkest pixel in the right two-thirds of the image, which skips the box on the left and
    // looks only at the caption.
    auto darkest = [](const QImage& img) {
        int d = 255;
        for (int y = 0; y < img.height(); ++y)
            for (int x = img.width() / 3; x < img.width(); ++x)
                d = std::min(d, img.pixelColor(x, y).lightness());
        return d;
    };
    const int normal = darkest(e3test::Render(*on)), disabled = darkest(e3test::Render(*off));
    EXPECT_LT(normal, 60);
    // With a normal darkest value of 0, for example, the disabled caption's darkest pixel must be
    // above 60.
    EXPECT_GT(disabled, normal + 60) << "the disabled caption is not greyed";
}

TEST(Visuals, ScrollBoxShowsScrollBarsOnlyForChildrenBeyondIt) {
    TFormFixture f;
    auto* box = f.Make<Te3_ScrollBox>();
    box->SetBounds(0, 0, 200, 100);
    auto* inside = f.Make<Te3_Label>(box);
    inside->SetBounds(4, 4, 40, 16);
    auto* area = dynamic_cast<QAbstractScrollArea*>(box->Peer());
    ASSERT_NE(area, nullptr);
    // The form is shown off screen so that the scroll area lays out and decides on its bars.
    f.Form->Peer()->setAttribute(Qt::WA_DontShowOnScreen);
    f.Form->Show();
    // Resizing after showing makes the area recompute its content size from the box's size.
    box->SetBounds(0, 0, 201, 100);  // the content follows the box's size
    QApplication::processEvents();
    // isVisibleTo asks relative to the area itself, so the answer does not depend on the window
    // being on screen.
    EXPECT_FALSE(area->horizontalScrollBar()->isVisibleTo(area));
    EXPECT_FALSE(area->verticalScrollBar()->isVisibleTo(area));
    // The label now reaches past the 200-pixel box, and resizing the box back makes the area
    // recompute, so the horizontal bar must appear.
    inside->SetBounds(4, 4, 400, 16);
    box->SetBounds(0, 0, 200, 100);
    QApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisibleTo(area));
}

// ---- the progress dialog as the server opens it --------------------------------------------

TEST(Visuals, ProgressDialogShowsItsWholeGaugeAndCancelButton) {
    TFormGauge dialog(nullptr);
    // The three panels are hidden through their Visible property text, by name.
    for (const char* name : {"pnlOK", "pnlTop", "pnlMain"})
        vcl::SetPropText(*dialog.FindComponent(name), "Visible", "False");
    vcl::SetPropText(dialog, "_Resize", "");
    vcl::SetPropText(*dialog.ProgressBox(), "Caption", "Backing up 3 of 10 applications");
    dialog.ProgressBar()->SetProgress(30);
    dialog.Peer()->setAttribute(Qt::WA_DontShowOnScreen);
    dialog.Show();
    QApplication::processEvents();
    // 41 of this is the progress box's height, which the first group box test takes as the
    // dialog's layout.
    EXPECT_EQ(dialog.ClientHeight(), 22 + 41);
    QImage shot = dialog.Peer()->grab().toImage();
    // The gauge stands whole inside the dialog: its bevel's last row shows.
    Te3_Gauge* g = dialog.ProgressBar();
    const QPoint at = g->Peer()->mapTo(dialog.Peer(), QPoint(0, 0));
    // The gauge's whole widget rectangle lies inside the logical size of the grab.
    EXPECT_TRUE(QRect(QPoint(0, 0), LogicalSize(shot)).contains(QRect(at, g->Peer()->size())));
    // The gauge's last row is its light bevel, so the gauge is not cut at the bottom.
    EXPECT_EQ(PixelAt(shot, at.x() + 3, at.y() + g->Height() - 1).rgb(),
              vcl::ColorToQColor(vcl::clBtnHighlight).rgb());
    EXPECT_EQ(PixelAt(shot, at.x() + 3, at.y() + 3).rgb(), vcl::ColorToQColor(g->BoxColor()).rgb());
    const std::string dir = E3_TEST_ARTEFACT_DIR;
    // mkpath creates the artefact folder and any parent folders. The "@2x" suffix at other ratios
    // keeps runs at 100% and 200% from overwriting each other's pictures.
    QDir().mkpath(QString::fromStdString(dir));
    shot.save(QString::fromStdString(dir + "/FormGauge" +
                                     (shot.devicePixelRatio() == 1.0 ? "" : "@2x") + ".png"));
    dialog.Hide();
}

// ---- message windows -----------------------------------------------------------------------

namespace {
// Shows a window off screen, checks that its direct controls stand inside it without
// overlapping, and keeps its picture as an artefact.
void CheckAndKeep(vcl::TForm& form, const std::string& name) {
    form.Peer()->setAttribute(Qt::WA_DontShowOnScreen);
    form.Show();
    QApplication::processEvents();
    const QRect client(0, 0, form.ClientWidth(), form.ClientHeight());
    std::vector<QRect> placed;
    // Only the form's visible direct controls are checked. Each is checked against all those
    // placed before it, so n controls give n(n-1)/2 overlap checks.
    for (vcl::TControl* c : form.ControlList()) {
        if (!c->Visible()) continue;
        const QRect r = Geometry(*c);
        EXPECT_TRUE(client.contains(r)) << name << ": " << c->Name();
        for (const QRect& o : placed) EXPECT_FALSE(r.intersects(o)) << name << ": " << c->Name();
        placed.push_back(r);
    }
    QImage shot = form.Peer()->grab().toImage();
    // The grab's logical size must equal the widget's size, so the saved picture shows the whole
    // window.
    EXPECT_EQ(LogicalSize(shot), form.Peer()->size());
    QDir().mkpath(E3_TEST_ARTEFACT_DIR);
    shot.save(QString::fromStdString(std::string(E3_TEST_ARTEFACT_DIR) + "/" + name +
                                     (shot.devicePixelRatio() == 1.0 ? "" : "@2x") + ".png"));
    form.Hide();
}
}  // namespace

TEST(Visuals, MessageWindowsHoldTheirControlsWhole) {
    const std::string check = "Do not ask again";
    // Three button captions with "&" mnemonic markers and a check-box text. The unique_ptr deletes
    // the form when the test ends.
    std::unique_ptr<TMessageForm> dialog(CreateButtonMessageForm(
        "Do you want to back up the production database now? All users must be logged off.",
        {"&Yes", "&No", "&Cancel"}, &check));
    dialog->SetCaption("Backup");
    CheckAndKeep(*dialog, "MessageDialog");
    std::unique_ptr<TFormMessage> info(
        ShowInfoMessageForm(nullptr, "Information", "The servers are being stopped."));
    CheckAndKeep(*info, "InfoMessage");
    // The text is measured in the font it is drawn in: a short text stays on one line.
    QFontMetrics labelFont(info->Label1->Font()->ToQFont());
    // The label must be at least as wide as the text measured in its own font, so this short text
    // fits on one line.
    EXPECT_GE(info->Label1->Width(), labelFont.horizontalAdvance("The servers are being stopped."));
    std::unique_ptr<TFormProgressInfo> progress(ShowProgressInfoForm(
        nullptr, "Please wait", "The database is being restored.", "Restoring"));
    CheckAndKeep(*progress, "ProgressInfo");
}
