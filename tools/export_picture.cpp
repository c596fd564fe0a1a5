// vokora-export picture: renders what the viewer's picture area shows for the given control
// settings and writes it as a PNG.

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdlib>

#include "tools/export_commands.h"
#include "tools/export_view.h"
#include "view/paint_box.h"

namespace vokora::tools {

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

int runPictureCommand(const std::vector<std::string>& args) {
    ViewCommand command;
    if (const int code = parseViewCommand(args, "picture", "OUT.png", {}, command)) return code;
    ViewerState view;
    if (const int code = renderView(command, view)) return code;
    const std::string& output = command.output;
    const ViewSettings& settings = command.settings;
    const Picture box = renderPaintBox(view.picture(), settings.width, settings.height);
    const QImage image(box.data(), box.width(), box.height(), box.stride(), QImage::Format_BGR888);
    QSaveFile file(QString::fromLocal8Bit(output));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        return fail(output, "cannot write the picture: " + file.errorString().toStdString());
    }
    return 0;
}

}  // namespace vokora::tools
