#pragma once
// The list model of the three catalogue windows. It holds only a row count
// and asks its window for a row's texts when the view draws that row, so that
// a list of tens of thousands of records never copies them. Every change of a
// list, whatever its cause (a load, an edit, an import, a deletion, a new sort
// order), ends in refresh(), which is told the rows that hold the records
// selected before the change: the selection follows the records, never the
// row numbers, since a Delete removes what the rows show.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

class QAbstractItemView;

// The texts of one row: the caption (first column) and the sub-items (the
// further columns, in order).
struct ListItemTexts {
    QString caption;
    QStringList sub_items;
};

class OwnerDataList final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using RowTexts = std::function<void(int row, ListItemTexts& item)>;

    // One column per title; a list without headers gives one empty title.
    OwnerDataList(QStringList column_titles, RowTexts row_texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Sets the row count, has every row drawn anew and selects the rows
    // marked in selected (the others, and rows beyond it, unselected); the
    // first of them becomes the view's current row.
    void refresh(int count, const std::vector<bool>& selected);

    // Makes this the model of view, drawn in the menu colour, with the
    // selection as visible without the focus as with it.
    void show_in(QAbstractItemView* view);

  private:
    QStringList column_titles_;
    RowTexts row_texts_;
    int row_count_ = 0;
    QAbstractItemView* view_ = nullptr;

    void select(const std::vector<bool>& selected);
};

// The lowest selected row of view; nothing without a selection.
std::optional<int> first_selected_row(const QAbstractItemView* view);
// Whether each of the first count rows of view is selected. One pass over the
// selection's ranges: asking row by row would walk every range for each of
// tens of thousands of rows.
std::vector<bool> selected_rows(const QAbstractItemView* view, std::size_t count);
