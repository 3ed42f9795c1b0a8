// The event kinds that controls of the library raise, beyond the class library's own
// (vclControls.h): each kind is a typed handler signature with a name, and the event list
// publishes a forwarder of the matching kind under each event name.
#pragma once

#include <functional>
#include <string>

#include "vclControls.h"
#include "vclImages.h"

namespace e3 {

using TObject = vcl::TObject;

using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, int state, bool& accept)>;
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;
using TUnDockEvent =
    std::function<void(TObject* sender, TObject* client, TObject* newTarget, bool& allow)>;
struct TProgressInfo {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Stage = 0;
    int PercentDone = 0;
    bool RedrawNow = false;
    std::string Msg;
};
using TProgressEvent = std::function<void(TObject* sender, const TProgressInfo& info)>;
using TClickLookBarEvent = std::function<void(TObject* sender, int button, int expButton)>;
using TConstrainedResizeEvent = std::function<void(TObject* sender, int& minWidth, int& minHeight,
                                                   int& maxWidth, int& maxHeight)>;
using TMovedEvent = std::function<void(TObject* sender, int fromIndex, int toIndex)>;
using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;
// A tab control asks for the image of a tab.
using TTabGetImageEvent = std::function<void(TObject* sender, int tabIndex, int& imageIndex)>;
using TDLSortEvent = std::function<void(TObject* sender, int col, char sortType, bool& sorted)>;
using TDLGetDataEvent = std::function<void(TObject* sender, int beginRow, int count, int col)>;
using TDLCellEvent = std::function<void(TObject* sender, int col, int row)>;
using TGetImageEvent =
    std::function<void(TObject* sender, const std::string& name, vcl::TBitmap*& image)>;
using TInvalidRegNoEvent = std::function<void(TObject* sender, bool& previousValue, int error)>;
using TSelectCellEvent = std::function<void(TObject* sender, int col, int row, bool& canSelect)>;
// Returns true when the request was handled; callHelp false keeps the class library's help away.
using THelpEvent = std::function<bool(int command, int data, bool& callHelp)>;
using TEditorClickEvent =
    std::function<void(TObject* sender, int col, int row, const std::string& text)>;
using TNodeEvent = std::function<void(TObject* sender, int id)>;
using TNodeAllowEvent = std::function<void(TObject* sender, int id, bool& allow)>;
using TNodeEditedEvent = std::function<void(TObject* sender, int id, std::string& text)>;
using TSectionClickEvent = std::function<void(TObject* sender, int sectionIndex)>;
using TCollButtonClickEvent = std::function<void(TObject* sender, const std::string& functionName,
                                                 int buttonIndex, int menuItemIndex)>;

// What a data-list client tells the event list about itself.
class IDataListEvents {
public:
    virtual ~IDataListEvents() = default;
    // The name the data list was created under.
    virtual std::string DataListName() const = 0;
    // Name of the grid that binds the data list ("" when none).
    virtual std::string BoundGridName() const = 0;
    // "<count>,<w0>,<w1>..." of the bound grid's columns; empty when there is no grid or no
    // columns.
    virtual std::string ColumnsWidthText() const = 0;
    // Whether the bound grid shows its title row.
    virtual bool TitleVisible() const = 0;
};

}  // namespace e3
