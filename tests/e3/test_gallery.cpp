// The gallery: every registered control class rendered alone in its main states (normal,
// disabled, read-only, mandatory, long caption), one PNG per class, kept as test artefacts
// under artefacts/gallery of the test binary's folder ("<Class>@2x.png" on a 200% screen).
// Classes registered later join it by themselves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "E3TestEnv.h"
#include "e3Common.h"
#include "e3NavigationBar.h"
#include "e3PageControl.h"
#include "e3Simple.h"

using namespace e3;

namespace {

const char* const kStates[] = {"normal", "disabled", "read-only", "mandatory", "long caption"};
constexpr int kStateCount = 5;
const char* const kShortCaption = "Caption";
const char* const kLongCaption = "A long caption, much wider than the control that shows it";

// The classes to show: creatable controls (not windows), the text-form class of a kind
// rather than its published class.
std::vector<const vcl::TClassInfo*> GalleryClasses() {
    std::vector<const vcl::TClassInfo*> out;
    for (const vcl::TClassInfo* c : vcl::RegisteredClasses()) {
        if (!c->Factory() || !c->InheritsFrom(vcl::TControl::StaticClass())) continue;
        if (c->InheritsFrom(vcl::TCustomForm::StaticClass())) continue;
        const std::string& n = c->Name();
        if (n.rfind("Te3", 0) == 0 && n.rfind("Te3_", 0) != 0 &&
            vcl::FindClass("Te3_" + n.substr(3)))
            continue;
        out.push_back(c);
    }
    return out;
}

// Sets a published property by name when the class has it and it can be written.
bool SetIfPublished(vcl::TControl& c, const char* name, const std::string& text) {
    const vcl::TPropInfo* info = c.ClassType().FindProp(name);
    if (!info || !info->HasSetter() || info->Kind == vcl::TPropKind::Event) return false;
    try {
        vcl::SetPropText(c, name, text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Gives a control something to show, by what its class publishes.
void FillSample(vcl::TControl& c, const std::string& caption) {
    SetIfPublished(c, "Caption", caption);
    SetIfPublished(c, "Text", caption);
    if (!SetIfPublished(c, "ItemsString", "First||Second||" + caption))
        SetIfPublished(c, "Items", "First||Second||" + caption);
    SetIfPublished(c, "ItemIndex", "0");
    SetIfPublished(c, "Checked", "True");
    if (SetIfPublished(c, "Progress", "40")) SetIfPublished(c, "ShowText", "True");
    if (auto* h = vcl::As<Te3CustomHeaderControl>(&c)) {
        h->AddSection("Name", 80);
        h->AddSection(caption, 80);
    }
    if (auto* nb = vcl::As<Te3CustomNavigationBar>(&c)) {
        nb->AddButton("Servers", 1);
        nb->AddButton(caption, 1);
    }
    if (auto* pc = vcl::As<Te3CustomPageControl>(&c)) {
        for (const std::string& t : {std::string("General"), caption}) {
            auto* s = new Te3_TabSheet(c.Owner());
            s->SetPageControl(pc);
            s->SetCaption(t);
        }
        pc->SetActivePageIndex(0);
    } else if (auto* paged = dynamic_cast<IPagedControl*>(&c)) {
        paged->AddPage("First");
    }
}

void ApplyState(vcl::TControl& c, int state) {
    switch (state) {
        case 1:
            c.SetEnabled(false);
            break;
        case 2:
            if (!SetIfPublished(c, "ReadOnly", "True")) SetIfPublished(c, "LockedEdit", "True");
            break;
        case 3:
            SetIfPublished(c, "MnShow", "True");
            break;
        default:
            break;
    }
}

}  // namespace

TEST(Gallery, EveryControlClassInItsMainStates) {
    const auto classes = GalleryClasses();
    // The library's kinds are all there; kinds registered later join without a change here.
    std::vector<std::string> names;
    for (const auto* c : classes) names.push_back(c->Name());
    for (const char* expected : {"Te3_Label", "Te3_GroupBox", "Te3_RadioGroup", "Te3_Gauge",
                                 "Te3_ListBox", "Te3_HeaderControl", "Te3_PageControl",
                                 "Te3_SpeedButton", "Te3_CheckBox", "Te3_NavigationBar"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;

    const std::string dir = std::string(E3_TEST_ARTEFACT_DIR) + "/gallery";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    for (const vcl::TClassInfo* cls : classes) {
        SCOPED_TRACE(cls->Name());
        vcl::TForm host(nullptr);
        std::vector<vcl::TControl*> made;
        for (int st = 0; st < kStateCount; ++st) {
            vcl::TComponent* comp = nullptr;
            ASSERT_NO_THROW(comp = cls->Factory()(&host));
            auto* ctl = vcl::As<vcl::TControl>(comp);
            ASSERT_NE(ctl, nullptr);
            ctl->SetParent(&host);
            ctl->SetAlign(vcl::alNone);  // each control alone, at its own size
            if (ctl->Width() == 0 || ctl->Height() == 0) ctl->SetBounds(0, 0, 120, 60);
            FillSample(*ctl, st == 4 ? kLongCaption : kShortCaption);
            ApplyState(*ctl, st);
            made.push_back(ctl);
        }
        // One column per state, each control at its own size below the state's name.
        int cellW = 120, cellH = 20;
        for (auto* c : made) {
            cellW = std::max(cellW, std::min(c->Width(), 420) + 16);
            cellH = std::max(cellH, std::min(c->Height(), 320) + 28);
        }
        for (int st = 0; st < kStateCount; ++st) {
            vcl::TControl* c = made[static_cast<size_t>(st)];
            c->SetBounds(st * cellW + 8, 22, std::min(c->Width(), 420), std::min(c->Height(), 320));
        }
        host.SetBounds(0, 0, kStateCount * cellW, cellH);
        QApplication::processEvents();
        // Every control stands inside its own cell: nothing overlaps, nothing is cut.
        for (int st = 0; st < kStateCount; ++st) {
            vcl::TControl* c = made[static_cast<size_t>(st)];
            QRect cell(st * cellW, 0, cellW, cellH);
            EXPECT_TRUE(cell.contains(QRect(c->Left(), c->Top(), c->Width(), c->Height())))
                << kStates[st];
        }
        EXPECT_FALSE(made[1]->Enabled());
        QImage shot = host.Peer()->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // Under the 200% run the pictures are drawn at twice the density.
        if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
            EXPECT_EQ(shot.devicePixelRatio(), 2.0);
        }
        EXPECT_EQ(e3test::LogicalSize(shot), QSize(kStateCount * cellW, cellH));
        {
            QPainter p(&shot);
            p.setPen(Qt::black);
            QFont f = host.Font()->ToQFont();
            p.setFont(f);
            for (int st = 0; st < kStateCount; ++st)
                p.drawText(QRect(st * cellW + 8, 2, cellW - 16, 18),
                           Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kStates[st]));
            p.setPen(QColor(160, 160, 160));
            for (int st = 1; st < kStateCount; ++st) p.drawLine(st * cellW, 0, st * cellW, cellH);
        }
        const qreal dpr = shot.devicePixelRatio();
        const std::string suffix =
            dpr == 1.0 ? "" : "@" + std::to_string(static_cast<int>(std::lround(dpr))) + "x";
        const std::string file = dir + "/" + cls->Name() + suffix + ".png";
        ASSERT_TRUE(shot.save(QString::fromStdString(file), "PNG")) << file;
        EXPECT_EQ(QImage(QString::fromStdString(file)).size(), shot.size());
    }
}
