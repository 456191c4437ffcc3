// Opening the program's modules: the first directory that holds a module of the version asked
// for wins, a module of another version or of none is stale and passed over as if missing, with
// a message that says so when no other is found, and the program's own modules carry the
// program's version.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/ModuleLoader.h"
#include "platform/ProgramModule.h"

namespace kc {
namespace {

// Runs OpenModule against prebuilt copies of one small module that differ in the version they
// carry, and reads back each copy's build number to learn which file was opened. A search that
// succeeds hands back the entry point; one that fails returns null and leaves its reason in `why`,
// whose wording is part of what is tested. The later tests turn to the real directory list and to
// the modules built along with the program.
const std::string kFakeModules = std::string(KC_BINARY_DIR) + "/fake-modules";
const std::string kCurrent = kFakeModules + "/current";          // version 7, build 1
const std::string kStale = kFakeModules + "/stale";              // version 6, build 2
const std::string kUnversioned = kFakeModules + "/unversioned";  // no version, build 3
const std::string kNowhere = kFakeModules + "/nowhere";

// The first field opens the messages, as in "the fake module kelvcook-fake.so is not installed";
// the 7 is the version a module must carry to be taken.
constexpr ModuleRequest kFake{"the fake module", "kelvcook-fake.so", "kelvcook_fake_module_build",
                              7};

using BuildFunction = int (*)();

// The loader returns the entry point as an untyped address, so the cast has to match the
// function's real signature. Call it after the null check, since it jumps straight to that
// address.
int BuildOf(void* entry) {
  return reinterpret_cast<BuildFunction>(entry)();
}

TEST(ModuleLoader, OpensAModuleOfTheVersionAskedFor) {
  std::string why;
  void* entry = OpenModule(kFake, {kNowhere, kCurrent}, why);
  ASSERT_NE(entry, nullptr) << why;
  EXPECT_EQ(BuildOf(entry), 1);
}

TEST(ModuleLoader, AModuleOfAnotherVersionIsStale) {
  std::string why;
  EXPECT_EQ(OpenModule(kFake, {kStale}, why), nullptr);
  EXPECT_EQ(why, "the fake module " + kStale +
                     "/kelvcook-fake.so is stale: it has entry points of version 6, this program "
                     "needs version 7; install the module of this program's build");
}

TEST(ModuleLoader, AModuleWithoutAVersionIsStale) {
  std::string why;
  EXPECT_EQ(OpenModule(kFake, {kUnversioned}, why), nullptr);
  EXPECT_EQ(why, "the fake module " + kUnversioned +
                     "/kelvcook-fake.so is stale: it has no version of its entry points, this "
                     "program needs version 7; install the module of this program's build");
}

TEST(ModuleLoader, AStaleModuleIsPassedOverForTheNextDirectory) {
  std::string why;
  // Both kinds of stale module come first, so build 1 can come back only if the search went past
  // each of them.
  void* entry = OpenModule(kFake, {kUnversioned, kStale, kCurrent}, why);
  ASSERT_NE(entry, nullptr) << why;
  EXPECT_EQ(BuildOf(entry), 1);
}

TEST(ModuleLoader, TheMessageNamesTheFirstStaleModule) {
  std::string why;
  // The missing file in the first directory leaves no message of its own, and the unversioned
  // module after the stale one must not replace the text about version 6.
  EXPECT_EQ(OpenModule(kFake, {kNowhere, kStale, kUnversioned}, why), nullptr);
  EXPECT_NE(why.find(kStale + "/kelvcook-fake.so is stale: it has entry points of version 6"),
            std::string::npos)
      << why;
}

TEST(ModuleLoader, AStaleModuleIsClosedAgain) {
  std::string why;
  ASSERT_EQ(OpenModule(kFake, {kStale}, why), nullptr);
  const std::string path = kStale + "/kelvcook-fake.so";
  // RTLD_NOLOAD loads nothing: it gives a handle only when the file is already in the process. A
  // null here therefore shows that the refused module holds no reference, from this test or an
  // earlier one in the same process.
  EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(ModuleLoader, NoModuleIsNotInstalled) {
  std::string why;
  EXPECT_EQ(OpenModule(kFake, {kNowhere}, why), nullptr);
  EXPECT_EQ(why, "the fake module kelvcook-fake.so is not installed");
  EXPECT_EQ(OpenModule(kFake, {}, why), nullptr);
  EXPECT_EQ(why, "the fake module kelvcook-fake.so is not installed");
}

TEST(ModuleLoader, AModuleWithoutTheEntryPointSaysSo) {
  // The version stays at 7, which the module in kCurrent has, so the missing symbol is the one
  // reason left to refuse it.
  ModuleRequest request = kFake;
  request.entrySymbol = "kelvcook_no_such_entry";
  std::string why;
  EXPECT_EQ(OpenModule(request, {kCurrent}, why), nullptr);
  EXPECT_EQ(why, "the fake module " + kCurrent + "/kelvcook-fake.so has no entry point");
}

TEST(ModuleLoader, AFileThatIsNoModuleCannotBeLoaded) {
  // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/kc_module_loader_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/kelvcook-fake.so";
  FILE* file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fputs("no module\n", file);
  std::fclose(file);
  std::string why;
  // A good module waits in the second directory, yet the result is null: a file that cannot be
  // loaded ends the search, where a stale one lets it go on.
  EXPECT_EQ(OpenModule(kFake, {dir, kCurrent}, why), nullptr);
  EXPECT_EQ(why.rfind("cannot load the fake module: ", 0), 0u) << why;
  unlink(path.c_str());
  rmdir(dir);
}

TEST(ModuleLoader, LooksBesideTheProgramFirstAndAtTheInstalledPathLast) {
  const std::vector<std::string> directories = ModuleDirectories();
  ASSERT_EQ(directories.size(), 3u);
  EXPECT_EQ(directories[0], KC_BINARY_DIR);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test: the second directory lies below the build directory.
  EXPECT_EQ(directories[1].rfind(std::string(KC_BINARY_DIR) + "/", 0), 0u) << directories[1];
  EXPECT_EQ(directories[2].front(), '/');
}

// The modules of this build carry the program's version: the loader takes them.
TEST(ModuleLoader, TheProgramsModulesAreOfItsVersion) {
  std::string why;
  EXPECT_NE(LoadPrintServiceModule(why), nullptr) << why;
  for (const char* file : {kWindowModuleFile, kTerminalModuleFile}) {
    const std::string path = std::string(KC_BINARY_DIR) + "/" + file;
    if (access(path.c_str(), F_OK) != 0) continue;  // a build without that front end
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // dlsym gives the address of the version variable, not its value, so it is checked for null
    // before the number is read through it.
    const auto* version = static_cast<const uint32_t*>(dlsym(module, kModuleVersionSymbol));
    ASSERT_NE(version, nullptr) << file;
    EXPECT_EQ(*version, kModuleVersion) << file;
  }
}

}  // namespace
}  // namespace kc
