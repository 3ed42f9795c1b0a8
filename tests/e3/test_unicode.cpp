// Unicode label and Unicode edit: the caption as Base64 of strictly valid UTF-8, the name
// shown until a caption is set, whole-name translatable lists and the wide password character.
#include <gtest/gtest.h>

#include <QImage>

#include "E3TestEnv.h"
#include "e3Unicode.h"
#include "g3TranslatableRegistry.h"
#include "u3Base64.h"

namespace e3 {
namespace {

using e3test::TFormFixture;

TEST(UnicodeLabel, CaptionRoundTrip) {
    TFormFixture f;
    auto* l = f.Make<Te3_UnicodeLabel>();
    const std::string word = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
    const std::string b64 = u3::EncodeStringBase64(word);
    vcl::SetPropText(*l, "UnicodeCaption", b64);
    EXPECT_EQ(vcl::GetPropText(*l, "UnicodeCaption"), b64);
    EXPECT_EQ(l->Caption(), word);
    // A byte-order mark is dropped.
    vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("\xEF\xBB\xBF" + word));
    EXPECT_EQ(vcl::GetPropText(*l, "UnicodeCaption"), b64);
    // Characters beyond U+FFFF travel as surrogate pairs.
    vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("\xF0\x9F\x98\x80"));
    EXPECT_EQ(l->WideCaption().size(), 2);
    EXPECT_EQ(l->Caption(), "\xF0\x9F\x98\x80");
}

TEST(UnicodeLabel, InvalidValuesEmptyTheCaption) {
    const char* const bad[] = {
        "\xC0\xAF",          // overlong "/"
        "\xE0\x80\xAF",      // overlong
        "\xED\xA0\x80",      // an encoded surrogate
        "\xE2\x82",          // truncated
        "\xEF\xBF\xBE",      // U+FFFE
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\x80",              // a lone continuation byte
    };
    TFormFixture f;
    auto* l = f.Make<Te3_UnicodeLabel>();
    for (const char* b : bad) {
        vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("ok"));
        vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64(b));
        EXPECT_EQ(l->Caption(), "") << u3::EncodeStringBase64(b);
        EXPECT_EQ(vcl::GetPropText(*l, "UnicodeCaption"), "");
    }
    for (const char* text : {"@@@@", "YWJj=", "YW=j", "not base64"}) {
        vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("ok"));
        vcl::SetPropText(*l, "UnicodeCaption", text);
        EXPECT_EQ(l->Caption(), "") << text;
    }
}

TEST(UnicodeLabel, ShowsItsNameUntilACaptionIsSet) {
    TFormFixture f;
    auto* l = new Te3_UnicodeLabel(f.Form.get());
    l->SetParent(f.Form.get());
    l->SetName("lblGreeting");
    EXPECT_EQ(l->Caption(), "lblGreeting");
    vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("Hello"));
    l->SetName("lblOther");
    EXPECT_EQ(l->Caption(), "Hello");
}

TEST(UnicodeLabel, DisabledTextIsEmbossed) {
    TFormFixture f;
    auto* l = f.Make<Te3_UnicodeLabel>();
    l->SetBounds(0, 0, 120, 20);
    vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("WWWW"));
    l->SetEnabled(false);
    QImage img = e3test::Render(*l);
    const QRgb shadow = vcl::ColorToQColor(vcl::clBtnShadow).rgb();
    const QRgb light = vcl::ColorToQColor(clBtnHighlight).rgb();
    bool sawShadow = false, sawLight = false;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            sawShadow |= img.pixel(x, y) == shadow;
            sawLight |= img.pixel(x, y) == light;
        }
    EXPECT_TRUE(sawShadow);
    EXPECT_TRUE(sawLight);
}

// The layout settings of the label apply to the Unicode label: its caption stands at the top,
// the middle or the bottom as LabelLayout says.
TEST(UnicodeLabel, TakesTheLabelsLayoutSettings) {
    struct Case {
        const char* Layout;
        int MinTop, MaxBottom;  // where the dark rows may lie in a 40-pixel label
    } cases[] = {{"tlTop", 0, 18}, {"tlCenter", 8, 32}, {"tlBottom", 22, 40}};
    for (const Case& c : cases) {
        TFormFixture f;
        auto* l = f.Make<Te3_UnicodeLabel>();
        l->SetBounds(0, 0, 120, 40);
        vcl::SetPropText(*l, "UnicodeCaption", u3::EncodeStringBase64("WWWW"));
        vcl::SetPropText(*l, "LabelLayout", c.Layout);
        EXPECT_EQ(vcl::GetPropText(*l, "Layout"), c.Layout);
        QImage img = e3test::Render(*l);
        int first = -1, last = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y).lightness() < 80) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        const double r = img.devicePixelRatio();
        ASSERT_GE(first, 0) << c.Layout;
        EXPECT_GE(first / r, c.MinTop) << c.Layout;
        EXPECT_LE(last / r, c.MaxBottom) << c.Layout;
    }
    // The rest of the label's settings: focus control and shortening.
    Te3_UnicodeLabel l(nullptr);
    for (const char* name : {"FocusControl", "Scale", "DeleteAlign", "Layout", "LabelLayout"})
        EXPECT_NE(vcl::GetPropInfo(l, name), nullptr) << name;
}

TEST(UnicodeKinds, WholeNamesAreTranslatable) {
    Te3_UnicodeLabel label(nullptr);
    EXPECT_TRUE(label.PropertyIsTranslatable("UnicodeCaption"));
    EXPECT_TRUE(label.PropertyIsTranslatable("hint"));
    EXPECT_FALSE(label.PropertyIsTranslatable("Caption"));
    EXPECT_FALSE(label.PropertyIsTranslatable(""));
    Te3_UnicodeEdit edit(nullptr);
    EXPECT_TRUE(edit.PropertyIsTranslatable("Text"));
    EXPECT_FALSE(edit.PropertyIsTranslatable("Tex"));
    // The engine's table answers the same way.
    EXPECT_FALSE(g3::IsTranslatable("Te3_UnicodeLabel", "Caption"));
    EXPECT_TRUE(g3::IsTranslatable("Te3_UnicodeLabel", "UnicodeCaption"));
}

TEST(UnicodeEdit, WidePasswordCharacter) {
    TFormFixture f;
    auto* e = f.Make<Te3_UnicodeEdit>();
    EXPECT_EQ(e->Font()->Name(), "Courier New");
    vcl::SetPropText(*e, "PasswordChar", "9679");  // U+25CF
    EXPECT_EQ(e->PasswordChar(), 0x25CF);
    EXPECT_EQ(e->AnsiPasswordChar(), '*');
    vcl::SetPropText(*e, "Text", "\xD0\x96\xD0\xB0");
    EXPECT_EQ(e->Text(), "\xD0\x96\xD0\xB0");
    vcl::SetPropText(*e, "PasswordChar", "42");
    EXPECT_EQ(e->AnsiPasswordChar(), '*');
}

}  // namespace
}  // namespace e3
