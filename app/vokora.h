#pragma once

// TVokora: the main window. It lays out and wires its components and reacts to their events; the
// input it shows, with its conversion and its view, is an InputSession, and the arithmetic lives
// in the core's ViewerState.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "app/anchors.h"
#include "app/coalesced_call.h"
#include "app/desktop_hooks.h"
#include "app/input_session.h"
#include "app/listening.h"
#include "app/overview_strip.h"
#include "app/preferences.h"
#include "app/tracks_overlay.h"
#include "app/vokora_form.h"
#include "view/viewer_state.h"

namespace vokora::app {

class ListeningOverlay;
class ReadoutLine;

// How start-up ended.
enum class StartResult {
    running,    // the input was accepted: the window can be shown while it is converted
    cancelled,  // the dialog was cancelled: end silently with exit code 0
    failed,     // the input could not be opened, shown or converted: exit code 1
};

}  // namespace vokora::app

class TVokora : public QWidget {
    Q_OBJECT
  public:
    using State = vokora::app::InputSession::State;

    // `arguments`: the command line after the program name.
    TVokora(std::vector<std::string> arguments, vokora::app::DesktopHooks hooks,
            QWidget* parent = nullptr);
    ~TVokora() override;

    // The creation steps: choose and open the input, check its header, prepare the analysis
    // state and start the conversion of its samples.
    vokora::app::StartResult FormCreate();

    // The input's state: none until one is accepted.
    State inputState() const { return session_ ? session_->state() : State::none; }
    // The view of the input (an empty one while there is none).
    const vokora::ViewerState& state() const { return session_ ? session_->view() : noView_; }
    const vokora::app::VokoraComponents& components() const { return c_; }
    THelp* helpWindow() const { return helpWindow_; }
    // Whether the samples are still being converted.
    bool converting() const { return inputState() == State::converting; }
    // Opens another input in this window, as at start-up; a refused one leaves the current one
    // and is shown in a message box. The path as a dialog gives it: one that Qt cannot carry
    // exactly (not valid UTF-8) is refused rather than taken for another file's.
    void openInput(const QString& path);
    // A failure to start is also shown in a message box (started from a desktop menu).
    void setGuiErrors(bool on) { guiErrors_ = on; }

    // The time and frequency scales, the settings line and the level legend drawn over the
    // picture (key G, the picture's menu).
    bool scalesShown() const { return scalesShown_; }
    void setScalesShown(bool shown);
    // The overview strip below the form (key O, the picture's menu): the window grows by its
    // height while it is shown. It takes marks of the window's own (setSpanMark, setLineMark).
    bool overviewShown() const { return overviewShown_; }
    void setOverviewShown(bool shown);
    vokora::app::OverviewStrip* overviewStrip() const { return overview_; }
    // The window's size without the strip: the form's.
    QSize formSize() const;
    // Saves the paint box as it is shown with the overlays that belong to the picture (scales
    // included), as a PNG; false with the reason shown in a message box when it cannot be
    // written.
    bool savePicture(const QString& path);
    // The pitch and formant tracks over the picture (keys P and F, the picture's menu).
    vokora::app::TracksOverlay& tracks() { return *tracks_; }
    const vokora::app::TracksOverlay& tracks() const { return *tracks_; }

    // The selection, the play start and the play position, with their changed signals.
    const vokora::app::Listening& listening() const { return *listening_; }

  signals:
    // Every column was computed again (a layout, a time position, a tone mode).
    void columnsComputed();
    // The conversion ended, complete or not.
    void conversionEnded();

  protected:
    void resizeEvent(QResizeEvent* event) override;  // FormCanResize, then FormResize
    void closeEvent(QCloseEvent* event) override;    // FormClose
    void keyPressEvent(QKeyEvent* event) override;   // Escape
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The picture's pointer readout, wheel and menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Whether an input is shown: its view can be laid out, computed and painted.
    bool showsInput() const {
        return inputState() == State::converting || inputState() == State::complete;
    }
    vokora::ViewerState& view() { return session_->view(); }
    // The view's settings as the controls and the picture area give them.
    vokora::ViewSettings settings() const;
    void connectControls();
    void bindKeys();
    // Lays the form and the strip out for the window's size; the view follows a new form size.
    void applySize();
    // The preferences as they are now, written to their file.
    void rememberPreferences();
    // The open dialog in the folder last used; the chosen path, or "" when cancelled.
    QString askForInput();
    // The overview asks for input time `seconds` at `share` of the visible span.
    void showTimeFromOverview(double seconds, double share);

    vokora::app::StartResult chooseInput();
    // Opens the input and, when it is accepted, makes it the window's: caption, a new session,
    // the conversion started. The refusal otherwise, the current input kept.
    vokora::StreamRefusal startInput(const std::string& path, const QString& shownPath);
    // openInput with the file system's bytes of the path.
    void openInputNamed(const std::string& path, const QString& shownPath);
    // Once the conversion is complete: what the reader left out or changed, on standard error
    // and in one message.
    void showNotes();
    static QString refusalMessage(const vokora::StreamRefusal& refusal, const QString& shownPath);
    void failStart(const QString& message);
    void streamGrew(bool layoutDue);
    void conversionFinished(int refusalKind, const QString& reason);
    void showProgress();
    void layOutAndCompute();
    void updateTimeBarRange();

    void showReadout(QPoint at);
    // Listening: the selection and the cursor over the picture, the readout's selection line.
    void setUpListening();
    void playCursorMoved();
    void showSelection();
    void scrollByWheel(const QWheelEvent& event);
    void showPictureMenu(QPoint at);
    void askAndSavePicture();

    void FormResize();
    void recomputeLayout();
    void computeColumns();
    void paintView(QPainter& painter, const QRect& exposed);

    void ScrollBar1Change(int position);
    void ScrollBar2Change(int position);
    void ScrollBar3Scroll();
    void ScrollBar4Scroll();
    void ScrollBox1Scroll(int position);
    void timePositionColumns();
    void SpeedButton4Click();
    void SpeedButton2Click();

    std::vector<std::string> arguments_;
    vokora::app::DesktopHooks hooks_;
    vokora::app::AnchorLayout anchors_;
    vokora::app::VokoraComponents c_;
    QString shownPath_;  // the input, as the caption shows it
    bool fromDialog_ = false;
    bool guiErrors_ = false;
    bool scalesShown_ = false;
    bool overviewShown_ = false;
    vokora::app::OverviewStrip* overview_ = nullptr;
    QSize laidOutForm_;  // the form size the view was last laid out for
    vokora::app::PreferencesFile preferencesFile_;
    vokora::app::Preferences preferences_;
    vokora::ToneMode tone_ = vokora::ToneMode::normal;  // the tone button's
    int wheelRemainder_ = 0;  // eighths of a degree not yet turned into a step
    std::unique_ptr<vokora::app::InputSession> session_;
    const vokora::ViewerState noView_;
    // What is drawn over the picture after it, in order: each a painter of the paint box, and
    // whether it belongs to a saved picture (scales do; a cursor or a selection does not).
    struct Overlay {
        std::function<void(QPainter&)> paint;
        bool saved = true;
    };
    std::vector<Overlay> overlays_;
    bool savingPicture_ = false;  // the paint box is grabbed for saving
    vokora::app::TracksOverlay* tracks_ = nullptr;
    QPointer<THelp> helpWindow_;
    vokora::app::ReadoutLine* readoutLine_ = nullptr;  // c_.Label1's text
    vokora::app::Listening* listening_ = nullptr;
    std::unique_ptr<vokora::app::ListeningOverlay> listeningOverlay_;
    // The columns of the time bar's latest position, computed from the event loop.
    vokora::app::CoalescedCall* timePositionDue_ = nullptr;
};
