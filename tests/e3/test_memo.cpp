// Memo: the whole text with CR LF line breaks, the mark beside the scroll bar, and the lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>

#include "E3TestEnv.h"
#include "e3Memo.h"

namespace e3 {
namespace {

using e3test::TFormFixture;

// Whatever line breaks are written (CR, LF or CR LF), they come back as CR LF. For example,
// "p\rq\r\n\nr" gives three CR LF pairs, one for each break. Each write also resets the selection
// to 0, 0.
TEST(Memo, TextTravelsWithCrLf) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    struct {
        const char* Written;
        const char* Read;
    } cases[] = {{"a\r\nb", "a\r\nb"},
                 {"x\ny", "x\r\ny"},
                 {"p\rq\r\n\nr", "p\r\nq\r\n\r\nr"},
                 {"end\n", "end\r\n"},
                 {"", ""}};
    for (const auto& c : cases) {
        vcl::SetPropText(*m, "_Text", c.Written);
        EXPECT_EQ(vcl::GetPropText(*m, "_Text"), c.Read) << c.Written;
        EXPECT_EQ(vcl::GetPropText(*m, "LinesString"), c.Read);
        EXPECT_EQ(m->SelStart(), 0);
        EXPECT_EQ(m->SelLength(), 0);
    }
    // Writing LinesString is normalised the same way. Reading Lines adds a CR LF after the last
    // line as well.
    vcl::SetPropText(*m, "LinesString", "one\ntwo");
    EXPECT_EQ(m->Text(), "one\r\ntwo");
    EXPECT_EQ(vcl::GetPropText(*m, "Lines"), "one\r\ntwo\r\n");
    EXPECT_EQ(ToCrLf("a\rb\nc"), "a\r\nb\r\nc");
    // Hint is offered for translation and Lines is not.
    EXPECT_TRUE(m->PropertyIsTranslatable("Hint"));
    EXPECT_FALSE(m->PropertyIsTranslatable("Lines"));
}

// SelText is written as well as read: the selection gives way to the text, line breaks of
// any kind arriving as CR LF; Alignment reaches the window.
TEST(Memo, SelTextIsWritableAndAlignmentShows) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    std::vector<std::string> log;
    // Record appends "change" to log each time OnChange fires.
    e3test::Record(*m, "OnChange", log, "change");
    vcl::SetPropText(*m, "_Text", "abc\r\ndef");
    m->SetSelStart(1);
    m->SetSelLength(1);
    EXPECT_EQ(vcl::GetPropText(*m, "SelText"), "b");
    // The log is cleared so that only the SelText write is counted.
    log.clear();
    vcl::SetPropText(*m, "SelText", "X\nY");
    // The selected "b" is replaced by "X", CR LF, "Y", and the rest ("c\r\ndef") follows
    // unchanged. Exactly one change is raised and Modified is set.
    EXPECT_EQ(m->Text(), "aX\r\nYc\r\ndef");
    EXPECT_EQ(log, std::vector<std::string>{"change"});
    EXPECT_TRUE(m->Modified());
    // Alignment is checked on the editor document's default text option, masked to its horizontal
    // bits.
    auto* doc = dynamic_cast<QPlainTextEdit*>(m->Peer())->document();
    EXPECT_EQ(doc->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    vcl::SetPropText(*m, "Alignment", "taRightJustify");
    EXPECT_EQ(doc->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    vcl::SetPropText(*m, "Alignment", "taCenter");
    EXPECT_EQ(doc->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}

TEST(Memo, TypingStopsAtMaxLength) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    vcl::SetPropText(*m, "MaxLength", "3");
    // Four typed characters against a MaxLength of 3 leave only the first three.
    for (const char* ch : {"a", "b", "c", "d"}) {
        QKeyEvent p(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, ch);
        QApplication::sendEvent(m->Peer(), &p);
    }
    EXPECT_EQ(m->Text(), "abc");
}

TEST(Memo, MarkMovesLeftOfTheScrollBar) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    // MarkPoints holds three points as six integers, so [1] is y1 and [2] is x2, the corner's x.
    auto plain = m->MarkPoints();
    EXPECT_EQ(plain[2], m->Width() - 1 - 4);
    EXPECT_EQ(plain[1], 0);
    vcl::SetPropText(*m, "ScrollBars", "ssBoth");
    auto both = m->MarkPoints();
    // Both scroll bars move the mark left by the scroll bar's width plus one pixel.
    EXPECT_EQ(plain[2] - both[2],
              QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1);
    // Without the 3-D look the mark sits one pixel in from the edge and one lower.
    vcl::SetPropText(*m, "ScrollBars", "ssNone");
    vcl::SetPropText(*m, "Ctl3D", "False");
    const int w = m->Width();
    // For a width of 185, this gives the points (178, 1), (183, 1) and (183, 6).
    EXPECT_EQ(m->MarkPoints(), (std::array<int, 6>{w - 1 - 5 - 1, 1, w - 1 - 1, 1, w - 1 - 1, 6}));
}

// The mark as drawn: red in the top right corner, grey while disabled, left of the vertical
// scroll bar when there is one; nothing without MnShow.
TEST(Memo, MarkIsDrawnBesideTheScrollBar) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    m->SetBounds(0, 0, 185, 89);
    // Picks the pixel one left of and one below the mark's corner, which lies inside the drawn
    // triangle.
    auto inside = [&] {
        auto p = m->MarkPoints();  // (x1, y1), (x2, y2), (x3, y3): the right angle at x2, y2
        return QPoint(p[2] - 1, p[3] + 1);
    };
    QPoint at = inside();
    // Without MnShow nothing red is painted there.
    EXPECT_NE(e3test::PixelAt(e3test::Render(*m), at.x(), at.y()).rgb(), QColor(Qt::red).rgb());
    vcl::SetPropText(*m, "MnShow", "True");
    EXPECT_EQ(e3test::PixelAt(e3test::Render(*m), at.x(), at.y()).rgb(), QColor(Qt::red).rgb());
    m->SetEnabled(false);
    EXPECT_EQ(e3test::PixelAt(e3test::Render(*m), at.x(), at.y()).rgb(),
              QColor(128, 128, 128).rgb());
    m->SetEnabled(true);
    // A vertical scroll bar shifts the mark, so the test point is taken again and must lie left of
    // the bar.
    vcl::SetPropText(*m, "ScrollBars", "ssVertical");
    at = inside();
    EXPECT_LT(at.x(), m->Width() - QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    EXPECT_EQ(e3test::PixelAt(e3test::Render(*m), at.x(), at.y()).rgb(), QColor(Qt::red).rgb());
}

// A read-only flag set before locking survives the unlock.
TEST(Memo, ReadOnlyUnderTheLock) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    m->SetReadOnly(true);
    m->SetLockedEdit(true);
    m->SetLockedEdit(false);
    EXPECT_TRUE(m->ReadOnly());
    auto* w = f.Make<Te3_Memo>();
    const vcl::TColor own = w->Color();
    // The lock forces read-only and the clBtnFace colour; unlocking applies the recorded read-only
    // value and restores the memo's own colour.
    w->SetLockedEdit(true);
    EXPECT_TRUE(w->ReadOnly());
    EXPECT_EQ(w->Color(), vcl::clBtnFace);
    w->SetReadOnly(false);  // recorded, not applied while locked
    EXPECT_TRUE(w->ReadOnly());
    w->SetLockedEdit(false);
    EXPECT_FALSE(w->ReadOnly());
    EXPECT_EQ(w->Color(), own);
}

// The mouse over the text rows (the memo's viewport) raises the mouse events as over any
// control, after the memo's own handling (the caret is placed first), at points of the memo.
TEST(Memo, MouseOverTheTextRaisesTheMouseEvents) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    m->SetBounds(10, 10, 185, 89);
    vcl::SetPropText(*m, "_Text", "first line\nsecond line");
    std::vector<std::string> log;
    e3test::Record(*m, "OnClick", log, "click");
    e3test::Record(*m, "OnDblClick", log, "dbl");
    // Builds a mouse handler that logs its tag, the button (L or R), the point and the caret at
    // the moment it runs. The caret shows whether the memo's own handling has already happened.
    auto button = [&](const char* tag) {
        return vcl::MakeMethod("TMouseEvent",
                               vcl::TMouseEvent([&log, tag, m](vcl::TObject* s, vcl::TMouseButton b,
                                                               vcl::TShiftState, int x, int y) {
                                   EXPECT_EQ(s, m);
                                   log.push_back(std::string(tag) + (b == vcl::mbLeft ? "L" : "R") +
                                                 " " + std::to_string(x) + "," + std::to_string(y) +
                                                 " caret " + std::to_string(m->SelStart()));
                               }));
    };
    m->SetEvent("OnMouseDown", "TMouseEvent", button("down"));
    m->SetEvent("OnMouseUp", "TMouseEvent", button("up"));
    m->SetEvent("OnMouseMove", "TMouseMoveEvent",
                vcl::MakeMethod(
                    "TMouseMoveEvent",
                    vcl::TMouseMoveEvent([&log](vcl::TObject*, vcl::TShiftState s, int x, int y) {
                        // Move events add " left" while the left button is held.
                        log.push_back("move " + std::to_string(x) + "," + std::to_string(y) +
                                      ((s & vcl::ssLeft) ? " left" : ""));
                    })));
    // The form is shown and events processed so that the widget geometry exists before points are
    // mapped.
    f.Form->Show();
    QApplication::processEvents();
    auto* edit = dynamic_cast<QPlainTextEdit*>(m->Peer());
    ASSERT_NE(edit, nullptr);
    QWidget* vp = edit->viewport();
    // Events are sent to the viewport, but the expected log points are the viewport point shifted
    // by this offset into the editor's coordinates.
    const QPoint off = vp->mapTo(edit, QPoint(0, 0));
    // A point on the second line, after its first character.
    QTextCursor c(edit->document()->findBlockByNumber(1));
    c.setPosition(c.position() + 1);
    const QPoint inVp = edit->cursorRect(c).center() + QPoint(1, 0);
    // This is the caret position a press at that point should set; it must be past the start of
    // the text.
    const int caret = edit->cursorForPosition(inVp).position();
    ASSERT_GT(caret, 0);
    const std::string at =
        std::to_string(inVp.x() + off.x()) + "," + std::to_string(inVp.y() + off.y());
    // Each row sends one event with its button and held buttons, then expects exactly these log
    // entries. After the double-click's release the caret is at 11, because "first line" is 10
    // characters plus one line break.
    struct {
        QEvent::Type Type;
        Qt::MouseButton Button;
        Qt::MouseButtons Held;
        std::vector<std::string> Log;
    } cases[] = {
        {QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {"move " + at}},
        {QEvent::MouseButtonPress,
         Qt::LeftButton,
         Qt::LeftButton,
         {"downL " + at + " caret " + std::to_string(caret)}},
        {QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {"move " + at + " left"}},
        {QEvent::MouseButtonRelease,
         Qt::LeftButton,
         Qt::NoButton,
         {"upL " + at + " caret " + std::to_string(caret), "click"}},
        {QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton, {"dbl"}},
        {QEvent::MouseButtonRelease,
         Qt::LeftButton,
         Qt::NoButton,
         {"upL " + at + " caret 11", "click"}},  // the word "second" selected
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {}},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, {}},
    };
    int i = 0;
    for (const auto& k : cases) {
        log.clear();
        // The event carries the viewport-local point and its global position, and goes straight to
        // the viewport.
        QMouseEvent e(k.Type, QPointF(inVp), vp->mapToGlobal(QPointF(inVp)), k.Button, k.Held,
                      Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
        // Right-button rows carry no expected list, so only a single entry and its first three
        // characters are checked, not its point or caret.
        if (k.Log.empty()) {
            ASSERT_EQ(log.size(), 1u) << i;  // the right button: down or up, no click
            EXPECT_EQ(log[0].substr(0, 3), k.Type == QEvent::MouseButtonPress ? "dow" : "upR") << i;
        } else {
            EXPECT_EQ(log, k.Log) << i;
        }
        ++i;
    }
    // The form is hidden again after the mouse rows.
    f.Form->Hide();
}

}  // namespace
}  // namespace e3
