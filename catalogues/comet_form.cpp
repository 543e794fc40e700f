#include "comet_form.h"

#include "catalogues/comet_orbit.h"
#include "catalogues/mpc_import.h"
#include "catalogues/orbit_editing.h"
#include "platform/program_state.h"

TCometOrbits* CometOrbits = nullptr;
const platform::StartValues start_values(CometOrbits);

namespace {

OrbitCatalogue comets() {
    return {comet_table,
            comet_file_name,
            load_comets,
            save_comets,
            import_mpc_comets,
            comet_kind,
            "Delete the selected comets?",
            orinda_comet_table,
            "Not enough memory for one more comet.",
            comet_row_caption,
            []() -> OrbitEditDialog* { return CometOrbit; }};
}

}  // namespace

TCometOrbits::TCometOrbits(QWidget* parent) : OrbitCatalogueWindow(comets(), parent) {
    setupUi(this);
    attach({ListView1, Button1, Button2, Button3, Button4, Button5, Button6});
}
