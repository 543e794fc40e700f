/*
 * Qt glue shared by the comet and asteroid windows. OwnerDataModel keeps only a row count and asks
 * its caption callback for each row it draws, so the catalogue vector stays the one copy of the
 * data. The button steps take an OrbitCatalogue bundle holding the table reference, the file name
 * and the load, save and import functions. Each step works on a copy or on a swapped-out table,
 * and saves only when the change took. The caller refreshes the list afterwards.
 */
#include "orbit_window_parts.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>
#include <cstring>
#include <utility>

#include "catalogues/orbit_editing.h"
#include "platform/dialogs.h"
#include "platform/file_info.h"
#include "text/decimal_text.h"
#include "text/text_helpers.h"

OwnerDataModel::OwnerDataModel(RowCaption caption, QObject* parent)
    : QAbstractTableModel(parent), caption_(std::move(caption)) {}

int OwnerDataModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has children.
    return parent.isValid() ? 0 : count_;
}

int OwnerDataModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant OwnerDataModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // The caption is fetched on every draw, so it always shows the table as it is now.
    return caption_(index.row());
}

void OwnerDataModel::set_item_count(int count) {
    count = std::max(count, 0);
    // Rows are added or removed only at the end. Going from 10 to 7 removes rows 7 to 9, so rows 0
    // to 6 keep their selection even if the records under them changed.
    if (count > count_) {
        beginInsertRows(QModelIndex(), count_, count - 1);
        count_ = count;
        endInsertRows();
    } else if (count < count_) {
        beginRemoveRows(QModelIndex(), count, count_ - 1);
        count_ = count;
        endRemoveRows();
    }
    // Every remaining row is marked changed, because an edit or a delete may have moved records
    // under unchanged row numbers.
    if (count_ > 0) emit dataChanged(index(0, 0), index(count_ - 1, 0), {Qt::DisplayRole});
}

void set_up_owner_data_list(QTableView* list, OwnerDataModel* model, int column_width) {
    list->setModel(model);
    list->setColumnWidth(0, column_width);
    // Fixed row heights: the view never measures 50 000 rows.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Each row is the font height plus 4 pixels.
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    // The list is exactly as wide as its column, both sides of the frame and a vertical scroll
    // bar.
    list->setFixedWidth(column_width + 2 * list->frameWidth() +
                        list->verticalScrollBar()->sizeHint().width());
    list->setWordWrap(false);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    // Copying the active highlight into the inactive group keeps the selection visible after the
    // list loses focus.
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    }
    list->setPalette(palette);
}

std::optional<int> first_selected_row(const QTableView* list) {
    std::optional<int> first;
    // selectedRows() promises no order, so the minimum is searched.
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) {
        if (!first || i.row() < *first) first = i.row();
    }
    return first;
}

std::vector<bool> selected_rows(const QTableView* list, std::size_t count) {
    std::vector<bool> selected(count, false);
    for (const QModelIndex& i : list->selectionModel()->selectedRows()) {
        // Rows at or past count are ignored, so a selection left from a longer list cannot index
        // past the vector.
        if (i.row() >= 0 && static_cast<std::size_t>(i.row()) < count) selected[i.row()] = true;
    }
    return selected;
}

void show_value(QLineEdit* box, double value, const char* format) {
    box->setText(QString::fromStdString(format_double(value, format)));
}

double box_value(const QLineEdit* box) {
    return decimal_double(box->text().toStdString());
}

QString record_text(const char* field, std::size_t size) {
    return QString::fromLatin1(field, static_cast<qsizetype>(strnlen(field, size)));
}

std::string box_record_text(const QLineEdit* box) {
    return box->text().toLatin1().toStdString();
}

void add_orbit(const OrbitCatalogue& c, const EditRecord& edit) {
    ORBIT_element work = new_orbit_record(c.kind);
    // Cancel leaves the table and the file untouched.
    if (!edit(work)) return;
    // When the record cannot be appended, the message replaces the save.
    if (!append_record(c.table, work)) {
        platform::message_box(c.no_memory_text, "Error", platform::MessageButtons::Ok);
        return;
    }
    c.save(c.file_name);
}

void modify_orbit(const OrbitCatalogue& c, const QTableView* list, const EditRecord& edit) {
    const auto row = first_selected_row(list);
    // Nothing happens when the selected row lies past the table, as when the list's row count is
    // ahead of the table.
    if (!row || static_cast<std::size_t>(*row) >= c.table.size()) return;
    // Editing a copy means Cancel leaves the stored record as it was.
    ORBIT_element work = c.table[static_cast<std::size_t>(*row)];
    if (!edit(work)) return;
    c.table[static_cast<std::size_t>(*row)] = work;
    c.save(c.file_name);
}

void delete_orbits(const OrbitCatalogue& c, QTableView* list) {
    // Without a selection the question is not asked.
    if (!first_selected_row(list)) return;
    if (platform::message_box(c.delete_question, "Warning", platform::MessageButtons::YesNo) !=
        platform::MessageAnswer::Yes) {
        return;
    }
    // The marks are taken before any removal, in the original row numbers that the predicate is
    // called with. There is one mark per record, so every index the remover passes is in range.
    const std::vector<bool> selected = selected_rows(list, c.table.size());
    remove_selected_records(c.table, [&](std::size_t i) { return selected[i]; });
    // The rows that were selected are gone; none of the others was.
    list->clearSelection();
    c.save(c.file_name);
}

void import_orinda_table(const OrbitCatalogue& c) {
    if (platform::message_box("Gather data from Orinda?", "Import",
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
        return;
    }
    const auto path = orinda_table_path(c.orinda_table);
    if (!path) {
        platform::message_box("Orinda data not found", "Error", platform::MessageButtons::Ok);
        return;
    }
    // The catalogue from before stays at hand, so that a table that does not
    // load leaves the list and the file exactly as they were.
    std::vector<ORBIT_element> before;
    // The swap leaves c.table empty, so load starts from an empty table instead of adding to the
    // old records.
    before.swap(c.table);
    if (c.load(path->c_str()) == 0) {
        c.save(c.file_name);
    } else {
        platform::message_box("Orinda data not found", "Error", platform::MessageButtons::Ok);
        // A nonzero load result puts the old records back and skips the save.
        c.table = std::move(before);
    }
}

void import_mpc_file(const OrbitCatalogue& c) {
    const auto chosen = platform::open_file_dialog({});
    if (!chosen) return;
    // A missing file gets its own message before anything is swapped out.
    if (!platform::file_exists(*chosen)) {
        platform::message_box("Can't open file", "Error", platform::MessageButtons::Ok);
        return;
    }
    // As for the planetarium table: a failed import gives back the catalogue
    // from before (the importer saves only on success).
    std::vector<ORBIT_element> before;
    before.swap(c.table);
    const std::int32_t result = c.import_mpc(chosen->c_str());
    // A negative result puts the old table back; a result of 0 saves the imported one.
    if (result < 0) {
        platform::message_box(mpc_import_failure_text(result), "Error",
                              platform::MessageButtons::Ok);
        c.table = std::move(before);
    } else if (result == 0) {
        c.save(c.file_name);
    }
}
