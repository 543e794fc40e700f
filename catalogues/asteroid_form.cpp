#include "asteroid_form.h"

#include <QEvent>

#include "catalogues/asteroid_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/orbit_editing.h"
#include "catalogues/orbit_window_parts.h"

TAsteroidOrbits* AsteroidOrbits = nullptr;

namespace {

constexpr int list_column_width = 213;

OrbitCatalogue asteroids() {
    return {asteroid_table,
            asteroid_file_name,
            load_asteroids,
            save_asteroids,
            import_mpc_asteroids,
            asteroid_kind,
            "Delete the selected asteroids?",
            orinda_asteroid_table,
            "Not enough memory for one more asteroid."};
}

bool edit_asteroid(ORBIT_element& r) {
    AsteroidOrbit->element = &r;
    return AsteroidOrbit->exec() == QDialog::Accepted;
}

}  // namespace

TAsteroidOrbits::TAsteroidOrbits(QWidget* parent)
    : QDialog(parent),
      model_(new OwnerDataModel([this](int row) { return ListView1Data(row); }, this)) {
    setupUi(this);
    set_up_owner_data_list(ListView1, model_, list_column_width);
    connect(Button1, &QPushButton::clicked, this, &TAsteroidOrbits::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TAsteroidOrbits::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TAsteroidOrbits::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TAsteroidOrbits::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TAsteroidOrbits::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &QDialog::accept);
}

bool TAsteroidOrbits::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(e);
}

// A desktop without a window manager may never activate the window: showing
// it loads the catalogue too.
void TAsteroidOrbits::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormActivate();
}

void TAsteroidOrbits::refresh_list() {
    model_->set_item_count(static_cast<int>(asteroid_table.size()));
}

void TAsteroidOrbits::FormActivate() {
    load_asteroids(asteroid_file_name);
    refresh_list();
}

QString TAsteroidOrbits::ListView1Data(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= asteroid_table.size()) return {};
    return QString::fromLatin1(
        asteroid_row_caption(asteroid_table[static_cast<std::size_t>(index)]));
}

void TAsteroidOrbits::Button1Click() {
    add_orbit(asteroids(), edit_asteroid);
    refresh_list();
}

void TAsteroidOrbits::Button2Click() {
    modify_orbit(asteroids(), ListView1, edit_asteroid);
    refresh_list();
}

void TAsteroidOrbits::Button3Click() {
    delete_orbits(asteroids(), ListView1);
    refresh_list();
}

void TAsteroidOrbits::Button4Click() {
    import_orinda_table(asteroids());
    refresh_list();
}

void TAsteroidOrbits::Button5Click() {
    import_mpc_file(asteroids());
    refresh_list();
}
