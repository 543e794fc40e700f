#include "asteroid_form.h"

#include "catalogues/asteroid_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_editing.h"
#include "platform/program_state.h"

TAsteroidOrbits* AsteroidOrbits = nullptr;
const platform::StartValues start_values(AsteroidOrbits);

namespace {

OrbitCatalogue asteroids() {
    return {asteroid_table,
            asteroid_file_name,
            load_asteroids,
            save_asteroids,
            import_mpc_asteroids,
            asteroid_kind,
            "Delete the selected asteroids?",
            orinda_asteroid_table,
            "Not enough memory for one more asteroid.",
            asteroid_row_caption,
            []() -> OrbitEditDialog* { return AsteroidOrbit; }};
}

}  // namespace

TAsteroidOrbits::TAsteroidOrbits(QWidget* parent) : OrbitCatalogueWindow(asteroids(), parent) {
    setupUi(this);
    attach({ListView1, Button1, Button2, Button3, Button4, Button5, Button6});
}
