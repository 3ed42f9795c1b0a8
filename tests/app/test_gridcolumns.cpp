// The column declarations of the data-list grids: what a declaration sends to the grid, and its
// titles through the dictionary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestEnv.h"
#include "GridColumns.h"
#include "g3Serv.h"

using namespace g3test;

namespace {

using GridColumnsTest = EngineTest;

// What the session is to send, "<name>=<text>" each, in order.
std::vector<std::string> Sent(g3::TServerUser& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.Outputs().Count(); ++i)
        out.push_back(s.Outputs().Name(i) + "=" + s.Outputs().Value(i).ToText());
    return out;
}

// One column declaration with the outputs it must produce; Name labels the failure trace.
struct TColumnCase {
    const char* Name;
    tool::TGridColumn<> Column;
    std::vector<std::string> Expected;  // after "G.ColCount=1"
};

// Each case is applied alone, and whole lists are compared, so order matters: "fixed, then
// centred" and "centred, then fixed" differ only in the order of two properties, and their outputs
// follow that order.
TEST_F(GridColumnsTest, EachColumnSendsWhatItDeclaresInItsOrder) {
    Ready();
    g3::TServerUser& s = Session();
    using namespace tool;
    // Cases built with designated initializers leave the other fields at their defaults. "no
    // width" gets its width only from the explicit {"Width", 4} property. CaptionStem resends the
    // caption without its extension (errorSmall.png, then errorSmall). Late properties come after
    // the column's own.
    const TColumnCase cases[] = {
        {"width only, caption left alone", {30}, {"G.Columns[0].Width=30"}},
        {"width as text", {"1"}, {"G.Columns[0].Width=1"}},
        {"no width",
         {.Props = {gpImageCellsNo, {"Width", 4}}},
         {"G.Columns[0].ColumnType=2", "G.Columns[0].Width=4"}},
        {"empty caption sent", {20, ""}, {"G.Columns[0].Width=20", "G.Columns[0].Title.Caption="}},
        {"fixed, then centred",
         {60, "Status", {gpFixedWidth, gpCentred}},
         {"G.Columns[0].Width=60", "G.Columns[0].Title.Caption=Status",
          "G.Columns[0].FixedWidth=True", "G.Columns[0].Alignment=taCenter"}},
        {"centred, then fixed",
         {60, "Sessão ID", {gpCentred, gpFixedWidth}},
         {"G.Columns[0].Width=60", "G.Columns[0].Title.Caption=Sessão ID",
          "G.Columns[0].Alignment=taCenter", "G.Columns[0].FixedWidth=True"}},
        {"state image",
         {20, "", {gpFixedWidth, gpImageCells, gpInvertImage, gpCentred, gpVertCentred}},
         {"G.Columns[0].Width=20", "G.Columns[0].Title.Caption=", "G.Columns[0].FixedWidth=True",
          "G.Columns[0].ColumnType=csImage", "G.Columns[0].ImageInvert=True",
          "G.Columns[0].Alignment=taCenter", "G.Columns[0].VertAlign=vaCenter"}},
        {"image title by number",
         {2, "Attachment", {gpImageTitleNo, gpCentred}},
         {"G.Columns[0].Width=2", "G.Columns[0].Title.Caption=Attachment",
          "G.Columns[0].Title.TitleType=2", "G.Columns[0].Alignment=taCenter"}},
        {"caption once more without its extension",
         {"1",
          "errorSmall.png",
          {TGridProp{"Title.Caption", TGridValue::CaptionStem()}, gpCentredNo}},
         {"G.Columns[0].Width=1", "G.Columns[0].Title.Caption=errorSmall.png",
          "G.Columns[0].Title.Caption=errorSmall", "G.Columns[0].Alignment=2"}},
        {"late properties after the columns",
         {.Width = 1, .Props = {gpTextTitleNo}, .Late = {gpImageCellsNo, gpVertCentredNo}},
         {"G.Columns[0].Width=1", "G.Columns[0].Title.TitleType=0", "G.Columns[0].ColumnType=2",
          "G.Columns[0].VertAlign=1"}},
    };
    for (const TColumnCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The outputs are cleared for each case, or the previous cases' outputs would lead the
        // list.
        s.Outputs().Clear();
        // A span over one column makes a one-column grid, which is why every expected list starts
        // with "G.ColCount=1".
        ApplyGridColumns(s, "G", std::span(&c.Column, 1));
        std::vector<std::string> expected{"G.ColCount=1"};
        expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
        EXPECT_EQ(Sent(s), expected);
    }
}

// Properties told after every column come after the last column's own, in column order.
TEST_F(GridColumnsTest, LatePropertiesFollowEveryColumn) {
    Ready();
    g3::TServerUser& s = Session();
    s.Outputs().Clear();
    // Columns 0 and 1 each declare a late property, and column 2 declares none.
    const tool::TGridColumn<> columns[] = {{.Width = 2, .Late = {tool::gpImageCellsNo}},
                                           {.Width = 4, .Late = {tool::gpImageCellsNo}},
                                           {.Width = 30}};
    tool::ApplyGridColumns(s, "G", columns);
    // All widths come first in column order, then the late properties of columns 0 and 1 only;
    // column 2 adds nothing after them.
    const std::vector<std::string> expected{
        "G.ColCount=3",          "G.Columns[0].Width=2",      "G.Columns[1].Width=4",
        "G.Columns[2].Width=30", "G.Columns[0].ColumnType=2", "G.Columns[1].ColumnType=2"};
    EXPECT_EQ(Sent(s), expected);
}

TEST_F(GridColumnsTest, RecordGridFramesTheColumnsInOrder) {
    Ready();
    g3::TServerUser& s = Session();
    s.Outputs().Clear();
    const tool::TGridColumn<> columns[] = {{60, "Tipo"}, {200, "Nome do Arquivo"}};
    // The record grid sends DrawLines and RowSelect before the column count and the columns, then
    // _RedrawSize and TitleVisible after them.
    tool::ApplyRecordGrid(s, "sdg", columns);
    const std::vector<std::string> expected{"sdg.DrawLines=False",
                                            "sdg.RowSelect=True",
                                            "sdg.ColCount=2",
                                            "sdg.Columns[0].Width=60",
                                            "sdg.Columns[0].Title.Caption=Tipo",
                                            "sdg.Columns[1].Width=200",
                                            "sdg.Columns[1].Title.Caption=Nome do Arquivo",
                                            "sdg._RedrawSize=",
                                            "sdg.TitleVisible=True"};
    EXPECT_EQ(Sent(s), expected);
}

TEST_F(GridColumnsTest, KeyedTitlesGoThroughTheDictionaryAndGivenCaptionsWin) {
    Ready();
    g3::TServerUser& s = Session();
    // The recording translator is installed for the session and keeps each default text it is
    // asked to translate.
    TRecordingTranslator tr;
    g3::SetTranslator(&tr);
    s.SetSourceLanguage(0);
    s.Outputs().Clear();
    // Only the first column carries a dictionary key (its fifth field), so only its title goes
    // through the translator; the other two send their captions as given.
    const tool::TGridColumn<> columns[] = {
        {5, "LastSaved", {}, {}, "Unit.Columns[0].Title.Caption"}, {10, "Reference"}, {3, "Type"}};
    const std::string captions[] = {"First"};
    tool::ApplyGridColumns(s, "G", columns);
    EXPECT_EQ(s.Outputs().GetVar("G.Columns[0].Title.Caption").ToText(),
              "[SRC.Unit.Columns[0].Title.Caption@2]");
    EXPECT_EQ(s.Outputs().GetVar("G.Columns[1].Title.Caption").ToText(), "Reference");
    // The translator was asked once, with the keyed column's declared caption as its default.
    EXPECT_EQ(tr.Defaults, std::vector<std::string>{"LastSaved"});
    s.Outputs().Clear();
    // The captions array has one entry, so it replaces column 0's title, even the keyed one;
    // column 2, beyond the array, keeps its declared "Type".
    tool::ApplyGridColumns(s, "G", columns, captions);
    EXPECT_EQ(s.Outputs().GetVar("G.Columns[0].Title.Caption").ToText(), "First");
    EXPECT_EQ(s.Outputs().GetVar("G.Columns[2].Title.Caption").ToText(), "Type");
}

}  // namespace
