#pragma once
// What the comet window and the asteroid window are, told apart only by the
// catalogue they keep: the catalogue as a list, Add / Modify / Delete through
// the catalogue's edit dialog, and imports from the planetarium program's
// table or from a Minor Planet Center file. Every change is saved at once to
// the catalogue's file.

#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "catalogues/catalogue_file_keeping.h"
#include "catalogues/orbit_catalogue.h"
#include "catalogues/owner_data_list.h"

class OrbitEditDialog;
class QPushButton;
class QTableView;

// The catalogue a window keeps, and what the window says and shows of it.
struct OrbitCatalogue {
    std::vector<ORBIT_element>& table;
    const char* file_name;
    OrbitFileRead (*read)(const char* path);  // the catalogue's own file
    std::int32_t (*load)(const char* path);   // the planetarium program's table
    bool (*save)(const char* path);
    std::int32_t (*import_mpc)(const char* path, long* refused_line);
    std::int32_t (*compare)(const ORBIT_element& a, const ORBIT_element& b);  // the table's order
    std::uint32_t kind;                                                       // of a new record
    const char* records;  // what the records are called: "comets", "asteroids"
    const char* delete_question;
    const char* orinda_table;    // under the planetarium program's folder
    const char* no_memory_text;  // when Add cannot have one more record
    std::string (*row_caption)(const ORBIT_element& r);
    // The edit dialog, looked up at every use: it is made after the window.
    OrbitEditDialog* (*edit_dialog)();
};

class OrbitCatalogueWindow : public QDialog {
  public:
    // The handlers of both windows, after the controls of their forms.
    // Reloads the catalogue file and sets the list's count.
    void FormActivate();
    // The texts of the list's row index.
    void ListView1Data(int index, ListItemTexts& item) const;
    void Button1Click();  // Add
    void Button2Click();  // Modify
    void Button3Click();  // Delete
    void Button4Click();  // import from Orinda
    void Button5Click();  // import from an MPC file

  protected:
    OrbitCatalogueWindow(OrbitCatalogue catalogue, QWidget* parent);

    // The controls of the window's form.
    struct Controls {
        QTableView* ListView1;
        QPushButton* Button1;
        QPushButton* Button2;
        QPushButton* Button3;
        QPushButton* Button4;
        QPushButton* Button5;
        QPushButton* Button6;  // "Close"
    };
    // Sets up the list and connects the buttons, once the form is built.
    void attach(const Controls& controls);

    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // The table as the list shows it: which records, and which rows are
    // selected.
    struct Shown {
        std::uint64_t digest;
        std::vector<bool> selected;
    };

    OrbitCatalogue catalogue_;
    OwnerDataList rows_;
    QTableView* list_ = nullptr;
    ReadAtShowing read_at_showing_;
    DamagedFileConsent consent_;

    bool edit(ORBIT_element& r) const;
    Shown shown() const;
    std::vector<bool> selection() const;
    void show_rows(const std::vector<bool>& selected);
    // Reads the catalogue file into the table and shows it; the rows that
    // were selected stay so when the file holds the records shown before.
    void read_catalogue(const Shown& before);
    // Saves the changed table and shows it with the rows selected; when the
    // save fails, says so and shows what the file holds.
    void save_and_show(const Shown& before, const std::vector<bool>& selected);
};
