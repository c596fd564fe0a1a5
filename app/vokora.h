#pragma once

// TVokora: the main window. It owns the state of a run and reacts to the events of the window
// and its controls; the arithmetic lives in the core's ViewerState.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "app/anchors.h"
#include "app/coalesced_call.h"
#include "app/conversion_run.h"
#include "audio/analysis_stream.h"
#include "view/viewer_state.h"

class QLabel;
class QProgressBar;
class QScrollBar;
class QToolButton;

namespace vokora::app {

// What the main window needs from the desktop; tests replace both.
struct DesktopHooks {
    // Asks for an input file; an empty string when the user cancelled.
    std::function<QString(QWidget* parent)> openDialog;
    // Shows a failure in a message box (the caller waits until it is closed).
    std::function<void(QWidget* parent, const QString& message)> showError;
    // Asks where to save the picture (a PNG file); an empty string when the user cancelled.
    std::function<QString(QWidget* parent)> saveDialog;
};
DesktopHooks desktopHooks();
// The open dialog's filters: every sound file that can be read (by extension), WAV files, all
// files.
QString openDialogFilter();

// The picture area: it paints through its owner.
class PaintBox : public QWidget {
    Q_OBJECT
  public:
    explicit PaintBox(QWidget* parent) : QWidget(parent) {}
    std::function<void(QPainter&)> onPaint;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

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
    // `arguments`: the command line after the program name.
    TVokora(std::vector<std::string> arguments, vokora::app::DesktopHooks hooks,
            QWidget* parent = nullptr);
    ~TVokora() override;

    // The creation steps: choose and open the input, check its header, prepare the analysis
    // state and start the conversion of its samples.
    vokora::app::StartResult FormCreate();

    const vokora::ViewerState& state() const { return *view_; }
    THelp* helpWindow() const { return helpWindow_; }
    // Whether the samples are still being converted.
    bool converting() const { return conversion_ && conversion_->running(); }
    // Opens another input in this window, as at start-up; a refused one leaves the current one
    // and is shown in a message box. The path as shown.
    void openInput(const QString& path);
    // A failure to start is also shown in a message box (started from a desktop menu).
    void setGuiErrors(bool on) { guiErrors_ = on; }

    // The time and frequency scales drawn over the picture (key G, the picture's menu).
    bool scalesShown() const { return scalesShown_; }
    void setScalesShown(bool shown);
    // Saves the paint box as it is shown, scales included, as a PNG; false with the reason
    // shown in a message box when it cannot be written.
    bool savePicture(const QString& path);

    // Components, under their form names.
    QScrollBar* ScrollBar1;            // brightness
    QScrollBar* ScrollBar2;            // contrast
    QScrollBar* ScrollBar3;            // window duration
    QScrollBar* ScrollBar4;            // tempo
    QWidget* ScrollBox1;               // time position: holds the horizontal bar below
    QScrollBar* ScrollBox1Bar;         // time position in columns
    vokora::app::PaintBox* PaintBox1;  // the picture area
    QToolButton* SpeedButton2;         // Help
    QToolButton* SpeedButton4;         // tone filter: "normal" / "fine"
    QProgressBar* ProgressBar1;        // the conversion's progress, while it runs
    QLabel* Label1;                    // empty

  signals:
    // Every column was computed again (a layout, a time position, a tone mode).
    void columnsComputed();
    // The conversion ended, complete or not.
    void conversionEnded();

  protected:
    void resizeEvent(QResizeEvent* event) override;  // FormCanResize, then FormResize
    void closeEvent(QCloseEvent* event) override;    // FormClose
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The picture's pointer readout, wheel and menu.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    vokora::app::StartResult chooseInput();
    // Opens the input (header checked, stream made) and, when it is accepted, makes it the
    // window's: caption, a new state, the conversion started. The refusal otherwise.
    vokora::StreamRefusal startInput(const std::string& path, const QString& shownPath);
    static QString refusalMessage(const vokora::StreamRefusal& refusal, const QString& shownPath);
    void failStart(const QString& message);
    void stopConversion();
    void streamGrew(qint64 samples);
    void conversionFinished(qint64 samples, int refusalKind, const QString& reason);
    void showProgress();
    void layOutAndCompute();
    void updateTimeBarRange();

    void showReadout(QPoint at);
    void scrollByWheel(const QWheelEvent& event);
    void showPictureMenu(QPoint at);
    void askAndSavePicture();
    void drawScales(QPainter& painter);

    void FormResize();
    void recomputeLayout();
    void computeColumns();
    void paintView(QPainter& painter);
    void setToneMode(int mode);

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
    bool fromDialog_ = false;
    bool guiErrors_ = false;
    bool scalesShown_ = false;
    int wheelRemainder_ = 0;  // eighths of a degree not yet turned into a step
    bool inputFailed_ = false;
    bool created_ = false;  // FormCreate prepared the analysis state
    QString shownPath_;     // the input, as the caption shows it
    std::unique_ptr<vokora::app::ConversionRun> conversion_;  // holds the AnalysisStream
    std::unique_ptr<vokora::ViewerState> view_;
    QPointer<THelp> helpWindow_;
    // The columns of the time bar's latest position, computed from the event loop.
    vokora::app::CoalescedCall* timePositionDue_ = nullptr;
    vokora::app::AnchorLayout anchors_;
};
