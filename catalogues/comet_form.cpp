#include "comet_form.h"

#include <QEvent>

#include "catalogues/comet_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/orbit_editing.h"
#include "catalogues/orbit_window_parts.h"

TCometOrbits* CometOrbits = nullptr;

namespace {

constexpr int list_column_width = 213;

OrbitCatalogue comets() {
    return {comet_table,
            comet_file_name,
            load_comets,
            save_comets,
            import_mpc_comets,
            comet_kind,
            "Delete the selected comets?",
            orinda_comet_table,
            "Not enough memory for one more comet."};
}

bool edit_comet(ORBIT_element& r) {
    CometOrbit->element = &r;
    return CometOrbit->exec() == QDialog::Accepted;
}

}  // namespace

TCometOrbits::TCometOrbits(QWidget* parent)
    : QDialog(parent),
      model_(new OwnerDataModel([this](int row) { return ListView1Data(row); }, this)) {
    setupUi(this);
    set_up_owner_data_list(ListView1, model_, list_column_width);
    connect(Button1, &QPushButton::clicked, this, &TCometOrbits::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TCometOrbits::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TCometOrbits::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TCometOrbits::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TCometOrbits::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &QDialog::accept);
}

bool TCometOrbits::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

// A desktop without a window manager may never activate the window: showing
// it loads the catalogue too.
void TCometOrbits::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

void TCometOrbits::refresh_list() {
    model_->set_item_count(static_cast<int>(comet_table.size()));
}

void TCometOrbits::FormActivate() {
    load_comets(comet_file_name);
    refresh_list();
}

QString TCometOrbits::ListView1Data(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= comet_table.size()) return {};
    const ORBIT_element& r = comet_table[static_cast<std::size_t>(index)];
    return record_text(r.name, sizeof r.name);
}

void TCometOrbits::Button1Click() {
    add_orbit(comets(), edit_comet);
    refresh_list();
}

void TCometOrbits::Button2Click() {
    modify_orbit(comets(), ListView1, edit_comet);
    refresh_list();
}

void TCometOrbits::Button3Click() {
    delete_orbits(comets(), ListView1);
    refresh_list();
}

void TCometOrbits::Button4Click() {
    import_orinda_table(comets());
    refresh_list();
}

void TCometOrbits::Button5Click() {
    import_mpc_file(comets());
    refresh_list();
}
