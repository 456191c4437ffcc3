// Which function keys are live on each screen, reached in the usual way.
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace kc::test {
namespace {

// F1, F3, F6, F8, F9, F11: "-" not armed, "held" held back, else the handler.
std::string Describe(const KeyTraps& traps) {
  std::string out;
  for (int key : {1, 3, 6, 8, 9, 11}) {
    const KeyTraps::Trap& t = traps.Get(key);
    std::string word;
    if (!t.armed) {
      word = "-";
    } else if (t.heldBack) {
      word = "held";
    } else {
      switch (t.handler) {
        case Step::TitleList:
          word = "list";
          break;
        case Step::MenuEntry:
          word = "entry";
          break;
        case Step::QuitHandler:
          word = "quit";
          break;
        case Step::AboutScreen:
          word = "about";
          break;
        case Step::PrintHandler:
          word = "print";
          break;
        case Step::FormFeedHandler:
          word = "feed";
          break;
        case Step::ExitHandler:
          word = "restart";
          break;
        default:
          word = "?";
          break;
      }
    }
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

std::string Menus() {
  return MenuBytes("Menu 1", {"Line 1"}) + MenuBytes("Menu 2", {});
}

TEST(KeysLive, OnEachScreenReachedInTheUsualWay) {
  struct Row {
    const char* screen;
    std::string expected;
    std::string seen;
  };
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus());
  Row startUp{"start-up", "- - - - - -", ""};
  Row mainScreen{"main screen after arming", "list entry - quit - about", ""};
  Row entry{"menu entry screen", "list held - quit - about", ""};
  Row save{"save prompt", "list held - quit - about", ""};
  Row list{"title list", "held entry - quit - about", ""};
  Row prompt{"reference prompt", "held entry - quit - about", ""};
  Row viewBefore{"menu view before its key bar", "held entry - quit - about", ""};
  Row view{"menu view from its key bar on", "held print feed quit restart about", ""};
  Row printing{"while the print handler runs", "held held feed quit restart about", ""};
  Row about{"about screen (F11 from the main screen)", "list entry - quit - held", ""};

  bool sawStartUp = false;
  bool sawViewBefore = false;
  h.platform.OnPresent([&](const ConsoleSnapshot& s, int64_t) {
    // The first drawing of start-up: the graphics mode, before the main screen has armed.
    if (!sawStartUp && s.mode == DisplayMode::Graphics) {
      sawStartUp = true;
      startUp.seen = Describe(h.program->Traps());
    }
    // The menu's title is up but the key bar not yet.
    if (!sawViewBefore && RowText(s, 5).substr(2, 12) == "Menu Title: " &&
        RowText(s, 22).find("F3 > Print") == std::string::npos) {
      sawViewBefore = true;
      viewBefore.seen = Describe(h.program->Traps());
    }
  });
  auto at = [&](int64_t ms, Row& row) {
    h.platform.CallAt(ms, [&h, &row] { row.seen = Describe(h.program->Traps()); });
  };
  at(300, mainScreen);
  h.platform.KeyAt(500, FunctionKey(3));
  at(700, entry);
  int64_t t = h.platform.TypeAt(800, "Soup\r");
  t = h.platform.TypeAt(t, "**\r");
  at(t + 100, save);
  h.platform.KeyAt(t + 700, CharKey('3'));  // restart, once the save prompt takes a choice
  h.platform.KeyAt(t + 1000, FunctionKey(1));
  at(t + 1300, list);
  h.platform.KeyAt(t + 1500, CharKey('s'));
  at(t + 1800, prompt);
  t = h.platform.TypeAt(t + 2000, "1\r");
  at(t + 500, view);
  // Printing: look at the traps while the first byte is being taken.
  h.platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    struct Port : PrinterPort {
      Harness& h;
      Row& row;
      Port(Harness& harness, Row& r) : h(harness), row(r) {}
      int Write(const uint8_t*, size_t) override {
        if (row.seen.empty()) row.seen = Describe(h.program->Traps());
        return 0;
      }
    };
    error = 0;
    return std::make_unique<Port>(h, printing);
  });
  h.platform.KeyAt(t + 600, FunctionKey(3));
  h.platform.KeyAt(t + 1000, FunctionKey(9));  // restart
  h.platform.KeyAt(t + 2000, FunctionKey(11));
  at(t + 2500, about);
  h.platform.SetSettleMs(1000);
  h.Run();

  for (const Row* row : {&startUp, &mainScreen, &entry, &save, &list, &prompt, &viewBefore, &view,
                         &printing, &about})
    EXPECT_EQ(row->seen, row->expected) << row->screen;
}

TEST(KeysLive, AfterTheErrorTrapF6AndF9KeepTheMenuViewHandlers) {
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus());
  h.platform.KeyAt(500, FunctionKey(1));
  h.platform.KeyAt(600, CharKey('s'));
  int64_t t = h.platform.TypeAt(2000, "1\r");
  h.platform.FailPrinterAfter(0, 24);  // the print fails at once: the error trap
  h.platform.KeyAt(t + 500, FunctionKey(3));
  std::string onMain;
  ConsoleSnapshot feedOverMain;
  h.platform.CallAt(t + 1000, [&] { onMain = Describe(h.program->Traps()); });
  // F9 on the main screen still restarts, which clears every binding.
  h.platform.KeyAt(t + 1500, FunctionKey(9));
  ConsoleSnapshot afterRestart;
  h.platform.CallAt(t + 2000, [&] { afterRestart = h.platform.LastScreen(); });
  h.platform.SetSettleMs(500);
  h.Run();
  EXPECT_EQ(onMain, "list entry feed quit restart about");
  EXPECT_EQ(afterRestart.mode, DisplayMode::Graphics);
  EXPECT_EQ(Describe(h.program->Traps()), "list entry - quit - about");
}

TEST(KeysLive, F6OnTheMainScreenAfterTheErrorTrapRunsTheViewKeyBarOverIt) {
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus());
  // A printer that fails its first byte (the error trap) and takes everything after it.
  std::string printed;
  h.platform.SetPrinterFactory([&](int& error) -> std::unique_ptr<PrinterPort> {
    struct FailsOnce : PrinterPort {
      std::string& out;
      bool failed = false;
      explicit FailsOnce(std::string& o) : out(o) {}
      int Write(const uint8_t* data, size_t size) override {
        if (!failed) {
          failed = true;
          return 24;
        }
        out.append(reinterpret_cast<const char*>(data), size);
        return 0;
      }
    };
    error = 0;
    return std::make_unique<FailsOnce>(printed);
  });
  h.platform.KeyAt(500, FunctionKey(1));
  h.platform.KeyAt(600, CharKey('s'));
  const int64_t t = h.platform.TypeAt(2000, "1\r");
  h.platform.KeyAt(t + 500, FunctionKey(3));   // fails: back to the main screen
  h.platform.KeyAt(t + 1500, FunctionKey(6));  // still bound to the form feed
  auto s = CaptureAt(h.platform, t + 2500);
  h.platform.SetSettleMs(100);
  h.Run();
  EXPECT_EQ(printed, "\x0C");
  EXPECT_EQ(s->mode, DisplayMode::Graphics);
  EXPECT_EQ(RowText(*s, 8).substr(54, 17), "F1 > Cooking Menu");  // the main screen under it
  EXPECT_EQ(RowTrimmed(*s, 22),
            "    F3 > Print               F6 > Eject Paper                F9 > Exit");
  EXPECT_EQ(RowText(*s, 3)[58], ':');  // the view's clock at row 3, column 57
}

TEST(KeysLive, F1AndF8InOneStepTakeF1FirstThenEndTheProgram) {
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus());
  h.platform.KeyAt(500, FunctionKey(8));
  h.platform.KeyAt(500, FunctionKey(1));
  const RunResult result = h.Run();
  EXPECT_EQ(result.how, RunResult::End::EndProgram);
  EXPECT_TRUE(h.program->Traps().Get(1).heldBack);  // the title list was entered
  EXPECT_EQ(h.program->State().listPosition, 0);    // and left at its first poll point
  EXPECT_LT(h.platform.VirtualMs(), 600);
}

TEST(KeysLive, ShiftCtrlAndAltWithF1OpenTheTitleList) {
  for (uint8_t s : {scan::kShiftF1, scan::kCtrlF1, scan::kAltF1}) {
    Harness h;
    WriteFileBytes(h.MenuPath(), Menus());
    h.platform.KeyAt(500, ExtendedKey(s));
    ConsoleSnapshot seen;
    h.platform.CallAt(800, [&] { seen = h.platform.LastScreen(); });
    h.platform.SetSettleMs(100);
    h.Run();
    EXPECT_EQ(RowTrimmed(seen, 5), "    1 > Menu 1") << int(s);
  }
}

TEST(KeysLive, AnF1RememberedInTheListIsTakenAfterTheErrorTrap) {
  Harness h;
  WriteFileBytes(h.MenuPath(), Menus());
  h.platform.KeyAt(500, FunctionKey(1));
  h.platform.KeyAt(600, CharKey('s'));
  h.platform.KeyAt(900, FunctionKey(1));  // held back on the reference prompt
  h.platform.TypeAt(1500, "1.5\r");       // no such menu: the error trap
  ConsoleSnapshot again;
  h.platform.CallAt(2500, [&] { again = h.platform.LastScreen(); });
  h.platform.SetSettleMs(100);
  h.Run();
  // The main screen armed F1 again and the remembered press opened the list by itself.
  EXPECT_EQ(again.mode, DisplayMode::Text);
  EXPECT_EQ(RowTrimmed(again, 5), "    1 > Menu 1");
}

}  // namespace
}  // namespace kc::test
