#include "app/run_viewer.h"

#include <QApplication>
#include <exception>

#include "app/application.h"

namespace vokora::app {

int runViewer(std::vector<std::string> files, DesktopHooks hooks, bool guiErrors) {
    TVokora window(std::move(files), std::move(hooks));
    window.setGuiErrors(guiErrors);
    try {
        switch (window.FormCreate()) {
            case StartResult::cancelled:
                return 0;
            case StartResult::failed:
                return 1;
            case StartResult::running:
                break;
        }
    } catch (const std::exception& e) {
        // The window's destructor removes the temporary file.
        VokoraApplication::reportException(QString::fromLocal8Bit(e.what()));
        return 1;
    }
    window.show();
    return QApplication::exec();
}

}  // namespace vokora::app
