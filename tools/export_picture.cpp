// vokora-export picture: renders what the viewer's picture area shows for the given control
// settings and writes it as a PNG.

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tools/export_commands.h"
#include "view/form_design.h"
#include "view/geometry.h"
#include "view/paint_box.h"
#include "view/viewer_state.h"

namespace vokora::tools {
namespace {

// Paint box and control settings; the defaults are the viewer's at its design size.
struct PictureSettings {
    int width = form::kPaintBox.width, height = form::kPaintBox.height;
    int brightness = 0, contrast = 0;  // -1000 .. 1000
    int window = 0, tempo = 0;         // -1000000 .. 1000000
    int position = 0;                  // first visible column
    bool fine = false;
};

constexpr int kDisplayMax = form::kDisplayBarMax;
constexpr int kGeometryMax = form::kGeometryBarMax;

std::optional<int> parseInt(const std::string& text, int low, int high) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return value;
}

bool parseSettings(const std::vector<std::string>& args, PictureSettings& s) {
    struct Option {
        const char* name;
        int* target;
        int low, high;
    } options[] = {
        {"--width", &s.width, 1, 16384},
        {"--height", &s.height, 1, 16384},
        {"--brightness", &s.brightness, -kDisplayMax, kDisplayMax},
        {"--contrast", &s.contrast, -kDisplayMax, kDisplayMax},
        {"--window", &s.window, -kGeometryMax, kGeometryMax},
        {"--tempo", &s.tempo, -kGeometryMax, kGeometryMax},
        {"--position", &s.position, 0, 2147483647},
    };
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--fine") {
            s.fine = true;
            continue;
        }
        bool known = false;
        for (const Option& o : options) {
            if (args[i] != o.name) continue;
            if (i + 1 >= args.size()) return false;
            const auto value = parseInt(args[++i], o.low, o.high);
            if (!value) return false;
            *o.target = *value;
            known = true;
        }
        if (!known) return false;
    }
    return true;
}

std::string temporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

}  // namespace

int runPictureCommand(const std::vector<std::string>& args) {
    PictureSettings settings;
    if (args.size() < 2 || !parseSettings(args, settings)) return usage();
    const std::string& input = args[0];
    const std::string& output = args[1];

    if (const std::string refusal = outputRefusal(output, input); !refusal.empty()) {
        return fail(output, refusal);
    }
    OpenedStream opened = openAnalysisStream(input, temporaryDirectory());
    if (!opened.stream) return failOpen(opened.refusal, input, "");

    // The same steps as the viewer: start-up, first layout, time position, tone mode.
    ViewerState view;
    view.initialise(settings.height, std::move(opened.stream->reader), settings.brightness,
                    kDisplayMax, settings.contrast, kDisplayMax);
    int barValue = 0, barMax = 0;
    view.recomputeLayout({settings.window, kGeometryMax, settings.tempo, kGeometryMax,
                          settings.width, settings.height},
                         [&](int available, int position) {
                             barMax = timeBarMaximum(available,
                                                     settings.width + form::kTimeBoxExtraWidth);
                             barValue = std::min(position, barMax);
                         });
    const int position = std::min(settings.position, barMax);
    if (position != barValue) view.moveToColumn(position);
    if (settings.fine) {
        view.setToneMode(1);
    } else {
        view.computeColumns();
    }

    const Picture box = renderPaintBox(view.picture(), settings.width, settings.height);
    const QImage image(box.data(), box.width(), box.height(), box.stride(), QImage::Format_BGR888);
    QSaveFile file(QString::fromLocal8Bit(output));
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        return fail(output, "cannot write the picture: " + file.errorString().toStdString());
    }
    return 0;
}

}  // namespace vokora::tools
