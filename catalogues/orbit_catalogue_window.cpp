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
    // The window takes its size from its layout now. Left to the showing, the
    // size is fixed only after the platform window is made, with the size of
    // a window never laid out; and a question about the file, asked while the
    // window is being shown, runs events that give the window that size back.
    adjustSize();
}

bool OrbitCatalogueWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && read_at_showing_.on_activation()) FormActivate();
    return QDialog::event(e);
}

// A desktop without a window manager may never activate the window: showing
// it loads the catalogue too.
void OrbitCatalogueWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A new showing asks anew about a damaged file.
    consent_.forget();
    read_at_showing_.shown();
    FormActivate();
}

bool OrbitCatalogueWindow::edit(ORBIT_element& r) const {
    return catalogue_.edit_dialog()->edit(r);
}

std::vector<bool> OrbitCatalogueWindow::selection() const {
    return selected_rows(list_, catalogue_.table.size());
}

OrbitCatalogueWindow::Shown OrbitCatalogueWindow::shown() const {
    return {orbit_table_digest(catalogue_.table), selection()};
}

void OrbitCatalogueWindow::show_rows(const std::vector<bool>& selected) {
    rows_.refresh(static_cast<int>(catalogue_.table.size()), selected);
}

void OrbitCatalogueWindow::read_catalogue(const Shown& before) {
    std::vector<ORBIT_element>& table = catalogue_.table;
    // The old records go first: a catalogue is not held twice.
    table.clear();
    table.shrink_to_fit();
    // A missing file holds no records.
    if (platform::file_exists(catalogue_.file_name)) {
        OrbitFileRead read = catalogue_.read(catalogue_.file_name);
        table = std::move(read.records);
        if (!read.whole &&
            !consent_.go_on(catalogue_.file_name, catalogue_.records, table.size())) {
            // Nothing in this window may write over the file now. The window
            // closes once the activation that asked is over.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
        }
    }
    show_rows(orbit_table_digest(table) == before.digest ? before.selected : std::vector<bool>{});
}

void OrbitCatalogueWindow::save_and_show(const Shown& before, const std::vector<bool>& selected) {
    if (catalogue_.save(catalogue_.file_name)) {
        show_rows(selected);
        return;
    }
    say_save_failed(catalogue_.file_name);
    read_catalogue(before);
}

void OrbitCatalogueWindow::FormActivate() {
    read_catalogue(shown());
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
    if (!edit(work)) return;
    const Shown before = shown();
    std::vector<bool> selected = before.selected;
    const auto row = insert_record(catalogue_.table, work, catalogue_.compare);
    if (!row) {
        show_error(catalogue_.no_memory_text);
        show_rows(selected);
        return;
    }
    selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(*row), false);
    save_and_show(before, selected);
}

void OrbitCatalogueWindow::Button2Click() {
    const auto row = first_selected_row(list_);
    if (!row || static_cast<std::size_t>(*row) >= catalogue_.table.size()) return;
    const auto from = static_cast<std::size_t>(*row);
    ORBIT_element work = catalogue_.table[from];
    if (!edit(work)) return;
    const Shown before = shown();
    const std::size_t to = replace_record(catalogue_.table, from, work, catalogue_.compare);
    // The edited record keeps its mark wherever its new values put it.
    std::vector<bool> selected = before.selected;
    selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(from));
    selected.insert(selected.begin() + static_cast<std::ptrdiff_t>(to), true);
    save_and_show(before, selected);
}

void OrbitCatalogueWindow::Button3Click() {
    if (!first_selected_row(list_) ||
        platform::message_box(catalogue_.delete_question, "Warning",
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
        return;
    }
    const Shown before = shown();
    remove_selected_records(catalogue_.table, [&](std::size_t i) { return before.selected[i]; });
    // The rows that were selected are gone; none of the others was.
    save_and_show(before, {});
}

void OrbitCatalogueWindow::Button4Click() {
    if (platform::message_box("Gather data from Orinda?", "Import",
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
        return;
    }
    const auto path = orinda_table_path(catalogue_.orinda_table);
    if (!path) {
        show_error("Orinda data not found");
        return;
    }
    // The catalogue from before stays at hand, so that a table that does not
    // load leaves the list and the file exactly as they were.
    const Shown before = shown();
    std::vector<ORBIT_element> kept;
    kept.swap(catalogue_.table);
    if (catalogue_.load(path->c_str()) == 0) {
        save_and_show(before, {});
    } else {
        show_error("Orinda data not found");
        catalogue_.table = std::move(kept);
        show_rows(before.selected);
    }
}

void OrbitCatalogueWindow::Button5Click() {
    const auto chosen = platform::open_file_dialog({});
    if (!chosen) {
        show_rows(selection());
        return;
    }
    if (!platform::file_exists(*chosen)) {
        show_error("Can't open file");
        show_rows(selection());
        return;
    }
    // As for the planetarium table: a failed import gives back the catalogue
    // from before (the importer saves only on success).
    const Shown before = shown();
    std::vector<ORBIT_element> kept;
    kept.swap(catalogue_.table);
    long refused_line = 0;
    const std::int32_t result = catalogue_.import_mpc(chosen->c_str(), &refused_line);
    if (result < 0) {
        show_error(mpc_import_failure_text(result, *chosen, refused_line));
        catalogue_.table = std::move(kept);
        show_rows(before.selected);
    } else {
        save_and_show(before, {});
    }
}
