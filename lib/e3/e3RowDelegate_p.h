// Rows of a list view all of one height: the list box's and the combo box's owner-drawn styles.
#pragma once

#include <QStyledItemDelegate>

namespace e3 {

// Rows Height pixels high; 0 leaves them as the list measures them.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (Height > 0) s.setHeight(Height);
        return s;
    }
    int Height = 0;
};

}  // namespace e3
