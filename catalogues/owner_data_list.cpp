#include "catalogues/owner_data_list.h"

#include <utility>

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
    row_texts_(index.row(), item);
    if (index.column() == 0) return QString::fromStdString(item.caption);
    const auto sub_item = static_cast<std::size_t>(index.column() - 1);
    if (sub_item >= item.sub_items.size()) return QString();
    return QString::fromStdString(item.sub_items[sub_item]);
}

QVariant OwnerDataList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= column_titles_.size()) return {};
    return column_titles_[section];
}

void OwnerDataList::set_row_count(int count) {
    if (count == row_count_) {
        repaint();
        return;
    }
    beginResetModel();
    row_count_ = count;
    endResetModel();
}

void OwnerDataList::repaint() {
    if (row_count_ == 0) return;
    emit dataChanged(index(0, 0), index(row_count_ - 1, columnCount() - 1), {Qt::DisplayRole});
}
