/*
 * Builds the comet edit dialog. Edit2 shows the perihelion distance and its typed value goes
 * through semi_major_axis_for. No eleventh field is attached.
 */
#include "comet_orbit.h"

#include "catalogues/orbit_editing.h"
#include "platform/program_state.h"

TCometOrbit* CometOrbit = nullptr;
const platform::StartValues start_values(CometOrbit);

TCometOrbit::TCometOrbit(QWidget* parent) : OrbitEditDialog(parent) {
    setupUi(this);
    attach({Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, nullptr},
           {perihelion_distance, semi_major_axis_for}, Button1, Button2);
}
