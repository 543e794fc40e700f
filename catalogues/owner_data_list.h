#pragma once
// A list model that holds only a row count and asks its owner for a row's
// texts when the view draws that row, so that a list of tens of thousands of
// records never copies them.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

// The texts of one row: the caption (first column) and the sub-items (the
// further columns, in order).
struct ListItemTexts {
    std::string caption;
    std::vector<std::string> sub_items;
};

class OwnerDataList final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using RowTexts = std::function<void(int row, ListItemTexts& item)>;

    OwnerDataList(QStringList column_titles, RowTexts row_texts, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new count drops the view's rows and selection; the same count only
    // redraws them, so that the selection stays.
    void set_row_count(int count);
    // Every visible row asks for its texts again.
    void repaint();

  private:
    QStringList column_titles_;
    RowTexts row_texts_;
    int row_count_ = 0;
};
