// The time and date texts, the number picture, number texts and values, and the string
// functions.
#include <gtest/gtest.h>

#include <string>

#include "console/DateTime.h"
#include "console/Numbers.h"
#include "console/Strings.h"
#include "core/Error.h"

namespace kc {
namespace {

using Status = NumberReading::Status;

// The date is fixed at 9 March 2024, with a one-digit month and day, so the date texts can show
// their zero padding while each case varies only the time.
LocalDateTime At(int hour, int minute, int second, int hundredths) {
  LocalDateTime t;
  t.year = 2024;
  t.month = 3;
  t.day = 9;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.hundredths = hundredths;
  return t;
}

// From 50 hundredths on, the time text counts one more second, and the carry runs through minutes
// and hours: 13:05:59 with 50 hundredths gives 13:06:00, with 49 it stays. Just before midnight it
// wraps to 00:00:00.
TEST(TimeText, RoundsHundredthsAndCarries) {
  struct Case {
    LocalDateTime now;
    const char* text;
  };
  const Case cases[] = {
      {At(7, 5, 9, 20), "07:05:09"},    {At(13, 5, 59, 49), "13:05:59"},
      {At(13, 5, 59, 50), "13:06:00"},  {At(23, 59, 59, 70), "00:00:00"},
      {At(9, 59, 59, 99), "10:00:00"},  {At(0, 0, 0, 0), "00:00:00"},
      {At(12, 30, 14, 50), "12:30:15"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeText(c.now), c.text) << c.text;
  }
}

TEST(DateText, TwoDigitMonthAndDayFourDigitYear) {
  LocalDateTime t = At(10, 0, 0, 0);
  EXPECT_EQ(DateText(t), "03-09-2024");
  t.year = 1999;
  t.month = 12;
  t.day = 31;
  EXPECT_EQ(DateText(t), "12-31-1999");
  // The date is not moved on by the rounding of the time.
  EXPECT_EQ(DateText(At(23, 59, 59, 90)), "03-09-2024");
}

// The field "#,###" is five characters wide and the number stands at its right end. A number that
// needs more is printed in full behind a percent sign: -1000 takes six characters with its sign
// and comma, so it becomes "%-1,000". Halves round away from zero, and the rounding comes before
// the width is judged, so 999.5 gains a comma. A value that rounds to zero loses its minus.
TEST(FormatNumber, TitleListPicture) {
  struct Case {
    double number;
    const char* text;
  };
  const Case cases[] = {
      // Menu numbers past 16,777,216 print exactly, in the same layout.
      {16777217, "%16,777,217 > "},
      {123456789012, "%123,456,789,012 > "},
      {1, "    1 > "},
      {12, "   12 > "},
      {999, "  999 > "},
      {1000, "1,000 > "},
      {9999, "9,999 > "},
      {10000, "%10,000 > "},
      {1234567, "%1,234,567 > "},
      {-5, "   -5 > "},
      {-1000, "%-1,000 > "},
      {2.5f, "    3 > "},
      {-2.5f, "   -3 > "},
      {2.49f, "    2 > "},
      {0.4f, "    0 > "},
      {-0.4f, "    0 > "},
      {999.5f, "1,000 > "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatNumber("#,### > ", c.number), c.text) << c.number;
  }
  // Five characters of field plus the three of " > " that follow it.
  EXPECT_EQ(FormatNumber("#,### > ", 1).size(), 8u);
}

// Text on both sides of the field is copied as it stands. The fractions 2.125 and 1234.25 are
// exact in binary, so they are true halves at the last printed digit and show that it rounds up. A
// picture without a field is an error.
TEST(FormatNumber, OtherPictures) {
  EXPECT_EQ(FormatNumber("###", 12345), "%12345");
  EXPECT_EQ(FormatNumber("No. ## !", 7), "No.  7 !");
  EXPECT_EQ(FormatNumber("##.##", 2.125f), " 2.13");
  EXPECT_EQ(FormatNumber("#.##", 0.5f), "0.50");
  EXPECT_EQ(FormatNumber("##,###.#", 1234.25f), " 1,234.3");
  EXPECT_THROW(FormatNumber("no field", 1), Error);
}

// A number that is not negative gets a space where the minus would stand, and the zero before a
// decimal point is dropped. At most seven digits are kept. The exponent form begins when plain
// digits no longer fit: 9999999 stays plain but 10000000 does not, and .0123456 has seven places
// while 0.01234567 would need eight.
TEST(NumberText, SignedSevenDigits) {
  struct Case {
    float number;
    const char* text;
  };
  const Case cases[] = {
      {12, " 12"},
      {1, " 1"},
      {0, " 0"},
      {-0.0f, " 0"},
      {-3, "-3"},
      {5, " 5"},
      {2.5f, " 2.5"},
      {-2.5f, "-2.5"},
      {0.5f, " .5"},
      {0.1f, " .1"},
      {1.0f / 3, " .3333333"},
      {2.0f / 3, " .6666667"},
      {0.001f, " .001"},
      {123.456f, " 123.456"},
      {9999999, " 9999999"},
      {1234567.5f, " 1234568"},
      {10000000, " 1E+07"},
      {100000000, " 1E+08"},
      {16777216, " 1.677722E+07"},
      {-1e20f, "-1E+20"},
      {0.0123456f, " .0123456"},
      {0.01234567f, " 1.234567E-02"},
      {1e-7f, " .0000001"},
      {1e-8f, " 1E-08"},
      {-1.09e-6f, "-1.09E-06"},
      {3.4e38f, " 3.4E+38"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberText(c.number), c.text) << c.text;
  }
  // Trimming takes off the space held for the sign.
  EXPECT_EQ(TrimLeadingSpaces(NumberText(5)), "5");
}

// Blanks are skipped even between digits, so " 1 2" is 12, and reading stops at the first
// character that cannot continue the number. Text with no number gives 0 rather than an error. An
// ampersand without a letter means octal: "&18" stops at the 8 and gives 1. A sign before an
// ampersand is not accepted.
TEST(NumberValue, ReadsTheNumberAtTheStart) {
  struct Case {
    std::string text;
    double value;
  };
  // The strings with a zero byte are built with an explicit length, since a plain literal would
  // end there. "\0" and "5" are separate literals because joined they would form a single octal
  // escape.
  const Case cases[] = {
      {"14:05:07", 14},
      {"00:59:30", 0},
      {"3", 3},
      {"", 0},
      {"q", 0},
      {"Q", 0},
      {std::string("\0;", 2), 0},
      {std::string("\0"
                   "5",
                   2),
       0},
      {" 1 2", 12},
      {"\t\n 7", 7},
      {"&H10", 16},
      {"&hff", 255},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&H", 0},
      {"&", 0},
      {"1e2", 100},
      {"1E2", 100},
      {"1D2", 100},
      {"1d-2", 0.01},
      {"1.5e+1", 15},
      {"2e", 2},
      {"-1", -1},
      {"+.5", 0.5},
      {"- 5", -5},
      {"2.5", 2.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"1,2", 1},
      {"12%", 12},
      {"12!x", 12},
      {"1 . 5", 1.5},
      {"7x", 7},
      {"-", 0},
      {".", 0},
      {"-&H10", 0},
      {"1e-400", 0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(NumberValue(c.text), c.value) << '"' << c.text << '"';
  }
}

// Too small a value quietly becomes 0, as with 1e-400 above, but too large a one raises error 6.
// The second exponent is itself too big for a 32-bit integer and must still end in an error.
TEST(NumberValue, TooLargeForDoubleIsOverflow) {
  try {
    NumberValue("1e400");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number, 6);
  }
  EXPECT_THROW(NumberValue("-1e99999999999"), Error);
  EXPECT_DOUBLE_EQ(NumberValue("1e308"), 1e308);
}

// The cut counts leading blanks too. After 125 spaces only "1e2" of "1e23" is within the limit,
// which gives 100.
TEST(NumberValue, LooksAtTheFirst128Characters) {
  EXPECT_DOUBLE_EQ(NumberValue(std::string(127, ' ') + "5"), 5);
  EXPECT_DOUBLE_EQ(NumberValue(std::string(128, ' ') + "5"), 0);
  EXPECT_DOUBLE_EQ(NumberValue(std::string(127, ' ') + "56"), 5);
  // A 130-digit number is cut to its first 128 digits.
  EXPECT_DOUBLE_EQ(NumberValue("1" + std::string(129, '0')), 1e127);
  // The exponent past the cut does not count.
  EXPECT_DOUBLE_EQ(NumberValue(std::string(125, ' ') + "1e23"), 100);
}

// With % or & the value must be whole, not its spelling, so "2.0%" and "1e2%" pass. Out of range
// differs by mark: 40000% is a type mismatch, while 2147483648& is an overflow.
TEST(ReadNumberSyntax, StatusOfTheTypeMarks) {
  struct Case {
    const char* text;
    Status status;
  };
  const Case cases[] = {
      {"12", Status::Ok},
      {"12%", Status::Ok},
      {"-32768%", Status::Ok},
      {"32767%", Status::Ok},
      {"2.0%", Status::Ok},
      {"1e2%", Status::Ok},
      {"1.5%", Status::TypeMismatch},
      {"40000%", Status::TypeMismatch},
      {"-32769%", Status::TypeMismatch},
      {"1.5&", Status::TypeMismatch},
      {"40000&", Status::Ok},
      {"2147483647&", Status::Ok},
      {"2147483648&", Status::Overflow},
      {"&H10%", Status::Ok},
      {"1.5!", Status::Ok},
      {"1.5#", Status::Ok},
      {"1e38", Status::Ok},
      {"1e39", Status::Overflow},
      {"-1e39", Status::Overflow},
      {"1e39#", Status::Overflow},
      {"1e400", Status::Overflow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadNumberSyntax(c.text).status, c.status) << c.text;
  }
  // The status alone does not tell whether a double can hold the value: 1e39 is an overflow yet
  // fits one, and 1e400 does not.
  const NumberReading huge = ReadNumberSyntax("1e400");
  EXPECT_FALSE(huge.fitsDouble);
  EXPECT_FALSE(huge.single);
  EXPECT_TRUE(ReadNumberSyntax("1e39").fitsDouble);
  // A hexadecimal number of more than 256 digits, as only a long line can hold.
  const std::string longHex = "&H" + std::string(300, 'F');
  // Each F is four bits, so 300 of them make 1200 bits, past the 1024 a double can reach, while
  // 200 make 800 and fit. The second argument covers the whole text in both calls.
  EXPECT_FALSE(ReadNumberSyntax(longHex, longHex.size()).fitsDouble);
  EXPECT_TRUE(ReadNumberSyntax("&H" + std::string(200, 'F'), 300).fitsDouble);
}

// What the number input relies on: where the number ends, so that only blanks may follow.
TEST(ReadNumberSyntax, EndAndFound) {
  struct Case {
    const char* text;
    bool found;
    size_t end;
    double value;
  };
  // The end includes a type mark, even one after a blank, but not trailing blanks: "  7  " ends at
  // 3 and "12 %" at 4. Without a number it stands after the leading blanks, and a lone minus or
  // prefix is not consumed.
  const Case cases[] = {
      {"", false, 0, 0},      {"   ", false, 3, 0},   {"x", false, 0, 0},     {"  x", false, 2, 0},
      {"-", false, 0, 0},     {"7", true, 1, 7},      {"  7  ", true, 3, 7},  {"7x", true, 1, 7},
      {"7 x", true, 1, 7},    {"1,2", true, 1, 1},    {"1 2 ", true, 3, 12},  {"12% ", true, 3, 12},
      {"12 %", true, 4, 12},  {"&H1F ", true, 4, 31}, {"&H1F%", true, 5, 31}, {"&H 1", false, 0, 0},
      {"1e2 ", true, 3, 100}, {"2.5", true, 3, 2.5},
  };
  for (const Case& c : cases) {
    const NumberReading r = ReadNumberSyntax(c.text);
    EXPECT_EQ(r.found, c.found) << '"' << c.text << '"';
    EXPECT_EQ(r.end, c.end) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(r.value, c.value) << '"' << c.text << '"';
  }
  EXPECT_EQ(ReadNumberSyntax("12%").mark, '%');
  EXPECT_EQ(ReadNumberSyntax("12").mark, 0);
}

TEST(TrimLeadingSpaces, OnlyCode32) {
  EXPECT_EQ(TrimLeadingSpaces("   5 "), "5 ");
  EXPECT_EQ(TrimLeadingSpaces("\t 5"), "\t 5");
  EXPECT_EQ(TrimLeadingSpaces("    "), "");
  EXPECT_EQ(TrimLeadingSpaces(""), "");
}

// A count running past the end is clipped and a start past the end gives an empty text, but a
// start below 1 raises error 5.
TEST(Substring, OneBasedAndBounded) {
  EXPECT_EQ(Substring("14:05:07", 3, 32767), ":05:07");
  EXPECT_EQ(Substring("abcdef", 1, 3), "abc");
  EXPECT_EQ(Substring("abcdef", 6, 5), "f");
  EXPECT_EQ(Substring("abcdef", 7, 1), "");
  EXPECT_EQ(Substring("abcdef", 2, 0), "");
  EXPECT_EQ(Substring("", 1, 10), "");
  for (int start : {0, -1}) {
    try {
      Substring("abc", start, 1);
      // ADD_FAILURE lets the loop go on to the next start, where FAIL would leave the test.
      ADD_FAILURE() << "no error for start " << start;
    } catch (const Error& e) {
      EXPECT_EQ(e.number, 5);
    }
  }
}

TEST(UpperCase, LettersAToZOnly) {
  EXPECT_EQ(UpperCase("q"), "Q");
  EXPECT_EQ(UpperCase("Quit 8!"), "QUIT 8!");
  const std::string key("\0;", 2);
  EXPECT_EQ(UpperCase(key), key);
  // Code page 437 letters stay as they are.
  EXPECT_EQ(UpperCase("\x82\x81{`"), "\x82\x81{`");
}

// The character comes as a code or as a text, of which only the first character is used. An empty
// text has none to repeat, so it is an error, as is a negative count; a count of zero is not.
TEST(RepeatChar, CountCopies) {
  EXPECT_EQ(RepeatChar(80, ' '), std::string(80, ' '));
  EXPECT_EQ(RepeatChar(78, 240), std::string(78, '\xF0'));
  EXPECT_EQ(RepeatChar(25, "-"), std::string(25, '-'));
  EXPECT_EQ(RepeatChar(3, "xy"), "xxx");
  EXPECT_EQ(RepeatChar(0, 'a'), "");
  EXPECT_THROW(RepeatChar(-1, 'a'), Error);
  EXPECT_THROW(RepeatChar(2, ""), Error);
}

}  // namespace
}  // namespace kc
