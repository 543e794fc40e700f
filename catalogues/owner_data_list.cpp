/*
 * The multi-column owner-data model and the selection helpers that work on whole ranges. The model
 * holds only the titles, a row count and the row_texts_ callback; data() fetches a row's texts on
 * demand. refresh() is the one entry point after any change: it resizes or repaints, then rebuilds
 * the selection through select(). select() does nothing until show_in() has named the view.
 */
#include "catalogues/owner_data_list.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPalette>

OwnerDataList::OwnerDataList(QStringList column_titles, RowTexts row_texts, QObject* parent)
    : QAbstractTableModel(parent),
      column_titles_(std::move(column_titles)),
      row_texts_(std::move(row_texts)) {}

int OwnerDataList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : row_count_;
}

int OwnerDataList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(column_titles_.size());
}

QVariant OwnerDataList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    ListItemTexts item;
    // The callback fills the whole row for every cell asked, so each column drawn costs a full row
    // lookup.
    row_texts_(index.row(), item);
    if (index.column() == 0) return item.caption;
    const qsizetype sub_item = index.column() - 1;
    // A row with fewer sub-items than columns shows empty cells.
    if (sub_item >= item.sub_items.size()) return QString();
    return item.sub_items[sub_item];
}

QVariant OwnerDataList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= column_titles_.size()) return {};
    return column_titles_[section];
}

void OwnerDataList::refresh(int count, const std::vector<bool>& selected) {
    count = std::max(count, 0);
    // A changed count resets the model, which drops the view's selection; select() below rebuilds
    // it in either case.
    if (count != row_count_) {
        beginResetModel();
        row_count_ = count;
        endResetModel();
    } else if (row_count_ > 0) {
        emit dataChanged(index(0, 0), index(row_count_ - 1, columnCount() - 1), {Qt::DisplayRole});
    }
    select(selected);
}

// The marked rows as one range per run, so that a whole table selected is one
// range however long it is.
void OwnerDataList::select(const std::vector<bool>& selected) {
    if (view_ == nullptr) return;
    QItemSelection selection;
    std::optional<int> first;
    // Only rows present both in the model and in selected are considered.
    const int rows = std::min(row_count_, static_cast<int>(selected.size()));
    const int last_column = columnCount() - 1;
    // Example: selected = F,T,T,F,T gives the ranges rows 1 to 2 and row 4, each spanning every
    // column, and row 1 becomes current.
    for (int r = 0; r < rows;) {
        if (!selected[static_cast<std::size_t>(r)]) {
            ++r;
            continue;
        }
        const int top = r;
        while (r < rows && selected[static_cast<std::size_t>(r)]) ++r;
        selection.select(index(top, 0), index(r - 1, last_column));
        if (!first) first = top;
    }
    QItemSelectionModel* model = view_->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current index without touching the selection just set. Without any marked
    // row, the current index stays where it was.
    if (first) model->setCurrentIndex(index(*first, 0), QItemSelectionModel::NoUpdate);
}

void OwnerDataList::show_in(QAbstractItemView* view) {
    view_ = view;
    view->setModel(this);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    view->setPalette(palette);
}

std::optional<int> first_selected_row(const QAbstractItemView* view) {
    std::optional<int> first;
    for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
        // Ranges come in no set order, so the smallest top is searched.
        if (!first || range.top() < *first) first = range.top();
    }
    return first;
}

std::vector<bool> selected_rows(const QAbstractItemView* view, std::size_t count) {
    std::vector<bool> selected(count, false);
    const auto rows = static_cast<int>(count);
    for (const QItemSelectionRange& range : view->selectionModel()->selection()) {
        // Tops are clamped to 0 and bottoms to count - 1, so a range left from a longer list stays
        // in bounds.
        for (int r = std::max(range.top(), 0); r <= range.bottom() && r < rows; ++r) {
            selected[static_cast<std::size_t>(r)] = true;
        }
    }
    return selected;
}
