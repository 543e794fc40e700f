#include "app/windows.h"

#include "timedata/utc_form.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

void create_windows() {
    Form1 = new TForm1;
    CloseQueryForm = new TCloseQueryForm(Form1);
    Form2 = new TForm2(Form1);
    Form1->show();
}
