#pragma once
// What the comet and asteroid windows share: the owner-data list model (it
// asks the window for each row it draws and never holds the catalogue), the
// list's settings and selection, the edit boxes' number texts, the boxes both
// edit dialogs fill alike, and the steps of their buttons, told apart by the
// catalogue they work on.

#include <QAbstractTableModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogues/orbit_catalogue.h"
#include "catalogues/orbit_editing.h"

class QLineEdit;
class QTableView;

class OwnerDataModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using RowCaption = std::function<QString(int row)>;
    explicit OwnerDataModel(RowCaption caption, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The list's item count; every row is drawn again. Rows below the new
    // count keep their selection, as in a list whose count is set.
    void set_item_count(int count);

  private:
    RowCaption caption_;
    int count_ = 0;
};

// One column of the given width without headers, whole-row selection in the
// given mode, the selection shown also without focus, a menu-coloured
// background and rows of one height, so that a long list stays quick.
void set_up_owner_data_list(QTableView* list, OwnerDataModel* model, int column_width);

// The lowest selected row; nothing without a selection.
std::optional<int> first_selected_row(const QTableView* list);
// Whether each of the first count rows is selected.
std::vector<bool> selected_rows(const QTableView* list, std::size_t count);

// A value shown in an edit box with a printf format, and read back as the
// standard decimal conversion reads it (0 for text that is no number).
void show_value(QLineEdit* box, double value, const char* format);
double box_value(const QLineEdit* box);

// Record texts are single-byte text on the controller.
QString record_text(const char* field, std::size_t size);
std::string box_record_text(const QLineEdit* box);

// The boxes the comet and asteroid edit dialogs fill and read alike: Edit1 the
// name, and Edit3 to Edit10 e, the argument of perihelion, the inclination,
// the node and M in degrees, the epoch, H and G.
template <class Dialog>
void show_shared_elements(const Dialog& d, const ORBIT_element& r) {
    d.Edit1->setText(record_text(r.name, sizeof r.name));
    show_value(d.Edit3, r.eccentricity, "%.6f");
    show_value(d.Edit4, r.perihelion_argument * radians_to_degrees, "%.6f");
    show_value(d.Edit5, r.inclination * radians_to_degrees, "%.6f");
    show_value(d.Edit6, r.ascending_node * radians_to_degrees, "%.6f");
    show_value(d.Edit7, r.mean_anomaly * radians_to_degrees, "%.6f");
    show_value(d.Edit8, r.epoch, "%.6f");
    show_value(d.Edit9, r.magnitude_h, "%.2f");
    show_value(d.Edit10, r.magnitude_g, "%.2f");
}
template <class Dialog>
void store_shared_elements(const Dialog& d, ORBIT_element& r) {
    set_record_text(r.name, sizeof r.name, box_record_text(d.Edit1));
    r.eccentricity = box_value(d.Edit3);
    r.perihelion_argument = box_value(d.Edit4) * degrees_to_radians;
    r.inclination = box_value(d.Edit5) * degrees_to_radians;
    r.ascending_node = box_value(d.Edit6) * degrees_to_radians;
    r.mean_anomaly = box_value(d.Edit7) * degrees_to_radians;
    r.epoch = box_value(d.Edit8);
    r.magnitude_h = static_cast<float>(box_value(d.Edit9));
    r.magnitude_g = static_cast<float>(box_value(d.Edit10));
}

// The catalogue a window keeps and what it says about it.
struct OrbitCatalogue {
    std::vector<ORBIT_element>& table;
    const char* file_name;
    std::int32_t (*load)(const char* path);
    void (*save)(const char* path);
    std::int32_t (*import_mpc)(const char* path);
    std::uint32_t kind;  // of a new record
    const char* delete_question;
    const char* orinda_table;    // under the planetarium program's folder
    const char* no_memory_text;  // when Add cannot have one more record
};

// Shows the edit dialog for r; true when it ended with OK.
using EditRecord = std::function<bool(ORBIT_element& r)>;

// The steps of the windows' buttons. The caller refreshes the list after each.
void add_orbit(const OrbitCatalogue& c, const EditRecord& edit);
void modify_orbit(const OrbitCatalogue& c, const QTableView* list, const EditRecord& edit);
void delete_orbits(const OrbitCatalogue& c, QTableView* list);
void import_orinda_table(const OrbitCatalogue& c);
void import_mpc_file(const OrbitCatalogue& c);
