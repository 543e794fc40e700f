/*
 * Builds configuration_list from filelist.txt inside the package. Each line whose first field is a
 * conf_*.conf entry becomes one choice, shown under its model name from models_table or else its
 * bare id. The dialog fills its combo box from that list in the same order. OK writes the
 * low-level channel flag, the reset flag and the chosen file into FactoryConfigSettings.
 */
#include "update/FactoryConf.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "link/filepacker_reader.h"
#include "platform/program_state.h"
#include "text/text_helpers.h"
#include "update/UpdaterMain.h"

namespace {

struct model_row {
    const char* model_name;
    const char* configuration_file;
};

// The mount models whose factory configuration files the program knows.
constexpr std::array<model_row, 15> models_table{{
    {"ArvekZEL-Q7", "conf_arvekzel.conf"},
    {"ArvekKOR-Q7", "conf_arvekkor.conf"},
    {"BelvekKOR-PC104", "conf_belvekkor.conf"},
    {"BelvekKOR-Q7", "conf_belvekkor_q7.conf"},
    {"BelvekZEL-PC104", "conf_belvekzel.conf"},
    {"BelvekZEL-Q7", "conf_belvekzel_q7.conf"},
    {"BelvekKOR-R7-Q7", "conf_belvekkor_q7_r7.conf"},
    {"BelvekZEL-R7-Q7", "conf_belvekzel_q7_r7.conf"},
    {"CervekZEL-Q7", "conf_cervekzel_q7.conf"},
    {"CervekKOR-Q7", "conf_cervekkor_q7.conf"},
    {"DorvekKOR-PC104", "conf_dorvekkor.conf"},
    {"DorvekKOR-Q7", "conf_dorvekkor_q7.conf"},
    {"DorvekZEL-PC104", "conf_dorvekzel.conf"},
    {"DorvekZEL-Q7", "conf_dorvekzel_q7.conf"},
    {"GLACIEN-PC104", "conf_glacien.conf"},
}};

// Lines are read into a buffer of this many characters plus a terminator, the same 255-character
// limit the install list writer enforces.
constexpr int list_line_length = 255;
constexpr std::string_view conf_prefix = "conf_";
constexpr std::string_view conf_suffix = ".conf";

// "conf_" + an id of at least one character + ".conf", case counting.
bool is_configuration_name(const std::string& name) {
    // The size test needs at least one character between the two parts: "conf_x.conf" (11
    // characters) passes, "conf_.conf" (10) fails.
    return name.size() > conf_prefix.size() + conf_suffix.size() && name.starts_with(conf_prefix) &&
           name.ends_with(conf_suffix);
}

std::string display_name_of(const std::string& name) {
    // "conf_arvekzel.conf" first gives "arvekzel"; the table match then turns it into
    // "ArvekZEL-Q7". A file missing from the table keeps the bare id.
    std::string display =
        name.substr(conf_prefix.size(), name.size() - conf_prefix.size() - conf_suffix.size());
    for (const model_row& row : models_table) {
        if (name == row.configuration_file) display = row.model_name;
    }
    return display;
}

}  // namespace

std::vector<configuration_type> configuration_list;
TFactoryConfigureForm* FactoryConfigureForm = nullptr;
const platform::StartValues start_values(configuration_list, FactoryConfigureForm);

bool load_configuration_list() {
    filepacker_reader_class reader(package_key());
    reader.open_text(package_file_name, "filelist.txt");
    if (!reader.is_open()) return false;
    char line[list_line_length + 1];
    while (reader.read_line(line, sizeof line) != nullptr) {
        // Only the entry name, the first field of an install-list line, counts.
        const auto tokens = split_tokens(line, ",\r\n");
        if (tokens.empty() || !is_configuration_name(tokens[0])) continue;
        // Appends to whatever the list already holds; the combo box index equals the list index
        // only while both are filled together.
        configuration_list.push_back({display_name_of(tokens[0]), tokens[0]});
    }
    reader.close();
    return true;
}

TFactoryConfigureForm::TFactoryConfigureForm(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    setFixedSize(size());
    load_configuration_list();
    for (const configuration_type& configuration : configuration_list) {
        ComboBox1->addItem(QString::fromStdString(configuration.display_name));
    }
    // No model is preselected; OK without a choice leaves the configuration file as it was.
    ComboBox1->setCurrentIndex(-1);
    connect(Button1, &QPushButton::clicked, this, &TFactoryConfigureForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TFactoryConfigureForm::Button1Click() {
    // Both flags are taken from the boxes before the choice is checked, so the low-level channel
    // flag is kept even when no model was chosen.
    FactoryConfigSettings.low_level_channel = CheckBox1->isChecked();
    FactoryConfigSettings.reset_configuration = CheckBox2->isChecked();
    const int i = ComboBox1->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= configuration_list.size()) {
        // Nothing to reset to: the flag is dropped and the last file kept.
        FactoryConfigSettings.reset_configuration = false;
    } else {
        FactoryConfigSettings.configuration_file = configuration_list[i].configuration_file;
    }
    accept();
}
