// Pictures of the screens and the icons: a scripted headless run drawn by the window's composer
// and the Debian console font, the key script reader, the icon and SVG drawing, PNG files, and
// the committed screenshots being what the program draws today.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "core/CodePage.h"
#include "recipe/HtmlWriter.h"
#include "support/TestSupport.h"
#include "tools/pictures/KeyScript.h"
#include "tools/pictures/OvenIcon.h"
#include "tools/pictures/Picture.h"

namespace kc::pictures {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGreen = 0xFF00AA00;
constexpr uint32_t kLightGrey = 0xFFAAAAAA;
constexpr uint32_t kLightBlue = 0xFF5555FF;
constexpr uint32_t kLightRed = 0xFFFF5555;
constexpr uint32_t kLightMagenta = 0xFFFF55FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

const std::string kShots = std::string(KC_SOURCE_DIR) + "/docs/screenshots";

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = LoadCp437Font(kConsoleFontDir, font_);
    ASSERT_EQ(why, "") << "the console fonts are needed (scripts/deps.sh)";
  }

  // The screen at the shot of docs/screenshots/NAME.keys, run on the fixture menu file.
  ConsoleSnapshot Shot(const std::string& name) {
    KeyScript script;
    EXPECT_EQ(ParseKeyScript(ReadText(kShots + "/" + name + ".keys"), script), "");
    test::TempDir dir;
    fs::copy_file(kShots + "/KelvCook.Txt", dir.File("KelvCook.Txt"));
    ConsoleSnapshot shot;
    EXPECT_EQ(RunKeyScript(script, dir.Path(), shot), "");
    return shot;
  }

  // Whether the 8x14 cell (1-based row and column) of a 640x350 picture shows glyph `ch` in
  // `colour` on black, pixel for pixel.
  void ExpectGlyph(const Image& image, int row, int column, uint8_t ch, uint32_t colour) {
    const auto& glyph = font_.glyphs[ch];
    int lit = 0;
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        const bool on = (glyph[static_cast<size_t>(y)] & (0x80 >> x)) != 0;
        lit += on;
        EXPECT_EQ(image.At((column - 1) * kCellWidth + x, (row - 1) * kCellHeight + y),
                  on ? colour : kBlack)
            << "'" << ch << "' at " << row << "," << column << " pixel " << x << "," << y;
      }
    }
    EXPECT_GT(lit, 4) << "the font has a visible glyph for '" << ch << "'";
  }

  Cp437Font font_;
};

TEST_F(PicturesTest, MainScreenShowsTheOvenOutlinesAndGlyphsInTheirColours) {
  const ConsoleSnapshot shot = Shot("main");
  ASSERT_EQ(shot.mode, DisplayMode::Graphics);
  const Image frame = ComposeWindow(shot, font_);
  ASSERT_EQ(frame.width, kPixelWidth);
  ASSERT_EQ(frame.height, kPixelHeight);
  // Corners and edges of the outlines: body, door, handle, panel, key 1 and key 9.
  const struct {
    int x, y;
    uint32_t colour;
  } points[] = {{50, 80, kGreen},       {410, 280, kGreen},     {230, 80, kGreen},
                {55, 83, kGreen},       {260, 276, kGreen},     {245, 140, kGreen},
                {270, 85, kLightBlue},  {405, 117, kLightBlue}, {271, 121, kLightGrey},
                {302, 148, kLightGrey}, {388, 218, kLightGrey}, {51, 81, kBlack},
                {303, 130, kBlack},     {49, 80, kBlack}};
  for (const auto& p : points) EXPECT_EQ(frame.At(p.x, p.y), p.colour) << p.x << "," << p.y;
  // Text cells drawn with the console font: the heading, a keypad digit, the label, the legend.
  ExpectGlyph(frame, 2, 31, 'K', kWhite);
  ExpectGlyph(frame, 10, 36, '1', kLightMagenta);
  ExpectGlyph(frame, 15, 47, '9', kLightMagenta);
  ExpectGlyph(frame, 19, 34, 'K', kLightRed);
  ExpectGlyph(frame, 8, 55, 'F', kWhite);

  // The picture for the documentation keeps the window's shape: 4:3, the body's left outline
  // two pixels wide all the way down, the black inside it untouched.
  const Image shown = StretchToMonitor(frame);
  ASSERT_EQ(shown.width, 1280);
  ASSERT_EQ(shown.height, 960);
  for (int y = 226; y < 764; ++y) {  // inside picture rows 82 to 278, 960/350 rows each
    EXPECT_EQ(shown.At(100, y), kGreen) << y;
    EXPECT_EQ(shown.At(101, y), kGreen) << y;
    EXPECT_EQ(shown.At(102, y), kBlack) << y;
  }
}

TEST_F(PicturesTest, TerminalPictureDrawsTheOvenWithBoxCharacters) {
  const Image terminal = ComposeTerminal(Shot("terminal"), font_);
  // The body's top left corner (pixel 50,80) falls into row 6, column 7.
  ExpectGlyph(terminal, 6, 7, UnicodeToCp437(U'┌').value(), kGreen);
  ExpectGlyph(terminal, 2, 31, 'K', kWhite);
  ExpectGlyph(terminal, 10, 36, '1', kLightMagenta);
}

TEST_F(PicturesTest, CommittedScreenshotsAreWhatTheProgramDrawsToday) {
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(kShots)) {
    if (entry.path().extension() != ".keys") continue;
    const std::string name = entry.path().stem().string();
    const ConsoleSnapshot shot = Shot(name);
    const Image fresh = name == "terminal" ? ScaleNearest(ComposeTerminal(shot, font_), 2)
                                           : StretchToMonitor(ComposeWindow(shot, font_));
    Image committed;
    ASSERT_EQ(ReadPng(entry.path().parent_path() / (name + ".png"), committed), "");
    EXPECT_TRUE(fresh == committed)
        << "docs/screenshots/" << name << ".png is out of date: run scripts/screenshots.sh";
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

TEST(KeyScript, ReadsTheDateKeysTextAndShot) {
  KeyScript s;
  ASSERT_EQ(ParseKeyScript("# comment\r\ndate 2025-03-04 05:06:07\n100 key F11\n200 key Enter\n"
                           "300 type Pie, 2 eggs\n\n900 key Ctrl\n",
                           s),
            "line 7: unknown key 'Ctrl'");
  ASSERT_EQ(ParseKeyScript("date 2025-03-04 05:06:07\n100 key F11\n200 key Enter\n"
                           "300 type Pie, 2 eggs\n900 key Left\n1000 shot\n",
                           s),
            "");
  EXPECT_EQ(s.start.year, 2025);
  EXPECT_EQ(s.start.month, 3);
  EXPECT_EQ(s.start.second, 7);
  ASSERT_EQ(s.presses.size(), 4u);
  EXPECT_EQ(s.presses[0].key, FunctionKey(11));
  EXPECT_EQ(s.presses[1].key, CharKey(13));
  EXPECT_TRUE(s.presses[2].typed);
  EXPECT_EQ(s.presses[2].text, "Pie, 2 eggs");
  EXPECT_EQ(s.presses[3].key, ExtendedKey(scan::kLeft));
  EXPECT_EQ(s.shotMs, 1000);
}

TEST(KeyScript, RefusesWhatItCannotRun) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"100 key F13\n1000 shot\n", "line 1: unknown key 'F13'"},
      {"500 key F1\n100 key F3\n1000 shot\n", "line 2: times must not go backwards"},
      // Typing takes time: the next key may not come before the last character.
      {"100 type abcdef\n150 key Enter\n1000 shot\n", "line 2: times must not go backwards"},
      {"100 key F1\n", "the script has no shot"},
      {"100 shot\n200 shot\n", "line 2: a script takes one shot"},
      {"date 2025-13-01 00:00:00\n100 shot\n", "line 1: expected date YYYY-MM-DD HH:MM:SS"},
      {"soon key F1\n", "line 1: expected a time in milliseconds or 'date', not 'soon'"},
      {"100 press F1\n", "line 1: expected key NAME, type TEXT or shot"},
      {"100 type\n", "line 1: nothing to type"},
  };
  for (const auto& c : cases) {
    KeyScript s;
    EXPECT_EQ(ParseKeyScript(c.text, s), c.error) << c.text;
  }
}

TEST(KeyScript, ReportsAProgramThatEndsBeforeTheShot) {
  KeyScript s;
  ASSERT_EQ(ParseKeyScript("500 type q\n5000 shot\n", s), "");
  test::TempDir dir;
  ConsoleSnapshot shot;
  EXPECT_EQ(RunKeyScript(s, dir.Path(), shot), "the program ended before the shot");
}

// A picture with a one-pixel outline and a filled block, for the icon drawing.
Image Drawing() {
  Image frame(kPixelWidth, kPixelHeight, kBlack);
  for (int x = 100; x <= 300; ++x) frame.At(x, 100) = frame.At(x, 200) = kGreen;
  for (int y = 100; y <= 200; ++y) frame.At(100, y) = frame.At(300, y) = kGreen;
  for (int y = 150; y < 152; ++y)
    for (int x = 200; x < 203; ++x) frame.At(x, y) = kLightRed;
  return frame;
}

TEST(OvenIcon, BoundsAreTheLitPixelsOfTheDrawing) {
  PixelPlane plane;
  EXPECT_TRUE(DrawingBounds(plane).Empty());
  plane.px[100 * kPixelWidth + 50] = 2;
  plane.px[280 * kPixelWidth + 410] = 9;
  EXPECT_EQ(DrawingBounds(plane), (Box{50, 100, 410, 280}));
}

TEST(OvenIcon, OnePixelLinesSurviveAtEverySize) {
  const Image frame = Drawing();
  const Box bounds{100, 100, 300, 200};
  for (int size : {16, 32, 256}) {
    const Image icon = OvenIcon(frame, bounds, size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    // The outline is unbroken along the middle of each side; the corners stay black.
    const int mid = size / 2;
    auto column = [&](int x) {
      int n = 0;
      for (int y = 0; y < size; ++y) n += icon.At(x, y) == kGreen;
      return n;
    };
    int left = 0;
    while (left < size && icon.At(left, mid) != kGreen) ++left;
    int right = size - 1;
    while (right >= 0 && icon.At(right, mid) != kGreen) --right;
    ASSERT_LT(left, mid) << size;
    ASSERT_GT(right, mid) << size;
    EXPECT_GT(column(left), size / 3) << size;
    EXPECT_GT(column(right), size / 3) << size;
    EXPECT_EQ(icon.At(0, 0), kBlack) << size;
    EXPECT_EQ(icon.At(size - 1, size - 1), kBlack) << size;
    // The block inside shows in its own colour.
    int red = 0;
    for (uint32_t p : icon.px) red += p == kLightRed;
    EXPECT_GT(red, 0) << size;
  }
}

TEST(OvenIcon, SvgHoldsOneRectanglePerRunMergedDownwards) {
  const std::string svg = OvenSvg(Drawing(), Box{100, 100, 300, 200});
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
  // The block of 3x2 pixels is one rectangle; the outline is its two rows and the two sides
  // between them.
  EXPECT_NE(svg.find("<g fill=\"#FF5555\">\n<rect x=\"200\" y=\"150\" width=\"3\" height=\"2\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<rect x=\"100\" y=\"100\" width=\"201\" height=\"1\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"100\" y=\"101\" width=\"1\" height=\"99\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"300\" y=\"101\" width=\"1\" height=\"99\"/>"), std::string::npos);
  EXPECT_NE(svg.find("<rect x=\"100\" y=\"200\" width=\"201\" height=\"1\"/>"), std::string::npos);
  const std::regex rect("<rect x=\"[0-9]+\"");
  EXPECT_EQ(
      std::distance(std::sregex_iterator(svg.begin(), svg.end(), rect), std::sregex_iterator()), 6)
      << "the five and the black background";
}

// The web pages' logo is the icon the build draws from the main screen today.
TEST(OvenIcon, WebPagesLogoIsTheDrawnIcon) {
  const std::string drawn =
      ReadText(std::string(KC_BINARY_DIR) + "/icons/hicolor/scalable/apps/kelvcook.svg");
  ASSERT_FALSE(drawn.empty()) << "the icons are drawn by the build (kc_icons)";
  EXPECT_EQ(std::string(recipe::SiteLogoSvg()), drawn)
      << "draw it again into src/recipe/SiteLogo.cpp";
}

TEST(Png, WritesAndReadsBackEveryPixel) {
  Image image(3, 2);
  image.px = {0xFF000000, 0xFFFF5555, 0xFF00AA00, 0x80123456, 0xFFFFFFFF, 0x00000000};
  test::TempDir dir;
  ASSERT_EQ(WritePng(dir.File("a.png"), image), "");
  Image back;
  ASSERT_EQ(ReadPng(dir.File("a.png"), back), "");
  EXPECT_TRUE(back == image);
  EXPECT_NE(ReadPng(dir.File("missing.png"), back), "");
  EXPECT_NE(WritePng(dir.File("no/such/dir.png"), image), "");
}

}  // namespace
}  // namespace kc::pictures
