#pragma once

// The design numbers of the viewer's windows: where each control sits in the main window's
// client area at its design size, the ranges of the scroll bars and the colours. The window
// places its controls from these; the headless exporter renders what the picture area shows at
// the same sizes.

#include <cstdint>

namespace vokora::form {

struct Rect {
    int x, y, width, height;
};

// The main window.
inline constexpr int kLeft = 311, kTop = 117;  // on the screen
inline constexpr int kClientWidth = 484, kClientHeight = 437;
inline constexpr std::uint32_t kFaceColour = 0xF0F0F0;  // 0x00RRGGBB, also the picture's blank

// Brightness and contrast run over -kDisplayBarMax .. kDisplayBarMax, window duration and
// tempo over -kGeometryBarMax .. kGeometryBarMax; all start at 0.
inline constexpr int kDisplayBarMax = 1000;
inline constexpr int kGeometryBarMax = 1000000;

inline constexpr Rect kBrightnessBar{30, 23, 10, 383};     // ScrollBar1
inline constexpr Rect kContrastBar{16, 23, 10, 383};       // ScrollBar2
inline constexpr Rect kWindowDurationBar{75, 1, 369, 10};  // ScrollBar3
inline constexpr Rect kTempoBar{75, 14, 369, 9};           // ScrollBar4
inline constexpr Rect kTimeBox{34, 406, 452, 14};          // ScrollBox1
inline constexpr Rect kToneButton{0, 0, 65, 17};           // SpeedButton4
inline constexpr Rect kHelpButton{449, 0, 33, 21};         // SpeedButton2
inline constexpr Rect kPaintBox{37, 23, 447, 383};         // PaintBox1
inline constexpr Rect kProgressBar{75, 30, 369, 20};       // ProgressBar1
inline constexpr Rect kLabel{79, 423, 0, 13};              // Label1
inline constexpr int kVerticalBarWidthLimit = 10;          // ScrollBar1 and ScrollBar2

// The time bar runs along the bottom of the time box, which is wider than the paint box.
inline constexpr int kTimeBarThickness = 9;
inline constexpr int kTimeBoxExtraWidth = kTimeBox.width - kPaintBox.width;
// The time bar's range in columns until the first layout gives the stream's.
inline constexpr int kInitialTimeRange = 507;

// A window's rectangle moved (and, when larger, shrunk) so that it lies wholly on `screen`, the
// screen's available area; unchanged when it already does.
constexpr Rect fitOnScreen(Rect window, Rect screen) {
    if (window.width > screen.width) window.width = screen.width;
    if (window.height > screen.height) window.height = screen.height;
    const int right = screen.x + screen.width - window.width;
    const int bottom = screen.y + screen.height - window.height;
    window.x = window.x < screen.x ? screen.x : window.x > right ? right : window.x;
    window.y = window.y < screen.y ? screen.y : window.y > bottom ? bottom : window.y;
    return window;
}

// The help window.
inline constexpr int kHelpLeft = 5, kHelpTop = 142;
inline constexpr int kHelpClientWidth = 945, kHelpClientHeight = 199;
inline constexpr Rect kHelpText{0, 0, 945, 204};  // Memo1
// Opened 300 pixels wide, 50 pixels right of the main window's left edge.
inline constexpr int kHelpOpenWidth = 300, kHelpOpenOffset = 50;

}  // namespace vokora::form
