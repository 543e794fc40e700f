#pragma once
// The main window: a five-page wizard (welcome, cabling, items, connection,
// update), its stored settings, the status labels of the data items, the two
// sinks that show status text and progress, and the program-wide globals of
// the update. "Update Now" hands the work to the update procedure.

#include <cstdint>
#include <memory>
#include <string>

#include <QWidget>

#include "link/Comutil.h"
#include "link/sinks.h"
#include "platform/client_socket.h"
#include "ui_UpdaterMain.h"
#include "update/exit_allowed.h"
#include "update/factory_config_settings.h"
#include "update/update_run.h"

extern std::int32_t current_port_selection;
extern std::int32_t current_bps_selection;
extern TextReceiver* status_receiver;
extern ProgressUpdate* progress_gauge;
extern factory_config_settings FactoryConfigSettings;

class TForm1;
extern TForm1* Form1;

// Status sink on the main window's status line: every text replaces the last.
class LBTextReceiver final : public TextReceiver {
  public:
    ~LBTextReceiver() override = default;
    void SetColor(TColor color) override;
    void SetText(std::string text) override;
    void Clear() override;
};

// Progress sink on the main window's progress bar.
class ProgressUpdateGauge final : public ProgressUpdate {
  public:
    void Update(double current, double done, double total) override;
    std::string ProgressText(double current, double done, double total) override;
    // The text made last: the status line holds it back to the screen's rate.
    const std::string& last_text() const { return last_text_; }

  private:
    std::string last_text_;
};

// Draws the progress held back for the screen's rate now; the end of a run.
void flush_progress_drawing();

// The main window lends its two socket components to the link.
class TForm1 : public QWidget, public Ui::TForm1, public SocketProvider {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The command socket and the data channel.
    std::unique_ptr<platform::ClientSocket> ClientSocket1;
    std::unique_ptr<platform::ClientSocket> ClientSocket2;
    platform::ClientSocket* command_socket() override { return ClientSocket1.get(); }
    platform::ClientSocket* data_socket() override { return ClientSocket2.get(); }

    static void ClientSocket1Read(platform::ClientSocket& sender);
    static void ClientSocket2Read(platform::ClientSocket& sender);
    static void ClientSocket1Error(platform::ClientSocket& sender, platform::SocketErrorKind kind,
                                   int& error_code);
    static void ClientSocket2Error(platform::ClientSocket& sender, platform::SocketErrorKind kind,
                                   int& error_code);

    void FormCreate();
    void FormStorage1RestorePlacement();
    void FormStorage1SavePlacement();
    void FormActivate();
    void PageControl1Change();
    void ItemSelectionChanged();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void CheckBox5Click();
    void ShowUserDataStatus();
    void FormCloseQuery(bool& can_close);

    void Button1Click();
    void UpdateViaLowLevelChannel();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void ComboBox1Change(int index);
    void ComboBox2Change(int index);
    void RadioButton1Click();
    void TabSheet3Show();
    void Label12DblClick();

  protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    bool placement_restored_ = false;
    bool update_running_ = false;
    int page_tag(int index) const;
    void set_page_tag(int index, int tag);
    bool satellite_check_lets_on();
    void show_satellites_window();
    update_choices read_update_choices();
    QCheckBox* data_box(int item) const;
    void end_update_run(const update_outcome& outcome);
    // New socket components with the window's handlers; the link forgets the old ones.
    void replace_socket_components();
};
