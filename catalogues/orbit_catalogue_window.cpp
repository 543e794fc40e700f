#include "catalogues/orbit_catalogue_window.h"

#include <QEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <utility>

#include "catalogues/orbit_edit_dialog.h"
#include "catalogues/orbit_editing.h"
#include "platform/dialogs.h"
#include "platform/file_info.h"

namespace {

constexpr int list_column_width = 213;

// One column without headers, the selection as visible without the focus, a
// menu-coloured background and rows of one height, so that a long list stays
// quick: the view never measures 50 000 rows.
void set_up_list(QTableView* list, OwnerDataList& rows) {
    rows.show_in(list);
    list->setColumnWidth(0, list_column_width);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 4);
    list->setFixedWidth(list_column_width + 2 * list->frameWidth() +
                        list->verticalScrollBar()->sizeHint().width());
    list->setWordWrap(false);
}

void show_error(const std::string& text) {
    platform::message_box(text, "Error", platform::MessageButtons::Ok);
}

}  // namespace

OrbitCatalogueWindow::OrbitCatalogueWindow(OrbitCatalogue catalogue, QWidget* parent)
    : QDialog(parent),
      catalogue_(std::move(catalogue)),
      rows_({QString()}, [this](int row, ListItemTexts& item) { ListView1Data(row, item); }) {}

void OrbitCatalogueWindow::attach(const Controls& controls) {
    list_ = controls.ListView1;
    set_up_list(list_, rows_);
    connect(controls.Button1, &QPushButton::clicked, this, &OrbitCatalogueWindow::Button1Click);
    connect(controls.Button2, &QPushButton::clicked, this, &OrbitCatalogueWindow::Button2Click);
    connect(controls.Button3, &QPushButton::clicked, this, &OrbitCatalogueWindow::Button3Click);
    connect(controls.Button4, &QPushButton::clicked, this, &OrbitCatalogueWindow::Button4Click);
    connect(controls.Button5, &QPushButton::clicked, this, &OrbitCatalogueWindow::Button5Click);
    connect(controls.Button6, &QPushButton::clicked, this, &QDialog::accept);
}

bool OrbitCatalogueWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

// A desktop without a window manager may never activate the window: showing
// it loads the catalogue too.
void OrbitCatalogueWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

void OrbitCatalogueWindow::refresh_list() {
    rows_.refresh(static_cast<int>(catalogue_.table.size()));
}

bool OrbitCatalogueWindow::edit(ORBIT_element& r) const {
    return catalogue_.edit_dialog()->edit(r);
}

void OrbitCatalogueWindow::FormActivate() {
    catalogue_.load(catalogue_.file_name);
    refresh_list();
}

void OrbitCatalogueWindow::ListView1Data(int index, ListItemTexts& item) const {
    if (index < 0 || static_cast<std::size_t>(index) >= catalogue_.table.size()) {
        item.caption.clear();
        return;
    }
    item.caption = QString::fromLatin1(
        catalogue_.row_caption(catalogue_.table[static_cast<std::size_t>(index)]));
}

void OrbitCatalogueWindow::Button1Click() {
    ORBIT_element work = new_orbit_record(catalogue_.kind);
    if (edit(work)) {
        if (append_record(catalogue_.table, work)) {
            catalogue_.save(catalogue_.file_name);
        } else {
            show_error(catalogue_.no_memory_text);
        }
    }
    refresh_list();
}

void OrbitCatalogueWindow::Button2Click() {
    const auto row = first_selected_row(list_);
    if (row && static_cast<std::size_t>(*row) < catalogue_.table.size()) {
        ORBIT_element work = catalogue_.table[static_cast<std::size_t>(*row)];
        if (edit(work)) {
            catalogue_.table[static_cast<std::size_t>(*row)] = work;
            catalogue_.save(catalogue_.file_name);
        }
    }
    refresh_list();
}

void OrbitCatalogueWindow::Button3Click() {
    if (first_selected_row(list_) &&
        platform::message_box(catalogue_.delete_question, "Warning",
                              platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes) {
        const std::vector<bool> selected = selected_rows(list_, catalogue_.table.size());
        remove_selected_records(catalogue_.table, [&](std::size_t i) { return selected[i]; });
        // The rows that were selected are gone; none of the others was.
        list_->clearSelection();
        catalogue_.save(catalogue_.file_name);
    }
    refresh_list();
}

void OrbitCatalogueWindow::Button4Click() {
    if (platform::message_box("Gather data from Orinda?", "Import",
                              platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes) {
        if (const auto path = orinda_table_path(catalogue_.orinda_table)) {
            // The catalogue from before stays at hand, so that a table that
            // does not load leaves the list and the file exactly as they were.
            std::vector<ORBIT_element> before;
            before.swap(catalogue_.table);
            if (catalogue_.load(path->c_str()) == 0) {
                catalogue_.save(catalogue_.file_name);
            } else {
                show_error("Orinda data not found");
                catalogue_.table = std::move(before);
            }
        } else {
            show_error("Orinda data not found");
        }
    }
    refresh_list();
}

void OrbitCatalogueWindow::Button5Click() {
    if (const auto chosen = platform::open_file_dialog({})) {
        if (!platform::file_exists(*chosen)) {
            show_error("Can't open file");
        } else {
            // As for the planetarium table: a failed import gives back the
            // catalogue from before (the importer saves only on success).
            std::vector<ORBIT_element> before;
            before.swap(catalogue_.table);
            long refused_line = 0;
            const std::int32_t result = catalogue_.import_mpc(chosen->c_str(), &refused_line);
            if (result < 0) {
                show_error(mpc_import_failure_text(result, *chosen, refused_line));
                catalogue_.table = std::move(before);
            } else if (result == 0) {
                catalogue_.save(catalogue_.file_name);
            }
        }
    }
    refresh_list();
}
