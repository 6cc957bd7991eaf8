// The Win32 window made from a window definition: its styles, its size in
// logical pixels, the minimum the frame enforces, its small icon, and the
// refusal of an icon buffer of the wrong size. Opens real windows: runs
// under Wine on a virtual display.
#include "shell/win32/native_window.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "config/compiled.hpp"

namespace ulmok::shell::win32 {
namespace {

// Returned by value, so a test can alter its definition without affecting the next one. The
// literals further down, such as 1360 × 860, 960 × 640 and the title, have to match the first
// window in the compiled settings.
config::WindowDefinition mainWindow() {
  auto settings = config::compiledSettings();
  EXPECT_TRUE(settings.ok());
  return settings->windows.at(0);
}

TEST(Win32WindowStyles, FollowTheDefinitionFlags) {
  // Every bit in a present mask must be set and every bit in an absent mask clear. A bit named in
  // neither mask goes unchecked, and a mask of 0 passes whatever the style is.
  struct Case {
    const char* name;
    void (*change)(config::WindowDefinition&);
    DWORD present;
    DWORD absent;
    DWORD exPresent;
    DWORD exAbsent;
  };
  const Case cases[] = {
      {"main window", [](config::WindowDefinition&) {},
       WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, WS_POPUP | WS_VISIBLE,
       WS_EX_APPWINDOW, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_LAYERED},
      {"fixed size", [](config::WindowDefinition& w) { w.userResizable = false; }, WS_CAPTION | WS_MINIMIZEBOX,
       WS_THICKFRAME | WS_MAXIMIZEBOX, 0, 0},
      {"no maximize", [](config::WindowDefinition& w) { w.canMaximize = false; }, WS_THICKFRAME | WS_MINIMIZEBOX,
       WS_MAXIMIZEBOX, 0, 0},
      {"no minimize", [](config::WindowDefinition& w) { w.canMinimize = false; }, WS_MAXIMIZEBOX, WS_MINIMIZEBOX, 0, 0},
      {"no frame", [](config::WindowDefinition& w) { w.nativeFrame = false; }, WS_POPUP | WS_THICKFRAME, WS_CAPTION, 0,
       0},
      {"on top, no taskbar button",
       [](config::WindowDefinition& w) {
         w.stayOnTop = true;
         w.hiddenFromTaskbar = true;
       },
       0, 0, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_EX_APPWINDOW},
  };
  for (const auto& c : cases) {
    // A fresh definition per case keeps one case's change from leaking into the next.
    auto window = mainWindow();
    c.change(window);
    const auto styles = windowStylesFor(window);
    // Comparing with the whole mask matters because WS_CAPTION is two bits, WS_BORDER and
    // WS_DLGFRAME: a plain non-zero test would pass with only one of them set.
    EXPECT_EQ(styles.style & c.present, c.present) << c.name;
    EXPECT_EQ(styles.style & c.absent, 0u) << c.name;
    EXPECT_EQ(styles.exStyle & c.exPresent, c.exPresent) << c.name;
    EXPECT_EQ(styles.exStyle & c.exAbsent, 0u) << c.name;
  }
}

// 96 DPI is 100 %, so a length scales by dpi / 96: 860 at 144 gives 860 × 1.5 = 1290. The rounding
// case is 3 × 120 / 96 = 3.75, which must give 4 where truncation would give 3.
TEST(Win32WindowGeometry, LogicalPixelsScaleWithTheMonitor) {
  // 150 %: the window's content is 2040 × 1290 and its minimum 1440 × 960.
  EXPECT_EQ(toPhysicalPixels(1360, 144), 2040);
  EXPECT_EQ(toPhysicalPixels(860, 144), 1290);
  EXPECT_EQ(toPhysicalPixels(960, 144), 1440);
  EXPECT_EQ(toPhysicalPixels(640, 144), 960);
  EXPECT_EQ(toPhysicalPixels(1360, 96), 1360);
  // 125 % of an odd size rounds to the nearest pixel.
  EXPECT_EQ(toPhysicalPixels(3, 120), 4);
  // The frame grows with the DPI.
  const auto styles = windowStylesFor(mainWindow());
  const SIZE at96 = outerSizeFor(960, 640, styles, 96);
  // The size passed in is already physical: 1920 × 1280 is 960 × 640 doubled for 192 DPI.
  // Subtracting it from the result leaves only the frame's share to compare.
  const SIZE at192 = outerSizeFor(1920, 1280, styles, 192);
  EXPECT_GT(at96.cx, 960);
  EXPECT_GT(at96.cy, 640);
  EXPECT_GT(at192.cx - 1920, at96.cx - 960);
}

// The icon only borrows the pixels through a span, so the vector must outlive it. Dimensions and
// buffer length are not compared here, which lets the tests build mismatched icons.
content::WindowIcon iconOf(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& pixels) {
  return content::WindowIcon{width, height, std::span<const std::uint8_t>(pixels)};
}

TEST(Win32WindowIcon, PixelsTurnBlueGreenRedAlpha) {
  // All eight bytes differ, so any misplaced channel shows. Red and blue trade places while alpha
  // stays put, and the colours are not multiplied by alpha: 10, 20, 30, 40 becomes 30, 20, 10, 40.
  const std::vector<std::uint8_t> rgba{1, 2, 3, 4, 10, 20, 30, 40};
  auto native = nativeIconPixels(iconOf(2, 1, rgba));
  ASSERT_TRUE(native.ok());
  EXPECT_EQ(*native, (std::vector<std::uint8_t>{3, 2, 1, 4, 30, 20, 10, 40}));
}

TEST(Win32WindowIcon, BuffersOfTheWrongSizeAreRefused) {
  const std::vector<std::uint8_t> sixteen(16, 255);
  const std::vector<std::uint8_t> seventeen(17, 255);
  const std::vector<std::uint8_t> none;
  // At four bytes a pixel, 2 × 3 needs 24 bytes and gets 16, while 2 × 2 and 4 × 1 need 16 and get
  // 17. The 0 × 0 icon matches its empty buffer exactly, so it has to be refused for having no
  // pixels.
  const std::array<content::WindowIcon, 4> bad{iconOf(2, 3, sixteen), iconOf(2, 2, seventeen), iconOf(0, 0, none),
                                               iconOf(4, 1, seventeen)};
  for (const auto& icon : bad) {
    auto native = nativeIconPixels(icon);
    ASSERT_FALSE(native.ok()) << icon.width << "x" << icon.height << " " << icon.pixels.size();
    EXPECT_NE(native.error().find("icon"), std::string::npos) << native.error();
  }
}

class Win32Window : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, so enabling awareness must also succeed when repeated in
  // one process. A failed assertion here skips the test body.
  void SetUp() override {
    ASSERT_TRUE(enablePerMonitorDpiAwareness());
    definition_ = mainWindow();
  }
  // A failed creation is recorded as a non-fatal failure and yields null, so callers must assert
  // on the pointer before using it.
  std::unique_ptr<NativeWindow> open(const content::WindowIcon& icon = content::defaultWindowIcon(),
                                     NativeWindow::Events events = {}) {
    auto created = NativeWindow::create(definition_, icon, std::move(events));
    EXPECT_TRUE(created.ok()) << (created.ok() ? "" : created.error());
    return created.ok() ? std::move(*created) : nullptr;
  }
  config::WindowDefinition definition_;
};

TEST_F(Win32Window, OpensTitledWithItsContentSizeAndMinimum) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  HWND handle = window->handle();
  wchar_t title[64] = {};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"Ulmok OS");

  // The virtual screen is smaller than the window: it opens at its size all
  // the same.
  const UINT dpi = window->dpi();
  const RECT client = window->clientArea();
  EXPECT_EQ(client.right - client.left, toPhysicalPixels(1360, dpi));
  EXPECT_EQ(client.bottom - client.top, toPhysicalPixels(860, dpi));

  // The minimum is the content minimum plus this window's frame at its DPI;
  // no maximum is imposed, not even the screen's size.
  MINMAXINFO limits{};
  // A preset maximum smaller than the window makes the check meaningful: a handler that left the
  // field alone would return 1000 × 800 and fail.
  limits.ptMaxTrackSize = POINT{1000, 800};
  SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT frame{0, 0, toPhysicalPixels(960, dpi), toPhysicalPixels(640, dpi)};
  const auto styles = windowStylesFor(definition_);
  // The rectangle grows outwards from the content, so left and top can turn negative. The outer
  // size is therefore the difference of the edges, not right and bottom alone.
  AdjustWindowRectExForDpi(&frame, styles.style, FALSE, styles.exStyle, dpi);
  EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);
  EXPECT_EQ(limits.ptMaxTrackSize.x, 32767);
  EXPECT_EQ(limits.ptMaxTrackSize.y, 32767);

  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)) & (WS_THICKFRAME | WS_MAXIMIZEBOX),
            static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX));
}

TEST_F(Win32Window, ShownAndFocused) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  window->show();
  EXPECT_TRUE(IsWindowVisible(window->handle()));
  EXPECT_FALSE(IsZoomed(window->handle()));
  // GetFocus only sees windows of the calling thread's message queue, so this holds only if the
  // window was created on the test's thread.
  EXPECT_EQ(GetFocus(), window->handle());
}

TEST_F(Win32Window, TakesTheSuggestedRectangleWhenItsDpiChanges) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  RECT suggested{10, 20, 10 + 2100, 20 + 1400};
  // The message carries the new DPI in both halves of wParam and the proposed outer rectangle in
  // lParam. Only the resulting size is compared below, not the position.
  SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(window->handle(), &now);
  EXPECT_EQ(now.right - now.left, 2100);
  EXPECT_EQ(now.bottom - now.top, 1400);
}

// The BGRA pixels of an icon's colour bitmap, rows top to bottom.
std::vector<std::uint8_t> iconPixels(HICON icon, int size) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof format.bmiHeader;
  format.bmiHeader.biWidth = size;
  // A negative height asks for top-down rows; a positive one would return them bottom-up and break
  // the byte-by-byte comparison with the source icon.
  format.bmiHeader.biHeight = -size;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &format, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetIconInfo hands out bitmaps the caller must delete. Both go before the row count is checked,
  // so a failed read does not leak them.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != size) return {};
  return pixels;
}

TEST_F(Win32Window, CarriesTheDefaultIconAsItsSmallIconOnly) {
  auto window = open();
  ASSERT_NE(window, nullptr);
  HWND handle = window->handle();
  auto small = reinterpret_cast<HICON>(SendMessageW(handle, WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(SendMessageW(handle, WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HICON), 0u);
  EXPECT_EQ(GetClassLongPtrW(handle, GCLP_HICONSM), 0u);

  const auto icon = content::defaultWindowIcon();
  // 32 × 32 × 4 = 4096 bytes, which ties the size of 32 used for the read-back to the source icon.
  ASSERT_EQ(icon.pixels.size(), 4096u);
  const auto shown = iconPixels(small, 32);
  ASSERT_EQ(shown.size(), 4096u);
  std::size_t differing = 0;
  // Each step is one pixel. The bitmap holds BGRA and the source RGBA, so offsets 0 and 2 are
  // compared crosswise. Counting mismatches gives one failure with a total instead of one per
  // pixel.
  for (std::size_t i = 0; i < shown.size(); i += 4) {
    const bool same = shown[i] == icon.pixels[i + 2] && shown[i + 1] == icon.pixels[i + 1] &&
                      shown[i + 2] == icon.pixels[i] && shown[i + 3] == icon.pixels[i + 3];
    if (!same) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(Win32Window, AnIconOfTheWrongSizeFailsCreation) {
  // One byte short of the 4096 that 32 × 32 needs.
  const std::vector<std::uint8_t> short_(4095, 255);
  auto created = NativeWindow::create(definition_, iconOf(32, 32, short_), {});
  ASSERT_FALSE(created.ok());
  EXPECT_NE(created.error().find("icon"), std::string::npos);
  // No window may be left behind by the refused creation. The search covers all top-level windows,
  // so one with this class and title surviving from elsewhere would also fail it.
  EXPECT_EQ(FindWindowW(NativeWindow::className(), L"Ulmok OS"), nullptr);
}

TEST_F(Win32Window, ReportsResizingAndItsEnd) {
  int resized = 0;
  int destroyed = 0;
  NativeWindow::Events events;
  // The callbacks capture the counters by reference. The counters are declared before the window,
  // so they are still alive if it reports anything while being destroyed.
  events.resized = [&] { ++resized; };
  events.destroyed = [&] { ++destroyed; };
  auto window = open(content::defaultWindowIcon(), std::move(events));
  ASSERT_NE(window, nullptr);
  // Creation may already have reported a size, so only the increase from here counts.
  const int before = resized;
  SetWindowPos(window->handle(), nullptr, 0, 0, 1500, 1000, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_GT(resized, before);
  // Sent rather than posted, so the close is handled before the next line. The object outlives its
  // native window: its handle must then read null, with the destruction reported exactly once.
  SendMessageW(window->handle(), WM_CLOSE, 0, 0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(window->handle(), nullptr);
}

}  // namespace
}  // namespace ulmok::shell::win32
