// first-view-poll MODE CAPTION T0 [TIMEOUT_MS [PID]]: for bench/first_view.sh. Finds the top-level
// window captioned CAPTION on $DISPLAY, polls its pixels every 2 ms and prints the milliseconds
// since T0 at which each stage of the window's first picture was first seen, on one line of
// NAME=MS fields ("-": not seen), then window=ID. T0 is in seconds since the epoch, as bash's
// $EPOCHREALTIME gives it, or @FILE: read from FILE at the end (the launcher writes it there).
//   vokora: mapped (window viewable), painted (the paint box's top row has the face colour
//           across its width), first (a white pixel in that row: the first computed column),
//           done (white across all 447 columns: the first finished view).
//   spek:   mapped, painted (the white frame of the spectrogram area is drawn), picture (a pixel
//           inside the frame is not black: the first spectrogram pixels).
// Exit code 0 when the last stage was seen, 3 after TIMEOUT_MS (default 60000) without it, 4
// when process PID (the program polled) ended before, 2 on other failures.
// Needs Xlib and the MIT shared-memory extension: g++ -O2 -std=c++20 ... -lXext -lX11

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The paint box in the viewer's client area at the default size, in pixels.
constexpr int kBoxX = 37, kBoxY = 23, kBoxWidth = 447;
constexpr std::uint32_t kFace = 0xF0F0F0, kWhite = 0xFFFFFF;
constexpr long kPollNs = 2'000'000;

double nowSeconds() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

void sleepNs(long ns) {
    const timespec pause{0, ns};
    nanosleep(&pause, nullptr);
}

// Failed requests (a window unmapped or gone between two polls) are retried, not fatal.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string windowName(Display* display, Window window) {
    static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (!name.empty()) return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

// The viewable window captioned `caption` among the root's children and grandchildren (a
// window manager, if any, reparents top-levels once), or None.
Window findWindow(Display* display, const std::string& caption) {
    std::vector<Window> level{DefaultRootWindow(display)};
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<Window> next;
        for (Window parent : level) {
            Window root = None, up = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, parent, &root, &up, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i)
                next.push_back(children[i]);
            if (children) XFree(children);
        }
        for (Window window : next) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display, window, &attributes) ||
                attributes.map_state != IsViewable) {
                continue;
            }
            if (windowName(display, window) == caption) return window;
        }
        level = std::move(next);
    }
    return None;
}

// 0xRRGGBB of a pixel; the fast path reads 32-bit little-endian pixels directly.
std::uint32_t rgb(const XImage* image, int x, int y) {
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
        std::uint32_t pixel;
        std::memcpy(&pixel, image->data + y * image->bytes_per_line + 4 * x, 4);
        return pixel & 0xFFFFFF;
    }
    return XGetPixel(const_cast<XImage*>(image), x, y) & 0xFFFFFF;
}

// Grabs of a window's pixels through shared memory (a copy in the server, no transfer over the
// socket: about 0.1 ms for a whole 640 x 480 window), else through XGetImage.
class Grabber {
  public:
    explicit Grabber(Display* display) : display_(display), shm_(XShmQueryExtension(display)) {}
    ~Grabber() { release(); }
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    // The rectangle (x, y, width, height) of `window`, or nullptr; valid until the next grab.
    const XImage* grab(Window window, int x, int y, int width, int height) {
        if (!shm_) {
            if (plain_) XDestroyImage(plain_);
            plain_ = XGetImage(display_, window, x, y, width, height, AllPlanes, ZPixmap);
            return plain_;
        }
        if (!image_ || image_->width != width || image_->height != height) {
            release();
            if (!allocate(width, height)) return nullptr;
        }
        return XShmGetImage(display_, window, image_, x, y, AllPlanes) ? image_ : nullptr;
    }

  private:
    bool allocate(int width, int height) {
        const int screen = DefaultScreen(display_);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen),
                                 DefaultDepth(display_, screen), ZPixmap, nullptr, &info_, width,
                                 height);
        if (!image_) return false;
        info_.shmid =
            shmget(IPC_PRIVATE, image_->bytes_per_line * image_->height, IPC_CREAT | 0600);
        if (info_.shmid < 0) {
            XDestroyImage(image_);
            image_ = nullptr;
            return false;
        }
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(display_, &info_);
        XSync(display_, False);
        // Removed once both sides are detached: nothing outlives this process.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        return true;
    }
    void release() {
        if (plain_) XDestroyImage(plain_);
        plain_ = nullptr;
        if (!image_) return;
        XShmDetach(display_, &info_);
        XSync(display_, False);
        shmdt(info_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
        image_ = nullptr;
    }

    Display* display_;
    bool shm_;
    XShmSegmentInfo info_{};
    XImage* image_ = nullptr;
    XImage* plain_ = nullptr;
};

class Stages {
  public:
    explicit Stages(std::initializer_list<const char*> names) {
        for (const char* name : names)
            stages_.push_back({name, -1});
    }
    // Marks stage `index` and every earlier one not yet seen.
    void see(std::size_t index) {
        const double t = nowSeconds();
        for (std::size_t i = 0; i <= index; ++i) {
            if (stages_[i].seconds < 0) stages_[i].seconds = t;
        }
    }
    bool seen(std::size_t index) const { return stages_[index].seconds >= 0; }
    bool allSeen() const { return seen(stages_.size() - 1); }
    // NAME=MS fields, milliseconds since t0 (seconds since the epoch).
    void print(double t0) const {
        for (std::size_t i = 0; i < stages_.size(); ++i) {
            std::printf(i ? " %s=" : "%s=", stages_[i].name);
            if (stages_[i].seconds < 0) {
                std::printf("-");
            } else {
                std::printf("%.1f", (stages_[i].seconds - t0) * 1e3);
            }
        }
    }

  private:
    struct Stage {
        const char* name;
        double seconds;
    };
    std::vector<Stage> stages_;
};

// The viewer: the paint box's top row a poll.
void pollVokora(Grabber& grabber, Window window, Stages& stages) {
    const XImage* row = grabber.grab(window, kBoxX, kBoxY, kBoxWidth, 1);
    if (!row) return;
    int white = 0, face = 0;
    for (int x = 0; x < kBoxWidth; ++x) {
        const std::uint32_t pixel = rgb(row, x, 0);
        white += pixel == kWhite;
        face += pixel == kFace;
    }
    if (white == kBoxWidth) {
        stages.see(3);
    } else if (white > 0) {
        stages.see(2);
    } else if (face == kBoxWidth) {
        stages.see(1);
    }
}

// Spek's spectrogram area: the inside of a rectangle of pure white one-pixel lines, found in a
// grab of the whole window. Along the middle row, the first two columns that are white for 41
// pixels around it are its left and right sides; along the left side, the ends of its white
// run are the top and bottom lines.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

bool findFrame(const XImage* image, Area& area) {
    const int width = image->width, height = image->height, middle = height / 2;
    if (height < 64) return false;
    const auto whiteColumn = [&](int x) {
        for (int y = middle - 20; y <= middle + 20; ++y) {
            if (rgb(image, x, y) != kWhite) return false;
        }
        return true;
    };
    int left = -1, right = -1;
    for (int x = 0; x < width && right < 0; ++x) {
        if (!whiteColumn(x)) continue;
        if (left < 0) {
            left = x;
        } else if (x > left + 1) {
            right = x;
        }
    }
    if (right < 0 || right - left < 20) return false;
    int top = middle, bottom = middle;
    while (top > 0 && rgb(image, left, top - 1) == kWhite)
        --top;
    while (bottom + 1 < height && rgb(image, left, bottom + 1) == kWhite)
        ++bottom;
    if (bottom - top < 20) return false;
    area = {left + 1, top + 1, right - left - 1, bottom - top - 1};
    return true;
}

// Before any data the area is pure black; each column Spek draws has coloured pixels where
// the input has tones (the generated inputs have three in every column).
void pollSpek(Display* display, Grabber& grabber, Window window, Stages& stages, Area& area) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return;
    const XImage* whole = grabber.grab(window, 0, 0, attributes.width, attributes.height);
    if (!whole) return;
    if (!stages.seen(1)) {
        if (!findFrame(whole, area)) return;
        stages.see(1);
    }
    if (area.x + area.width > whole->width || area.y + area.height > whole->height) return;
    for (int y = area.y; y < area.y + area.height; ++y) {
        for (int x = area.x; x < area.x + area.width; ++x) {
            if (rgb(whole, x, y) != 0) {
                stages.see(2);
                return;
            }
        }
    }
}

// Whether process `pid` has ended (gone, or a zombie).
bool ended(const char* pid) {
    const std::string path = std::string("/proc/") + pid + "/stat";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return true;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* close = read ? std::strrchr(line, ')') : nullptr;
    return !close || close[1] == '\0' || close[2] == 'Z';
}

// T0 as given, or read from @FILE (waiting up to a second for it to be written).
double readT0(const char* text) {
    if (text[0] != '@') return std::strtod(text, nullptr);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (std::FILE* file = std::fopen(text + 1, "r")) {
            double t0 = 0;
            const bool read = std::fscanf(file, "%lf", &t0) == 1;
            std::fclose(file);
            if (read) return t0;
        }
        sleepNs(10'000'000);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6 ||
        (std::strcmp(argv[1], "vokora") != 0 && std::strcmp(argv[1], "spek") != 0)) {
        std::fprintf(stderr,
                     "usage: first-view-poll vokora|spek CAPTION T0|@FILE [TIMEOUT_MS [PID]]\n");
        return 2;
    }
    const bool spek = std::strcmp(argv[1], "spek") == 0;
    const std::string caption = argv[2];
    const double start = nowSeconds();
    const double timeout = (argc >= 5 ? std::atof(argv[4]) : 60000.0) / 1e3;
    const char* pid = argc == 6 ? argv[5] : nullptr;
    bool gone = false;
    // A busy server now and then refuses a connection: a few tries, 10 ms apart.
    Display* display = nullptr;
    for (int attempt = 0; attempt < 100 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display) sleepNs(10'000'000);
    }
    if (!display) {
        std::fprintf(stderr, "first-view-poll: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    Stages stages = spek ? Stages{{"mapped", "painted", "picture"}}
                         : Stages{{"mapped", "painted", "first", "done"}};
    Window window = None;
    {
        Grabber grabber(display);
        Area area;
        while (!stages.allSeen() && nowSeconds() - start < timeout) {
            if (window == None) {
                window = findWindow(display, caption);
                if (window != None) stages.see(0);
            }
            if (window != None) {
                if (spek) {
                    pollSpek(display, grabber, window, stages, area);
                } else {
                    pollVokora(grabber, window, stages);
                }
            }
            if (stages.allSeen()) break;
            if (pid && ended(pid)) {
                gone = true;
                break;
            }
            sleepNs(kPollNs);
        }
    }
    XCloseDisplay(display);
    const double t0 = readT0(argv[3]);
    if (t0 <= 0) {
        std::fprintf(stderr, "first-view-poll: no launch time in %s\n", argv[3]);
        return 2;
    }
    stages.print(t0);
    std::printf(" window=%lu\n", static_cast<unsigned long>(window));
    return stages.allSeen() ? 0 : gone ? 4 : 3;
}
