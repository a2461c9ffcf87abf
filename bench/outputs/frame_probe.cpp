// Reads frame numbers off the screen. Each watched region is the code strip of a clip made by
// make_clip (16 blocks side by side: bits 0-13 of the frame number, then one white and one black
// block that mark a strip as present). The probe optionally presses a key through XTest first,
// then samples one pixel row through every strip as fast as the X server answers and prints a
// line whenever a region shows another code, once the time is up:
//   key <us> <ms since 1970>       the key event was flushed to the server
//   <region> <us> <frame | -1>     a region's code changed (-1: no strip there)
//   samples <region> <count>       how often the region was read
// Times are microseconds on CLOCK_MONOTONIC, relative to the probe's start.
//
// With --focus TITLE it first activates the top-level window of that exact title (through the
// window manager), so that the key reaches it.
//
// A key may carry modifiers: ctrl+s.
//
// Usage: frame_probe [--focus TITLE] [--key [ctrl+]KEYSYM] --ms DURATION NAME:X:Y:WIDTH...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <latch>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kBlocks = 16;
constexpr int kFrameBits = 14;

struct Strip {
  std::string name;
  int x, y, width;
  int last = -2;
};

long long now_us(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

bool bright(XImage* row, int x) {
  unsigned long pixel = XGetPixel(row, x, 0);
  unsigned r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return (r * 3 + g * 6 + b) / 10 > 128;
}

int read_code(Display* display, Window root, const Strip& region) {
  XImage* row = XGetImage(display, root, region.x, region.y, static_cast<unsigned>(region.width), 1, AllPlanes, ZPixmap);
  if (!row) return -1;
  auto block = [&](int i) { return bright(row, (2 * i + 1) * region.width / (2 * kBlocks)); };
  int code = -1;
  if (block(kFrameBits) && !block(kFrameBits + 1)) {
    code = 0;
    for (int bit = 0; bit < kFrameBits; ++bit) code |= block(bit) << bit;
  }
  XDestroyImage(row);
  return code;
}

Window find_titled(Display* display, Window window, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    bool same = !std::strcmp(name, title);
    XFree(name);
    if (same) return window;
  }
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root_return, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

bool activate(Display* display, Window root, const char* title) {
  Window target = find_titled(display, root, title);
  if (!target) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = target;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager: the window manager obeys at once
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(display, False);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* key = nullptr;
  const char* focus = nullptr;
  int duration_ms = 3000;
  std::vector<Strip> regions;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--key") && i + 1 < argc) {
      key = argv[++i];
    } else if (!std::strcmp(argv[i], "--focus") && i + 1 < argc) {
      focus = argv[++i];
    } else if (!std::strcmp(argv[i], "--ms") && i + 1 < argc) {
      duration_ms = std::atoi(argv[++i]);
    } else {
      Strip r;
      char name[64];
      if (std::sscanf(argv[i], "%63[^:]:%d:%d:%d", name, &r.x, &r.y, &r.width) != 4 || r.width < kBlocks) {
        std::fprintf(stderr, "frame_probe: bad region %s (NAME:X:Y:WIDTH)\n", argv[i]);
        return 2;
      }
      r.name = name;
      regions.push_back(r);
    }
  }
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "frame_probe: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  if (focus && !activate(display, root, focus)) {
    std::fprintf(stderr, "frame_probe: no window titled %s\n", focus);
    return 1;
  }
  bool ctrl = key && !std::strncmp(key, "ctrl+", 5);
  if (ctrl) key += 5;
  KeyCode keycode = key ? XKeysymToKeycode(display, XStringToKeysym(key)) : 0;
  KeyCode control = XKeysymToKeycode(display, XK_Control_L);
  if (key && !keycode) {
    std::fprintf(stderr, "frame_probe: unknown key %s\n", key);
    return 2;
  }
  // One connection and thread per strip: the server answers each connection in turn, so a strip
  // is not read only after the others while the server is busy with the pages' pictures.
  auto start = std::chrono::steady_clock::now();
  auto deadline = start;
  std::latch ready(static_cast<std::ptrdiff_t>(regions.size()) + 1), go(1);
  std::vector<std::vector<std::pair<long long, int>>> seen(regions.size());
  std::vector<long> samples(regions.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    threads.emplace_back([&, i] {
      Display* own = XOpenDisplay(nullptr);
      Window own_root = DefaultRootWindow(own);
      auto read = [&] {
        long long before = now_us(start);
        int code = read_code(own, own_root, regions[i]);
        long long at = (before + now_us(start)) / 2;  // the server read the screen in between
        if (code != regions[i].last) seen[i].emplace_back(at, code);
        regions[i].last = code;
        ++samples[i];
      };
      read();  // what the strip shows before the key
      ready.arrive_and_wait();
      go.wait();
      while (std::chrono::steady_clock::now() < deadline) read();
      XCloseDisplay(own);
    });
  }
  ready.arrive_and_wait();
  long long key_at = -1;
  double key_wall_ms = 0;
  if (keycode) {
    if (ctrl) XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, True, CurrentTime);
    XTestFakeKeyEvent(display, keycode, False, CurrentTime);
    if (ctrl) XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    key_at = now_us(start);
    key_wall_ms = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration_ms);
  go.count_down();
  for (auto& thread : threads) thread.join();
  if (key_at >= 0) std::printf("key %lld %.3f\n", key_at, key_wall_ms);
  for (std::size_t i = 0; i < regions.size(); ++i) {
    for (auto [at, code] : seen[i]) std::printf("%s %lld %d\n", regions[i].name.c_str(), at, code);
    std::printf("samples %s %ld\n", regions[i].name.c_str(), samples[i]);
  }
  XCloseDisplay(display);
  return 0;
}
