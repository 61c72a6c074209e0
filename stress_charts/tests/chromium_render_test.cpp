// Opens a generated day page in headless Chromium and looks at the
// screenshot: the browser must finish in time, and the page must show
// charts, not a blank (or merely white) window.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/testing/process_runner.h"
#include "common/testing/scoped_time_zone.h"
#include "history/tests/day_fixture.h"
#include "history/tests/stretch_oracle.h"
#include "stress_charts/day_page.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// A decoded screenshot: rgb holds three bytes per pixel, row after row without padding, so both
// searches step by three and ignore position.
struct SScreenshot {
  png_uint_32 width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool has(int r, int g, int b, int tolerance) const {
    // Written as i + 2 < size, since size() - 2 would wrap around for an empty image.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      if (std::abs(rgb[i] - r) <= tolerance && std::abs(rgb[i + 1] - g) <= tolerance &&
          std::abs(rgb[i + 2] - b) <= tolerance) {
        return true;
      }
    }
    return false;
  }
  double shareNotWhite() const {
    std::size_t coloured = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      // A pixel counts as soon as one channel is under 240, so faint off-white tints still pass as
      // white.
      coloured += (rgb[i] < 240 || rgb[i + 1] < 240 || rgb[i + 2] < 240) ? 1 : 0;
    }
    return rgb.empty() ? 0 : static_cast<double>(coloured) / (rgb.size() / 3);
  }
};

// Uses libpng's simplified interface: begin reads the header and fills in the size, finish decodes
// the pixels. False when either step fails.
bool readPng(const std::string& path, SScreenshot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which derives the bytes per pixel from it: 1240 by 1300
  // pixels in RGB need 4,836,000 bytes.
  image.format = PNG_FORMAT_RGB;
  shot.width = image.width;
  shot.height = image.height;
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool done = png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return done;
}

// Runs the browser on a file; empty when it wrote the screenshot in time.
std::string screenshot(const TempDir& dir, const std::string& page, const std::string& png) {
  // The profile lies in the test's temporary folder, so the run neither depends on a user's
  // profile nor leaves one behind.
  ChildProcess browser({CHROMIUM, "--headless", "--no-sandbox", "--disable-gpu",
                        "--hide-scrollbars", "--no-first-run", "--disable-dev-shm-usage",
                        "--user-data-dir=" + (dir / "profile"), "--screenshot=" + png,
                        "--window-size=1240,1300", "file://" + page});
  if (!browser.wait(std::chrono::seconds(120))) return "the browser did not finish in 120 s";
  if (browser.exitCode() != 0) {
    return "the browser exited with " + std::to_string(browser.exitCode()) + ": " +
           browser.errors();
  }
  return testsupport::fileExists(png) ? "" : "no screenshot written";
}

TEST(ChromiumRender, ADayPageShowsItsCharts) {
  if (std::string(CHROMIUM).find("NOTFOUND") != std::string::npos) {
    GTEST_SKIP() << "chromium is not installed (scripts/install_deps.sh installs it)";
  }
  testsupport::ScopedTimeZone zone("UTC");
  const SLocalDay day = *parseLocalDay("2026-03-01");
  const SDaySeries series = dayfixture::sampleDay(day);
  TempDir dir;
  testsupport::writeFile(dir / "day.html",
                         renderDayPage(series, stretchoracle::analyzeWithStretches(series)));
  testsupport::writeFile(dir / "empty.html",
                         "<!DOCTYPE html><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
                         "<title>empty</title></head><body></body></html>");

  ASSERT_EQ(screenshot(dir, dir / "empty.html", dir / "empty.png"), "");
  ASSERT_EQ(screenshot(dir, dir / "day.html", dir / "day.png"), "");
  SScreenshot empty, shot;
  ASSERT_TRUE(readPng(dir / "empty.png", empty));
  ASSERT_TRUE(readPng(dir / "day.png", shot));
  EXPECT_EQ(shot.width, 1240u);
  EXPECT_LT(empty.shareNotWhite(), 0.001) << "an empty page should be white";
  EXPECT_GT(shot.shareNotWhite(), 0.05) << "the day page looks blank";
  EXPECT_TRUE(shot.has(0x1f, 0x5f, 0xa8, 40)) << "no series line drawn";
  EXPECT_TRUE(shot.has(0xc6, 0x28, 0x28, 40)) << "no limit line drawn";
  // The band colour at its opacity over the plot background.
  EXPECT_TRUE(shot.has(247, 214, 211, 10)) << "no stretch over the limit shaded";
}

}  // namespace
