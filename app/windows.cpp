#include "app/windows.h"

#include "update/FactoryAuth.h"
#include "update/FactoryConf.h"
#include "update/UpdaterMain.h"
#include "update/close_query_form.h"

void create_windows() {
    Form1 = new TForm1;
    CloseQueryForm = new TCloseQueryForm(Form1);
    FactoryAuthorizationForm = new TFactoryAuthorizationForm(Form1);
    FactoryConfigureForm = new TFactoryConfigureForm(Form1);
    Form1->show();
}
