/*
 * Builds every window of the program and then shows the main window. Each window is passed the
 * main window, except the two orbit dialogs, which are passed their list window; so each list
 * window has to exist before its dialog.
 */
#include "app/windows.h"

#include "catalogues/asteroid_form.h"
#include "catalogues/asteroid_orbit.h"
#include "catalogues/comet_form.h"
#include "catalogues/comet_orbit.h"
#include "catalogues/satellites_form.h"
#include "timedata/utc_form.h"
#include "update/FactoryAuth.h"
#include "update/FactoryConf.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

void create_windows() {
    Form1 = new TForm1;
    CometOrbits = new TCometOrbits(Form1);
    CometOrbit = new TCometOrbit(CometOrbits);
    AsteroidOrbits = new TAsteroidOrbits(Form1);
    AsteroidOrbit = new TAsteroidOrbit(AsteroidOrbits);
    SatellitesOrbits = new TSatellitesOrbits(Form1);
    CloseQueryForm = new TCloseQueryForm(Form1);
    FactoryAuthorizationForm = new TFactoryAuthorizationForm(Form1);
    FactoryConfigureForm = new TFactoryConfigureForm(Form1);
    // The UTC window comes last, right before the connection below, which needs both it and the
    // main window.
    Form2 = new TForm2(Form1);
    // An import in the UTC window updates the main window's items page.
    QObject::connect(Form2, &TForm2::UserDataChanged, Form1, &TForm1::ShowUserDataStatus);
    Form1->show();
}
