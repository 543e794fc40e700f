/*
 * Builds the asteroid catalogue window. A table of asteroid functions and texts goes to the shared
 * catalogue window, which then works the widgets that attach hands over.
 */
#include "asteroid_form.h"

#include "catalogues/asteroid_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_editing.h"
#include "platform/program_state.h"

TAsteroidOrbits* AsteroidOrbits = nullptr;
const platform::StartValues start_values(AsteroidOrbits);

namespace {

// edit_dialog reads the AsteroidOrbit pointer at each call, not when this table is built, so it
// finds a dialog made after this window.
OrbitCatalogue asteroids() {
    return {
        .table = asteroid_table,
        .file_name = asteroid_file_name,
        .read = read_asteroid_file,
        .load = load_asteroids,
        .save = save_asteroids,
        .import_mpc = import_mpc_asteroids,
        .compare = compare_asteroids,
        .kind = asteroid_kind,
        .records = "asteroids",
        .delete_question = "Delete the selected asteroids?",
        .orinda_table = orinda_asteroid_table,
        .no_memory_text = "Not enough memory for one more asteroid.",
        .row_caption = asteroid_row_caption,
        .edit_dialog = []() -> OrbitEditDialog* { return AsteroidOrbit; },
    };
}

}  // namespace

TAsteroidOrbits::TAsteroidOrbits(QWidget* parent) : OrbitCatalogueWindow(asteroids(), parent) {
    // setupUi creates the widgets, so it must run before attach receives them.
    setupUi(this);
    attach({ListView1, Button1, Button2, Button3, Button4, Button5, Button6});
}
