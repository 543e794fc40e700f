#pragma once
// The satellites window: the satellite catalogue as a list sorted by a column
// click, loaded from "satell.txt" at every activation; every change is
// written to "satell.txt" at once, so "Close" only closes it. The catalogue
// itself, which the window works on, is in satellite_catalogue.h.

#include <QDialog>
#include <string>
#include <unordered_set>

#include "catalogues/catalogue_file_keeping.h"
#include "catalogues/owner_data_list.h"
#include "catalogues/satellite_catalogue.h"
#include "platform/dialogs.h"
#include "ui_satellites_form.h"

class TSatellitesOrbits final : public QDialog, public Ui::TSatellitesOrbits {
    Q_OBJECT
  public:
    explicit TSatellitesOrbits(QWidget* parent = nullptr);

    void FormActivate();
    void ListView1Data(int index, ListItemTexts& item) const;
    void ListView1ColumnClick(int column);
    void ImportFromFile(bool clear, bool update_only);
    // "Load from file...", "Add from file...", "Update from file...".
    void Button4Click();
    void Button1Click();
    void Button2Click();
    // "Delete selected", "Delete not selected".
    void Button3Click();
    void Button5Click();

    // The open-file dialog of the file buttons: no title, no filter.
    platform::OpenFileRequest OpenDialog1;

  protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    // The satellites of selected rows, by what tells one from another, so
    // that the selection follows them through a new order or a new file.
    using Identities = std::unordered_set<std::string>;

    OwnerDataList rows_;
    ReadAtShowing read_at_showing_;
    DamagedFileConsent consent_;

    void delete_rows(bool selected);
    static Identities identities_of(const std::vector<bool>& rows);
    Identities selected_satellites() const;
    void show_rows(const Identities& selected);
    // Reads "satell.txt" into the catalogue and shows it, asking before
    // going on with a file that cannot be read whole.
    void read_catalogue(const Identities& selected);
    // Saves the changed catalogue and shows it; when the save fails, says so
    // and shows what the file holds. True when the file was saved.
    bool save_and_show(const Identities& selected);
};

extern TSatellitesOrbits* SatellitesOrbits;
