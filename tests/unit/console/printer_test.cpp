// The printer console: column count, line ends, tab columns, line fit, the form feed, and how
// failures of the device come back.
#include "console/Printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"
#include "platform/headless/HeadlessPlatform.h"

namespace kc {
namespace {

const std::string kEnd = "\r\n";

std::string Spaces(size_t n) {
  return std::string(n, ' ');
}

// The printed menu as the print handler builds it.
void PrintMenu(Printer& printer, const std::string& title, const std::vector<std::string>& lines) {
  printer.PrinterLine(" ");
  printer.PrinterLine(title, 25);
  printer.PrinterLine(" ");
  for (const std::string& line : lines) printer.PrinterLine(line, 5);
  printer.PrinterLine(std::string(45, '-'), 7);
}

const std::string kHead = " " + kEnd;  // the line of one space
const std::string kRule = Spaces(6) + std::string(45, '-') + kEnd;

// The number of the error that `action` throws, or 0.
template <typename F>
int ErrorOf(F action) {
  try {
    action();
  } catch (const Error& e) {
    EXPECT_STREQ(e.where, "printer");
    return e.number;
  }
  return 0;
}

class PrinterTest : public ::testing::Test {
 protected:
  HeadlessPlatform platform;
  Printer printer{platform};
};

struct MenuCase {
  const char* name;
  std::string title;
  std::vector<std::string> lines;
  std::string expected;
};

class PrintedMenuTest : public PrinterTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PrintedMenuTest, LayoutByteForByte) {
  const MenuCase& c = GetParam();
  PrintMenu(printer, c.title, c.lines);
  EXPECT_EQ(platform.Printed(), c.expected);
  EXPECT_EQ(printer.Column(), 0);
}

const std::string kT56(56, 'T');
const std::string kT57(57, 'U');
const std::string kL76(76, 'a');
const std::string kL77(77, 'b');
const std::string kL80(80, 'c');
const std::string kL160 = std::string(80, 'd') + std::string(80, 'e');

INSTANTIATE_TEST_SUITE_P(
    Menus, PrintedMenuTest,
    ::testing::Values(
        MenuCase{"NoLines", "Soup", {}, kHead + Spaces(24) + "Soup" + kEnd + kHead + kRule},
        MenuCase{"TwoLines",
                 "Bread",
                 {"Knead.", "Bake 30 min."},
                 kHead + Spaces(24) + "Bread" + kEnd + kHead + Spaces(4) + "Knead." + kEnd +
                     Spaces(4) + "Bake 30 min." + kEnd + kRule},
        // The title fills line 2 to column 80: the automatic line end, then its own.
        MenuCase{"Title56", kT56, {}, kHead + Spaces(24) + kT56 + kEnd + kEnd + kHead + kRule},
        // One more and it moves to the next line, leaving the 24 spaces behind.
        MenuCase{"Title57", kT57, {}, kHead + Spaces(24) + kEnd + kT57 + kEnd + kHead + kRule},
        MenuCase{"Line76",
                 "X",
                 {kL76},
                 kHead + Spaces(24) + "X" + kEnd + kHead + Spaces(4) + kL76 + kEnd + kEnd + kRule},
        MenuCase{"Line77",
                 "X",
                 {kL77},
                 kHead + Spaces(24) + "X" + kEnd + kHead + Spaces(4) + kEnd + kL77 + kEnd + kRule},
        MenuCase{"Line80",
                 "X",
                 {kL80},
                 kHead + Spaces(24) + "X" + kEnd + kHead + Spaces(4) + kEnd + kL80 + kEnd + kEnd +
                     kRule},
        MenuCase{"EmptyLine",
                 "X",
                 {""},
                 kHead + Spaces(24) + "X" + kEnd + kHead + Spaces(4) + kEnd + kRule},
        // Broken after every 80th character, then the empty line of the exact fit.
        MenuCase{"Line160",
                 "X",
                 {kL160},
                 kHead + Spaces(24) + "X" + kEnd + kHead + Spaces(4) + kEnd + std::string(80, 'd') +
                     kEnd + std::string(80, 'e') + kEnd + kEnd + kRule}),
    [](const ::testing::TestParamInfo<MenuCase>& param) { return std::string(param.param.name); });

TEST_F(PrinterTest, SingleSpaceLine) {
  printer.PrinterLine(" ");
  EXPECT_EQ(platform.Printed(), " \r\n");
}

TEST_F(PrinterTest, TabColumns) {
  printer.PrinterLine("a", 85);   // 85 is taken as 5
  printer.PrinterLine("b", 160);  // remainder 0 counts as 1
  printer.PrinterLine("c", -3);   // below 1 counts as 1
  printer.PrinterText("1234");
  printer.PrinterLine("d", 5);  // already standing in column 5: nothing in between
  printer.PrinterText("12345");
  printer.PrinterLine("e", 5);  // column 5 already used: a line end first
  EXPECT_EQ(platform.Printed(), Spaces(4) + "a" + kEnd + "b" + kEnd + "c" + kEnd + "1234d" + kEnd +
                                    "12345" + kEnd + Spaces(4) + "e" + kEnd);
}

TEST_F(PrinterTest, LineFitCountsTheColumnAlreadyUsed) {
  printer.PrinterText(std::string(70, 'x'));
  printer.PrinterText("0123456789");  // exactly the 10 columns left
  EXPECT_EQ(printer.Column(), 0);
  printer.PrinterText(std::string(70, 'y'));
  printer.PrinterText("01234567890");  // one too many: on a new line
  EXPECT_EQ(platform.Printed(), std::string(70, 'x') + "0123456789" + kEnd + std::string(70, 'y') +
                                    kEnd + "01234567890");
  EXPECT_EQ(printer.Column(), 11);
}

TEST_F(PrinterTest, ColumnCountsPrintableBytesOnly) {
  // Bytes above 127 are printable; tab, bell and escape are sent but do not count.
  printer.PrinterText("\xDB\xFF\t\x07\x1B");
  EXPECT_EQ(printer.Column(), 2);
  EXPECT_EQ(platform.Printed(), "\xDB\xFF\t\x07\x1B");
}

TEST_F(PrinterTest, BackspaceStepsBackButNotBeforeColumnZero) {
  printer.PrinterText("\b\b");
  EXPECT_EQ(printer.Column(), 0);
  printer.PrinterText("abc\b\b");
  EXPECT_EQ(printer.Column(), 1);
  printer.PrinterLine("x", 5);  // counted from column 1: three spaces
  EXPECT_EQ(platform.Printed(), "\b\babc\b\b   x\r\n");
}

TEST_F(PrinterTest, BackspaceMakesRoomBeforeTheAutomaticLineEnd) {
  printer.PrinterText(std::string(79, 'x') + "\b" + "yz");
  EXPECT_EQ(platform.Printed(), std::string(79, 'x') + "\by" + "z" + kEnd);
  EXPECT_EQ(printer.Column(), 0);
}

struct CrCase {
  const char* name;
  std::string text;
  std::string expected;
  int column;
};

class CarriageReturnTest : public PrinterTest, public ::testing::WithParamInterface<CrCase> {};

TEST_P(CarriageReturnTest, LineFeedFollowsOnce) {
  printer.PrinterText(GetParam().text);
  EXPECT_EQ(platform.Printed(), GetParam().expected);
  EXPECT_EQ(printer.Column(), GetParam().column);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CarriageReturnTest,
    ::testing::Values(CrCase{"CrGetsLf", "ab\rcd", "ab\r\ncd", 2},
                      CrCase{"CrLfNotDoubled", "ab\r\ncd", "ab\r\ncd", 2},
                      CrCase{"SecondLfSent", "\r\n\n", "\r\n\n", 0},
                      CrCase{"LoneLf", "ab\ncd", "ab\ncd", 4},
                      CrCase{"LfAfterCrIsGone", "\r\r\nx", "\r\n\r\nx", 1},
                      // The automatic line end at column 80 ends in a CR too.
                      CrCase{"LfAfterAutomaticEnd", std::string(80, 'x') + "\nz",
                             std::string(80, 'x') + "\r\nz", 1}),
    [](const ::testing::TestParamInfo<CrCase>& param) { return std::string(param.param.name); });

TEST_F(PrinterTest, LfRightAfterALineEndIsNotSentAgain) {
  printer.PrinterLine("a");
  printer.PrinterText("\nb");
  EXPECT_EQ(platform.Printed(), "a\r\nb");
}

TEST_F(PrinterTest, FormFeedIsOneByteAndKeepsTheColumn) {
  printer.PrinterText("\x0C");
  EXPECT_EQ(platform.Printed(), "\x0C");
  printer.PrinterText("abc");
  printer.PrinterText("\x0C");
  EXPECT_EQ(platform.Printed(),
            "\x0C"
            "abc\x0C");
  EXPECT_EQ(printer.Column(), 3);
}

TEST_F(PrinterTest, PrintAfterFormFeedStartsAsUsual) {
  PrintMenu(printer, "Soup", {"Boil."});
  const std::string first = platform.Printed();
  printer.PrinterText("\x0C");
  PrintMenu(printer, "Soup", {"Boil."});
  EXPECT_EQ(platform.Printed(), first + "\x0C" + first);
}

TEST_F(PrinterTest, OpensOnceAtTheFirstOperation) {
  EXPECT_FALSE(printer.IsOpen());
  EXPECT_EQ(platform.PrinterOpens(), 0);
  printer.PrinterText("a");
  EXPECT_TRUE(printer.IsOpen());
  PrintMenu(printer, "Soup", {"Boil."});
  printer.PrinterText("\x0C");
  EXPECT_EQ(platform.PrinterOpens(), 1);
}

TEST_F(PrinterTest, NoDeviceRaises68AtTheFirstOperation) {
  int factoryError = err::kDeviceUnavailable;
  platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    error = factoryError;
    return nullptr;
  });
  EXPECT_EQ(ErrorOf([&] { printer.PrinterLine(" "); }), 68);
  EXPECT_FALSE(printer.IsOpen());
  // A platform that gives no reason still means the device is unavailable; each operation tries
  // the device again.
  factoryError = 0;
  EXPECT_EQ(ErrorOf([&] { printer.PrinterText("\x0C"); }), 68);
  EXPECT_EQ(platform.PrinterOpens(), 2);
  EXPECT_EQ(platform.Printed(), "");
}

TEST_F(PrinterTest, FailureStopsAtTheFailingByteAndKeepsWhatWasSent) {
  HeadlessPlatform reference;
  Printer full{reference};
  PrintMenu(full, "Soup", {"Boil.", "Serve."});
  const std::string expected = reference.Printed();

  // Inside the first line end, inside the tab spaces, inside the title, at the rule.
  for (const size_t n : {size_t{0}, size_t{2}, size_t{10}, size_t{28}, expected.size() - 1}) {
    SCOPED_TRACE(n);
    HeadlessPlatform failing;
    Printer p{failing};
    failing.FailPrinterAfter(n, err::kOutOfPaper);
    EXPECT_EQ(ErrorOf([&] { PrintMenu(p, "Soup", {"Boil.", "Serve."}); }), 27);
    EXPECT_EQ(failing.Printed(), expected.substr(0, n));
    EXPECT_TRUE(p.IsOpen());
  }
}

TEST_F(PrinterTest, FormFeedFailureRaisesTheDeviceError) {
  printer.PrinterText("ab");
  platform.FailPrinterAfter(2, err::kDeviceTimeout);
  EXPECT_EQ(ErrorOf([&] { printer.PrinterText("\x0C"); }), 24);
  EXPECT_EQ(platform.Printed(), "ab");
  EXPECT_EQ(platform.PrinterOpens(), 1);
}

}  // namespace
}  // namespace kc
