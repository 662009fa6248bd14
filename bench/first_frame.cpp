// vantrel-first-frame PROGRAM [ARG...]: starts PROGRAM on the X display
// named by DISPLAY and prints one line:
//   <ms to first frame> <peak resident KiB> <share of the settled window drawn by then>
// The first frame is the first drawing into a window that PROGRAM mapped, as
// the X server reports it (Damage extension); the clock starts just before
// PROGRAM is started. The program itself is not changed or told anything, so
// the editor and its yardstick are observed by the same means. Some time
// after the first frame the program is killed, and its peak resident memory
// is the kernel's account of it up to then.
//
// Meant for a server that shows nothing else (Xvfb): every window created
// while PROGRAM runs is taken for one of PROGRAM's.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Long enough for what a program does right after its first frame (the
// rest of the first paint, the window icon) to count in its peak memory.
constexpr std::chrono::milliseconds kSettleTime{300};
constexpr std::chrono::seconds kGiveUpAfter{30};
constexpr int kPollMilliseconds = 5;
constexpr int kConnectAttempts = 20;
constexpr std::chrono::milliseconds kConnectRetryDelay{50};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "vantrel-first-frame: %s\n", what);
    std::exit(1);
}

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    std::uint8_t damageEvent = 0; // the event code of DamageNotify
};

Display openDisplay() {
    Display display;
    int screenNumber = 0;
    // A server busy with the program killed just before may refuse a moment;
    // this is before the clock starts.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        display.connection = xcb_connect(nullptr, &screenNumber);
        if (!xcb_connection_has_error(display.connection)) {
            break;
        }
        xcb_disconnect(display.connection);
        display.connection = nullptr;
        std::this_thread::sleep_for(kConnectRetryDelay);
    }
    if (!display.connection) {
        fail("cannot open the display named by DISPLAY");
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display.connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    display.root = screens.data->root;
    const xcb_query_extension_reply_t* damage =
        xcb_get_extension_data(display.connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        fail("the X server has no Damage extension");
    }
    display.damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // The version must be asked before the extension may be used.
    XcbReply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
        display.connection,
        xcb_damage_query_version(display.connection, XCB_DAMAGE_MAJOR_VERSION,
                                 XCB_DAMAGE_MINOR_VERSION),
        nullptr));
    if (!version) {
        fail("the X server refused the Damage version");
    }
    // New top-level windows and their mapping are reported to us.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        display.connection, xcb_change_window_attributes_checked(display.connection, display.root,
                                                                 XCB_CW_EVENT_MASK, &mask)));
    if (error) {
        fail("cannot watch the root window");
    }
    return display;
}

pid_t start(char** argv) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        fail("cannot start the program");
    }
    return pid;
}

// The window's pixels, to compare the first frame with the settled window.
std::vector<std::uint8_t> pixelsOf(const Display& display, xcb_window_t window) {
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(
        display.connection, xcb_get_geometry(display.connection, window), nullptr));
    if (!geometry) {
        return {};
    }
    XcbReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(display.connection,
                            xcb_get_image(display.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                          0, geometry->width, geometry->height, ~0u),
                            nullptr));
    if (!image) {
        return {};
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    return {data, data + xcb_get_image_data_length(image.get())};
}

double shareEqual(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.empty() || a.size() != b.size()) {
        return 0;
    }
    std::size_t equal = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        equal += a[i] == b[i] ? 1 : 0;
    }
    return static_cast<double>(equal) / static_cast<double>(a.size());
}

// Waits for the first drawing into a mapped window; returns that window.
xcb_window_t waitForFirstFrame(const Display& display, pid_t pid) {
    std::set<xcb_window_t> created;
    std::set<xcb_window_t> mapped;
    const Clock::time_point giveUp = Clock::now() + kGiveUpAfter;
    pollfd watch{xcb_get_file_descriptor(display.connection), POLLIN, 0};
    while (Clock::now() < giveUp) {
        while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(display.connection)}) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation, before it can be drawn into.
                const auto* create = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                created.insert(create->window);
                xcb_damage_create(display.connection, xcb_generate_id(display.connection),
                                  create->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(display.connection);
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                if (created.count(map->window) != 0) {
                    mapped.insert(map->window);
                }
            } else if (type == display.damageEvent) {
                const auto* damage = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
                if (mapped.count(damage->drawable) != 0) {
                    return damage->drawable;
                }
            }
        }
        if (xcb_connection_has_error(display.connection)) {
            fail("the connection to the X server broke");
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            fail("the program ended before it showed a window");
        }
        poll(&watch, 1, kPollMilliseconds);
    }
    kill(pid, SIGKILL);
    fail("no window was drawn in time");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: vantrel-first-frame PROGRAM [ARG...]\n", stderr);
        return 2;
    }
    const Display display = openDisplay();
    const Clock::time_point started = Clock::now();
    const pid_t pid = start(argv + 1);
    const xcb_window_t window = waitForFirstFrame(display, pid);
    const Clock::duration toFirstFrame = Clock::now() - started;
    const std::vector<std::uint8_t> firstFrame = pixelsOf(display, window);
    std::this_thread::sleep_for(kSettleTime);
    const std::vector<std::uint8_t> settled = pixelsOf(display, window);
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        fail("cannot collect the program's end");
    }
    std::printf("%.3f %ld %.4f\n", std::chrono::duration<double, std::milli>(toFirstFrame).count(),
                usage.ru_maxrss, shareEqual(firstFrame, settled));
    xcb_disconnect(display.connection);
    return 0;
}
