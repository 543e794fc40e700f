#include "satellites_form.h"

#include <QHeaderView>
#include <algorithm>
#include <utility>

#include "platform/file_info.h"
#include "platform/program_state.h"
#include "text/text_helpers.h"

TSatellitesOrbits* SatellitesOrbits = nullptr;
const platform::StartValues start_values(SatellitesOrbits);

namespace {

// Names are Latin-1 in the catalogue, as on the controller.
QString name_text(const TLE_element& e) {
    return QString::fromLatin1(trim(e.name));
}

// The satellites named at most in the message about names that lost
// characters; the user finds the others by their "?".
constexpr std::size_t lossy_names_listed = 10;

void say_names_lossy(const std::vector<TLE_element>& sets) {
    QString text = sets.size() == 1
                       ? QStringLiteral(
                             "Only Latin-1 characters can be stored: each other "
                             "character in the name of 1 satellite was stored as \"?\".")
                       : QStringLiteral(
                             "Only Latin-1 characters can be stored: each other "
                             "character in the names of %1 satellites was stored as "
                             "\"?\".")
                             .arg(sets.size());
    for (std::size_t i = 0; i < sets.size() && i < lossy_names_listed; ++i) {
        text += QStringLiteral("\n%1 (%2)")
                    .arg(name_text(sets[i]), QString::fromStdString(tle_international_id(sets[i])));
    }
    if (sets.size() > lossy_names_listed) {
        text += QStringLiteral("\nand %1 more.").arg(sets.size() - lossy_names_listed);
    }
    platform::message_box(text.toStdString(), "Warning", platform::MessageButtons::Ok);
}

}  // namespace

TSatellitesOrbits::TSatellitesOrbits(QWidget* parent)
    : QDialog(parent),
      rows_({"Name", "Catalog n.", "International id."},
            [this](int index, ListItemTexts& item) { ListView1Data(index, item); }) {
    setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(size());
    rows_.show_in(ListView1);
    QHeaderView* header = ListView1->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->resizeSection(0, 200);
    header->resizeSection(1, 70);
    header->resizeSection(2, 90);

    connect(header, &QHeaderView::sectionClicked, this, &TSatellitesOrbits::ListView1ColumnClick);
    connect(Button1, &QPushButton::clicked, this, &TSatellitesOrbits::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSatellitesOrbits::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TSatellitesOrbits::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TSatellitesOrbits::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TSatellitesOrbits::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &QDialog::accept);
}

bool TSatellitesOrbits::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && read_at_showing_.on_activation()) FormActivate();
    return QDialog::event(e);
}

void TSatellitesOrbits::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each showing counts as an activation even where no window manager
    // activates the window: the list always starts from the file.
    // A new showing asks anew about a damaged file.
    consent_.forget();
    read_at_showing_.shown();
    FormActivate();
}

void TSatellitesOrbits::FormActivate() {
    read_catalogue(selected_satellites());
}

void TSatellitesOrbits::ListView1Data(int index, ListItemTexts& item) const {
    if (index < 0 || static_cast<std::size_t>(index) >= satellites_index.size()) {
        item.caption.clear();
        return;
    }
    const TLE_element& e = satellites_catalogue[static_cast<std::size_t>(
        satellites_index[static_cast<std::size_t>(index)])];
    item.caption = name_text(e);
    item.sub_items.clear();
    item.sub_items.push_back(QString::fromStdString(tle_catalog_number(e)));
    item.sub_items.push_back(QString::fromStdString(tle_international_id(e)));
}

void TSatellitesOrbits::ListView1ColumnClick(int column) {
    if (column < 0 || column > 2) return;
    const Identities selected = selected_satellites();
    if (column == satellites_sort_column) {
        satellites_sort_ascending = !satellites_sort_ascending;
    } else {
        satellites_sort_column = column;
        satellites_sort_ascending = true;
    }
    sort_satellites_index();
    show_rows(selected);
}

void TSatellitesOrbits::ImportFromFile(bool clear, bool update_only) {
    const Identities selected = selected_satellites();
    if (const std::optional<std::string> chosen = platform::open_file_dialog(OpenDialog1)) {
        std::vector<TLE_element> lossy;
        if (!platform::file_exists(*chosen)) {
            platform::message_box("Can't open file", "Error", platform::MessageButtons::Ok);
        } else if (import_tle_file(*chosen, clear, update_only, &lossy) == tle_import_done) {
            // Said once the names are in the file and in the list.
            if (save_and_show(selected) && !lossy.empty()) say_names_lossy(lossy);
            return;
        } else {
            platform::message_box("Import failed", "Error", platform::MessageButtons::Ok);
            read_catalogue(selected);
            return;
        }
    }
    show_rows(selected);
}

void TSatellitesOrbits::Button4Click() {
    ImportFromFile(true, false);
}

void TSatellitesOrbits::Button1Click() {
    ImportFromFile(false, false);
}

void TSatellitesOrbits::Button2Click() {
    ImportFromFile(false, true);
}

void TSatellitesOrbits::Button3Click() {
    delete_rows(true);
}

void TSatellitesOrbits::Button5Click() {
    delete_rows(false);
}

void TSatellitesOrbits::delete_rows(bool selected) {
    const std::vector<bool> is_selected =
        selected_rows(ListView1, static_cast<std::size_t>(rows_.rowCount()));
    const auto doomed =
        static_cast<std::size_t>(std::count(is_selected.begin(), is_selected.end(), selected));
    // Emptying the catalogue is asked first, as the other catalogue windows
    // ask before every deletion: "Delete not selected" with nothing selected
    // would take every satellite without a word.
    if (doomed > 0 && doomed == satellites_catalogue.size() &&
        platform::message_box("Delete all satellites?", "Warning",
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes) {
        return;
    }
    // The records taken out are kept aside until the file is saved: should
    // the save fail, the satellites selected before are selected again in the
    // file read anew. Those are the records taken out by "Delete selected",
    // and the ones left by "Delete not selected".
    std::vector<TLE_element> taken_out;
    taken_out.reserve(doomed);
    for (std::size_t r = 0; r < is_selected.size(); ++r) {
        if (is_selected[r] == selected) {
            TLE_element& record =
                satellites_catalogue[static_cast<std::size_t>(satellites_index[r])];
            taken_out.push_back(std::exchange(record, TLE_element{}));
        }
    }
    remove_empty_elements();
    if (save_satellites_file()) {
        show_rows({});
        return;
    }
    say_save_failed(satellites_file_name);
    Identities before;
    for (const TLE_element& e : selected ? taken_out : satellites_catalogue) {
        before.insert(satellite_identity(e));
    }
    read_catalogue(before);
}

TSatellitesOrbits::Identities TSatellitesOrbits::identities_of(const std::vector<bool>& rows) {
    Identities selected;
    for (std::size_t r = 0; r < rows.size() && r < satellites_index.size(); ++r) {
        if (rows[r]) {
            selected.insert(satellite_identity(
                satellites_catalogue[static_cast<std::size_t>(satellites_index[r])]));
        }
    }
    return selected;
}

TSatellitesOrbits::Identities TSatellitesOrbits::selected_satellites() const {
    return identities_of(selected_rows(ListView1, satellites_index.size()));
}

void TSatellitesOrbits::show_rows(const Identities& selected) {
    std::vector<bool> rows(satellites_index.size(), false);
    if (!selected.empty()) {
        for (std::size_t r = 0; r < rows.size(); ++r) {
            rows[r] = selected.contains(satellite_identity(
                satellites_catalogue[static_cast<std::size_t>(satellites_index[r])]));
        }
    }
    rows_.refresh(static_cast<int>(satellites_index.size()), rows);
}

void TSatellitesOrbits::read_catalogue(const Identities& selected) {
    if (!load_satellites_file() &&
        !consent_.go_on(satellites_file_name, "satellites", satellites_catalogue.size())) {
        // Nothing in this window may write over the file now. The window
        // closes once the activation that asked is over.
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    show_rows(selected);
}

bool TSatellitesOrbits::save_and_show(const Identities& selected) {
    if (save_satellites_file()) {
        show_rows(selected);
        return true;
    }
    say_save_failed(satellites_file_name);
    read_catalogue(selected);
    return false;
}
