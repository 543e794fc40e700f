/*
 * Builds the comet catalogue window by handing the shared catalogue window the comet table, file
 * functions and texts, then its widgets.
 */
#include "comet_form.h"

#include "catalogues/comet_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_editing.h"
#include "platform/program_state.h"

TCometOrbits* CometOrbits = nullptr;
const platform::StartValues start_values(CometOrbits);

namespace {

// edit_dialog reads CometOrbit at each call rather than when this table is built.
OrbitCatalogue comets() {
    return {
        .table = comet_table,
        .file_name = comet_file_name,
        .read = read_comet_file,
        .load = load_comets,
        .save = save_comets,
        .import_mpc = import_mpc_comets,
        .compare = compare_comets,
        .kind = comet_kind,
        .records = "comets",
        .delete_question = "Delete the selected comets?",
        .orinda_table = orinda_comet_table,
        .no_memory_text = "Not enough memory for one more comet.",
        .row_caption = comet_row_caption,
        .edit_dialog = []() -> OrbitEditDialog* { return CometOrbit; },
    };
}

}  // namespace

TCometOrbits::TCometOrbits(QWidget* parent) : OrbitCatalogueWindow(comets(), parent) {
    // setupUi creates the widgets, so it must run before attach receives them.
    setupUi(this);
    attach({ListView1, Button1, Button2, Button3, Button4, Button5, Button6});
}
