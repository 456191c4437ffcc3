// The terminal's title while a print failed: which terminals have one, the bytes that save the
// user's title, show the message and put the title back after five seconds, and a message whose
// bytes would be controls shown as glyphs.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/terminal/TerminalTitle.h"

namespace kc {
namespace {

TEST(TerminalTitle, OnlyTerminalsWithATitleGetOne) {
  const TitleCodes osc2{"\x1b]2;", "\x07"};
  const TitleCodes osc0{"\x1b]0;", "\x07"};
  struct Case {
    const char* term;
    const char* tsl;
    const char* fsl;
    std::optional<TitleCodes> codes;
    bool gnuScreen = false;
  };
  const Case cases[] = {
      {"tmux-256color", "\x1b]0;", "\x07", osc0},  // its description's status line
      {"xterm-256color", nullptr, nullptr, osc2},  // no status line, but an xterm
      {"xterm-kitty", nullptr, nullptr, osc2},
      {"screen.xterm-256color", nullptr, nullptr, osc2},
      {"rxvt-unicode-256color", nullptr, nullptr, osc2},
      {"st-256color", nullptr, nullptr, osc2},
      {"foot", nullptr, nullptr, osc2},
      {"linux", nullptr, nullptr, std::nullopt},  // the Linux console has no title
      {"linux", "\x1b]0;", "\x07", std::nullopt},
      {"vt100", nullptr, nullptr, std::nullopt},
      {"sterm", nullptr, nullptr, std::nullopt},
      {"dumb", nullptr, nullptr, std::nullopt},
      {"", nullptr, nullptr, std::nullopt},
      // A status line drawn on the screen is no title.
      {"vt340", "\x1b[2$~\x1b[1$}", "\x1b[0$}", std::nullopt},
      {"someterm", "\x1b]2;", "\x1b\\", TitleCodes{"\x1b]2;", "\x1b\\"}},
      // GNU screen keeps no title stack: the user's title could not come back.
      {"screen.xterm-256color", nullptr, nullptr, std::nullopt, true},
      {"xterm-256color", nullptr, nullptr, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const auto got = TitleCodesFor(c.term, c.tsl, c.fsl, c.gnuScreen);
    ASSERT_EQ(got.has_value(), c.codes.has_value()) << c.term;
    if (got) {
      EXPECT_EQ(got->start, c.codes->start) << c.term;
      EXPECT_EQ(got->end, c.codes->end) << c.term;
    }
  }
}

TEST(TerminalTitle, SavesShowsForFiveSecondsAndPutsTheTitleBack) {
  TerminalTitle title(TitleCodes{"\x1b]2;", "\x07"});
  EXPECT_EQ(title.NextDeadlineNs(), -1);
  EXPECT_EQ(title.Tick(1'000), "");
  EXPECT_EQ(title.Show("Device unavailable", 1'000),
            "\x1b[22;0t\x1b]2;Kelvorath Cooking: not printed: Device unavailable\x07");
  EXPECT_EQ(title.NextDeadlineNs(), 1'000 + TerminalTitle::kShowNs);
  EXPECT_EQ(title.Tick(TerminalTitle::kShowNs), "");
  // A second failure while the first stands: the title changes, the saved one stays saved once,
  // and the five seconds start again.
  EXPECT_EQ(title.Show("Out of paper", 2'000'000'000),
            "\x1b]2;Kelvorath Cooking: not printed: Out of paper\x07");
  EXPECT_EQ(title.Tick(1'000 + TerminalTitle::kShowNs), "");
  EXPECT_EQ(title.Tick(2'000'000'000 + TerminalTitle::kShowNs), "\x1b[23;0t");
  EXPECT_FALSE(title.Shown());
  EXPECT_EQ(title.Tick(9'000'000'000), "");
  EXPECT_EQ(title.Restore(), "");
  // Ending while it stands puts the title back; once.
  title.Show("Device timeout", 10'000'000'000);
  EXPECT_EQ(title.Restore(), "\x1b[23;0t");
  EXPECT_EQ(title.Restore(), "");
}

TEST(TerminalTitle, NoTitleNoBytes) {
  TerminalTitle title(std::nullopt);
  EXPECT_EQ(title.Show("Device unavailable", 0), "");
  EXPECT_FALSE(title.Shown());
  EXPECT_EQ(title.NextDeadlineNs(), -1);
  EXPECT_EQ(title.Restore(), "");
}

TEST(TerminalTitle, ControlBytesInTheTextAreShownAsGlyphs) {
  // An ESC, a BEL and a byte 1 as the code page shows them, the byte 0 as a space; a code page
  // letter in UTF-8.
  const std::string text = PrintFailureTitle(std::string("a\x1b]2;x\x07 \x01\x00\x82", 11));
  EXPECT_EQ(text, "Kelvorath Cooking: not printed: a\u2190]2;x\u2022 \u263a \u00e9");
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(b < 0x20 || b == 0x7F) << int{b};
  }
  EXPECT_LE(PrintFailureTitle(std::string(1000, 'x')).size(), 240u);
}

}  // namespace
}  // namespace kc
