#pragma once
// The factory configuration dialog: whether "Update Now" goes over the
// low-level channel, and which mount model's factory configuration it
// installs. The configurations offered are the package's "conf_*.conf"
// entries named in its install list, read once when the dialog is made.

#include <QDialog>
#include <string>
#include <vector>

#include "ui_FactoryConf.h"

struct configuration_type {
    std::string display_name;        // model name, or the bare id of an unknown file
    std::string configuration_file;  // the package entry: "conf_" + id + ".conf"
};

// The n-th element belongs to the n-th item of the configuration box.
extern std::vector<configuration_type> configuration_list;

// Appends the package's configurations to configuration_list; false when
// "filelist.txt" cannot be opened, leaving the list as it was.
bool load_configuration_list();

class TFactoryConfigureForm final : public QDialog, public Ui::TFactoryConfigureForm {
    Q_OBJECT
  public:
    // Reads the configurations and offers them, none selected.
    explicit TFactoryConfigureForm(QWidget* parent = nullptr);

    // "OK": copies the choices into FactoryConfigSettings, then closes with OK.
    void Button1Click();
};

extern TFactoryConfigureForm* FactoryConfigureForm;
