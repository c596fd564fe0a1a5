#pragma once

// TVokora: the main window. It owns the state of a run and reacts to the events of the window
// and its controls; the arithmetic lives in the core's ViewerState.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit2.h"
#include "app/anchors.h"
#include "app/coalesced_call.h"
#include "audio/analysis_stream.h"
#include "audio/temp_stream.h"
#include "view/viewer_state.h"

class QLabel;
class QProgressBar;
class QScrollBar;
class QToolButton;

namespace vokora::app {

// What the main window needs from the desktop at start-up; tests replace both.
struct StartupHooks {
    // Asks for the input file; an empty string when the user cancelled.
    std::function<QString(QWidget* parent)> openDialog;
    // Shows a start-up failure to a user who chose the file in the dialog.
    std::function<void(QWidget* parent, const QString& message)> showError;
};
StartupHooks desktopStartupHooks();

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
    running,    // the input was converted and the window can be shown
    cancelled,  // the dialog was cancelled: end silently with exit code 0
    failed,     // the input could not be opened, shown or converted: exit code 1
};

}  // namespace vokora::app

class TVokora : public QWidget {
    Q_OBJECT
  public:
    // `arguments`: the command line after the program name.
    TVokora(std::vector<std::string> arguments, vokora::app::StartupHooks hooks,
            QWidget* parent = nullptr);
    ~TVokora() override;

    // The creation steps: choose, open and convert the input, then prepare the analysis state.
    vokora::app::StartResult FormCreate();

    const vokora::ViewerState& state() const { return view; }
    const std::string& streamPath() const;
    THelp* helpWindow() const { return helpWindow_; }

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
    QProgressBar* ProgressBar1;        // never shown
    QLabel* Label1;                    // empty

  signals:
    // Every column was computed again (a layout, a time position, a tone mode).
    void columnsComputed();

  protected:
    void resizeEvent(QResizeEvent* event) override;  // FormCanResize, then FormResize
    void closeEvent(QCloseEvent* event) override;    // FormClose

  private:
    vokora::app::StartResult chooseInput();
    static QString refusalMessage(const vokora::StreamRefusal& refusal, const QString& shownPath);
    void failStart(const QString& message);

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
    vokora::app::StartupHooks hooks_;
    bool fromDialog_ = false;
    bool inputFailed_ = false;
    bool created_ = false;                      // FormCreate prepared the analysis state
    std::optional<vokora::TempStream> stream_;  // the AnalysisStream file
    vokora::ViewerState view;
    QPointer<THelp> helpWindow_;
    // The columns of the time bar's latest position, computed from the event loop.
    vokora::app::CoalescedCall* timePositionDue_ = nullptr;
    vokora::app::AnchorLayout anchors_;
};
