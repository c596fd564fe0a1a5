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
    if (args.size() < 2) return badArguments("picture needs IN and OUT.png");
    ViewSettings settings;
    if (const std::string problem = parseViewOptions(args, 2, settings); !problem.empty()) {
        return badArguments(problem);
    }
    const std::string& input = args[0];
    const std::string& output = args[1];
    if (const std::string refusal = outputRefusal(output, input); !refusal.empty()) {
        return fail(output, refusal);
    }
    OpenedStream opened = openAnalysisStream(input, temporaryDirectory());
    if (!opened.stream) return failOpen(opened.refusal, input, "");
    ViewerState view;
    prepareView(view, std::move(opened.stream->reader), settings);

    const Picture box = renderPaintBox(view.picture(), settings.width, settings.height);
    const QImage image(box.data(), box.width(), box.height(), box.stride(), QImage::Format_BGR888);
    QSaveFile file(QString::fromLocal8Bit(output));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        return fail(output, "cannot write the picture: " + file.errorString().toStdString());
    }
    return 0;
}

}  // namespace vokora::tools
