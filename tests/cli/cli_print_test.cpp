// kelvcook print sends the bytes that F3 in the menu view sends for the same menu: each menu is
// shown and printed by the whole program on the headless platform, then printed by the command
// to a file, and the two byte strings compared.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/KeyEvent.h"
#include "support/TestSupport.h"

namespace kc::cli {
namespace {

using test::Harness;
using test::MenuBytes;
using test::ReadFileBytes;
using test::WriteFileBytes;

// The menus of the file: long titles and lines that move to the next printer line or fill it to
// column 80, an empty line, commas, every kind of byte.
std::string FileBytes() {
  std::string glyphs;
  for (int b = 0x80; b <= 0xFF; ++b) glyphs += static_cast<char>(b);
  return MenuBytes("Pancakes", {"Mix flour, eggs, milk", "", "Fry"}) +
         MenuBytes(std::string(56, 't'), {std::string(76, 'a'), std::string(77, 'b')}) +
         MenuBytes(std::string(57, 'T'), {std::string(200, 'c'), "  spaced  "}) +
         MenuBytes("Glyphs \x82\x8A", {glyphs}) + MenuBytes("Empty", {});
}

// What F3 prints for menu `number` in the menu view.
std::string PrintedByTheScreens(int number) {
  Harness h;
  WriteFileBytes(h.MenuPath(), FileBytes());
  h.platform.KeyAt(500, FunctionKey(1));
  h.platform.KeyAt(600, CharKey('s'));  // stops the title list
  const int64_t viewAt = h.platform.TypeAt(2000, std::to_string(number) + "\r") + 500;
  h.platform.KeyAt(viewAt, FunctionKey(3));
  h.platform.SetSettleMs(1000);
  h.Run();
  return h.platform.Printed();
}

TEST(PrintCommand, SendsTheBytesF3SendsForEachMenu) {
  test::TempDir dir;
  const std::string menus = dir.File("menus.txt");
  WriteFileBytes(menus, FileBytes());
  for (int number = 1; number <= 5; ++number) {
    const std::string printed = PrintedByTheScreens(number);
    ASSERT_FALSE(printed.empty()) << number;
    const std::string device = dir.File("printer" + std::to_string(number));
    WriteFileBytes(device, "");
    CLI::App app;
    std::string printer;
    std::ostringstream out;
    std::ostringstream err;
    Commands commands(app, printer, out, err);
    std::vector<std::string> args = {"print", std::to_string(number), "--printer", device, "--file",
                                     menus};
    std::reverse(args.begin(), args.end());
    app.parse(args);
    EXPECT_EQ(commands.Run(), 0) << err.str();
    EXPECT_EQ(ReadFileBytes(device), printed) << "menu " << number;
  }
}

TEST(PrintCommand, SeveralMenusAreSeveralPrintsAndFailuresSayWhichMenu) {
  test::TempDir dir;
  const std::string menus = dir.File("menus.txt");
  WriteFileBytes(menus, FileBytes());
  const std::string device = dir.File("printer");
  WriteFileBytes(device, "");
  auto run = [&](std::vector<std::string> args, std::string& err) {
    CLI::App app;
    std::string printer;
    std::ostringstream outStream;
    std::ostringstream errStream;
    Commands commands(app, printer, outStream, errStream);
    args.insert(args.end(), {"--file", menus});
    std::reverse(args.begin(), args.end());
    app.parse(args);
    const int status = commands.Run();
    err = errStream.str();
    return status;
  };
  std::string err;
  EXPECT_EQ(run({"print", "5", "1", "--printer", device}, err), 0);
  EXPECT_EQ(ReadFileBytes(device), PrintedByTheScreens(5) + PrintedByTheScreens(1));

  EXPECT_EQ(run({"print", "1", "--printer", dir.File("no/such/dir")}, err), 1);
  // A file as printer in a directory that is not there: said as it is.
  EXPECT_EQ(err, "kelvcook: " + dir.File("no/such/dir") + ": the directory " + dir.File("no/such") +
                     " does not exist; nothing printed\n");
  EXPECT_EQ(run({"print", "6", "--printer", device}, err), 1);
  EXPECT_EQ(err, "kelvcook: there is no menu 6 (the file holds 5)\n");
  // The menu file is never a printer.
  EXPECT_EQ(run({"print", "1", "--printer", menus}, err), 1);
  EXPECT_EQ(ReadFileBytes(menus), FileBytes());
}

// A failed print says which destination it tried, and what that is.
TEST(PrintCommand, AFailureNamesTheDestinationItTried) {
  test::TempDir dir;
  const std::string menus = dir.File("menus.txt");
  WriteFileBytes(menus, FileBytes());
  // No print server: the client library's server is a socket that is not there.
  const std::string socket = dir.File("no-server.sock");
  test::ScopedEnv server("CUPS_SERVER", socket.c_str());
  struct Case {
    std::string printer;
    std::string err;
  };
  const std::string missing = dir.File("no/such/dir");
  const std::vector<Case> cases = {
      // A file as printer is checked before anything is printed: its directory is not there.
      {missing,
       missing + ": the directory " + dir.File("no/such") + " does not exist; nothing printed"},
      {"/dev/full", "menu 2 not printed on /dev/full (printer device): Out of paper"},
      {"cups:Office",
       "menu 2 not printed on cups:Office (print service queue): Device unavailable"},
      {"cups",
       "menu 2 not printed on cups (the print service's default destination): Device unavailable"},
  };
  for (const Case& c : cases) {
    CLI::App app;
    std::string printer;
    std::ostringstream out;
    std::ostringstream err;
    Commands commands(app, printer, out, err);
    std::vector<std::string> args = {"print", "2", "--printer", c.printer, "--file", menus};
    std::reverse(args.begin(), args.end());
    app.parse(args);
    EXPECT_EQ(commands.Run(), 1) << c.printer;
    EXPECT_EQ(err.str(), "kelvcook: " + c.err + "\n");
  }
}

}  // namespace
}  // namespace kc::cli
