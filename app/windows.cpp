#include "app/windows.h"

#include "catalogues/satellites_form.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

void create_windows() {
    Form1 = new TForm1;
    SatellitesOrbits = new TSatellitesOrbits(Form1);
    CloseQueryForm = new TCloseQueryForm(Form1);
    Form1->show();
}
