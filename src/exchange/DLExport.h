// Grids of the export page: the folders (a list the import page shares) and the applications of
// the chosen folder that the session may see, with check marks, sorting and a date filter.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "GridColumns.h"
#include "g3DataList.h"
#include "u3Classes.h"

namespace tool {

class TExchangeSession;

// The FormID a checked entry carries.
class TFormIdObject : public u3::TObject {
public:
    explicit TFormIdObject(int id) : FormID(id) {}
    std::string ClassName() const override { return "TFormIdObject"; }
    int FormID;
};

// The folders beside the applications of the export and of the import page: a row a folder,
// its cells separated by ','.
class TFolderGridList : public g3::TDGDataListServer {
public:
    // emptyKey: the dictionary key of the text the grid shows while it has no rows; columns:
    // the page's (ExportFolderColumns or ImportFolderColumns).
    TFolderGridList(g3::TServerUser& session, std::string emptyKey,
                    std::span<const TGridColumn<>> columns)
        : TDGDataListServer(session), FEmptyKey(std::move(emptyKey)), FColumns(columns) {}
    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    std::int32_t RowCount() const override { return Rows.Count(); }
    // Adds the folders of the pages: all applications (captioned allApplications), templates,
    // and the drafts, ready to sign, ready to send and sent forms, named through the dictionary
    // under "<unit>.FolderName.<n>".
    void AddFolders(const std::string& unit, const std::string& allApplications);
    u3::TStringList Rows;

private:
    std::string FEmptyKey;
    std::span<const TGridColumn<>> FColumns;
};

// The columns of the folder list of the export page and of the import page.
std::span<const TGridColumn<>> ExportFolderColumns();
std::span<const TGridColumn<>> ImportFolderColumns();

class TSelectedGridList : public g3::TDGDataListServer {
public:
    explicit TSelectedGridList(TExchangeSession& x);

    struct TRow {
        int FormID = 0;
        std::string RefNo;
        double LastSaved = 0;
        int FormAppl = 0;
        int FormTyp = 0;
        int Red = 0, Yellow = 0, Green = 0, AttachCount = 0;
        std::string AppStatus;
    };

    void InitGrid() override;
    void DrawCell(std::int32_t column, std::int32_t row, int& span, int& fontColor,
                  int& backgroundColor, std::string& text) override;
    std::int32_t RowCount() const override { return FRowCount; }
    bool Sort(std::int32_t column, char direction) override;

    void SetFolder(int code);
    void ToggleRow(std::int32_t row);
    void UpdateCount();
    void LoadApplications(char letter);
    void CheckAll();
    // Clears the check marks (a folder change, or the end of an export).
    void ClearChecked() { Checked.Clear(); }
    // Drops the check marks of applications the grid no longer shows.
    void KeepVisibleChecked();
    // Keeps the check marks of these applications only (those whose export failed).
    void KeepChecked(const std::vector<int>& formIDs);
    std::string GetInstalledFormCodes() const;
    static std::string SortColumnName(int column);

    char StatusLetter = '\0';
    u3::TStringList Checked{true};  // text RefNo, object TFormIdObject
    bool CheckAllFlag = false;
    int SortColumn = 1;
    std::string SortDirection = "ASC";
    bool DateFilter = false;
    double StartDate = 0, EndDate = 0;
    const std::vector<TRow>& Rows() const { return FRows; }
    bool IsChecked(int formID) const;
    // The statement of the last load (for inspection).
    const std::string& LastStatement() const { return FLastStatement; }

private:
    TExchangeSession& FX;
    std::vector<TRow> FRows;
    std::int32_t FRowCount = 0;
    std::string FLastStatement;
};

}  // namespace tool
