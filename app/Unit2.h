#pragma once

// THelp: the small non-modal help window with its fixed, read-only text.

#include <QWidget>

#include "app/anchors.h"

class QPlainTextEdit;

class THelp : public QWidget {
    Q_OBJECT
  public:
    explicit THelp(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1;  // the read-only text

    static QString helpText();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;  // Memo1KeyPress

  private:
    vokora::app::AnchorLayout anchors_;
};
