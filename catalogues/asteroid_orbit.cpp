/*
 * Builds the asteroid edit dialog on the shared edit dialog, with Edit2 tied directly to the
 * stored semi-major axis.
 */
#include "asteroid_orbit.h"

#include "platform/program_state.h"

TAsteroidOrbit* AsteroidOrbit = nullptr;
const platform::StartValues start_values(AsteroidOrbit);

namespace {

double semi_major_axis(const ORBIT_element& r) {
    return r.semi_major_axis;
}

// The typed value is kept as the semi-major axis as it stands; the second argument is not used.
double typed_semi_major_axis(double typed, double) {
    return typed;
}

}  // namespace

TAsteroidOrbit::TAsteroidOrbit(QWidget* parent) : OrbitEditDialog(parent) {
    setupUi(this);
    attach({Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11},
           {semi_major_axis, typed_semi_major_axis}, Button1, Button2);
}
