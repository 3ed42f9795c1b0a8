// Memo: the whole text with CR LF line breaks, the mark beside the scroll bar, and the lock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>

#include "E3TestEnv.h"
#include "e3Memo.h"

namespace e3 {
namespace {

using e3test::TFormFixture;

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
    vcl::SetPropText(*m, "LinesString", "one\ntwo");
    EXPECT_EQ(m->Text(), "one\r\ntwo");
    EXPECT_EQ(vcl::GetPropText(*m, "Lines"), "one\r\ntwo\r\n");
    EXPECT_EQ(ToCrLf("a\rb\nc"), "a\r\nb\r\nc");
    EXPECT_TRUE(m->PropertyIsTranslatable("Hint"));
    EXPECT_FALSE(m->PropertyIsTranslatable("Lines"));
}

TEST(Memo, TypingStopsAtMaxLength) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    vcl::SetPropText(*m, "MaxLength", "3");
    for (const char* ch : {"a", "b", "c", "d"}) {
        QKeyEvent p(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, ch);
        QApplication::sendEvent(m->Peer(), &p);
    }
    EXPECT_EQ(m->Text(), "abc");
}

TEST(Memo, MarkMovesLeftOfTheScrollBar) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    auto plain = m->MarkPoints();
    EXPECT_EQ(plain[2], m->Width() - 1 - 4);
    EXPECT_EQ(plain[1], 0);
    vcl::SetPropText(*m, "ScrollBars", "ssBoth");
    auto both = m->MarkPoints();
    EXPECT_EQ(plain[2] - both[2],
              QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1);
}

TEST(Memo, ReadOnlyUnderTheLock) {
    TFormFixture f;
    auto* m = f.Make<Te3_Memo>();
    m->SetReadOnly(true);
    m->SetLockedEdit(true);
    m->SetLockedEdit(false);
    EXPECT_TRUE(m->ReadOnly());
    auto* w = f.Make<Te3_Memo>();
    const vcl::TColor own = w->Color();
    w->SetLockedEdit(true);
    EXPECT_TRUE(w->ReadOnly());
    EXPECT_EQ(w->Color(), vcl::clBtnFace);
    w->SetReadOnly(false);  // recorded, not applied while locked
    EXPECT_TRUE(w->ReadOnly());
    w->SetLockedEdit(false);
    EXPECT_FALSE(w->ReadOnly());
    EXPECT_EQ(w->Color(), own);
}

}  // namespace
}  // namespace e3
