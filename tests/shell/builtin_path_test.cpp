/*
 * Checks the path commands by sending calls through the application's own bridge and comparing the
 * outcomes with written-out expectations. The usual route is a table of Case entries that
 * expectCases turns into bridge calls; the few results that depend on the machine are tested for a
 * property instead. Folder lookups depend on process-wide environment variables, so tests that
 * change them go through ScopedEnvironment, which restores the old values, and point them into a
 * TemporaryFolder. Windows and the other platforms have separate tables and tests, chosen at
 * compile time, because separators, roots and folder rules differ.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "builtin_test_fixture.hpp"
#include "shell/builtin/base_directory.hpp"
#include "shell/builtin/path_group.hpp"

namespace ulmok::shell {
namespace {

namespace fs = std::filesystem;
using test_support::BuiltinBridge;

// The App* expectations append this to the platform's base folder, so they hold only while the
// application under test is built with the same identifier.
constexpr std::string_view kIdentifier = "com.quintarvelox.ulmok-os";

// Since C++20 u8string() yields char8_t text, which does not convert to std::string, so the units
// are copied one by one. path.string() would not do on Windows, where it converts to the narrow
// code page instead of UTF-8.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The inverse of utf8(). Going through char8_t tells fs::path that the bytes are UTF-8; a plain
// std::string would be read in the native narrow encoding, which on Windows can garble names
// outside ASCII.
fs::path fromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

// One call and the outcome it must have. `command` is the bare name without the group prefix, and
// `value` is the result when `ok` is true or the complete error text when it is false.
struct Case {
  std::string command;
  Json args;
  bool ok;
  Json value;
};

// Uses EXPECT, not ASSERT, so one wrong case does not hide those after it. A failure is reported
// at a line of this loop whichever table it came from, so the message carries the command and
// arguments that identify the case.
void expectCases(const BuiltinBridge& bridge, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The bridge wants the group in front of the command: "join" is sent as "plugin:path|join".
    const Outcome outcome = bridge.call("plugin:path|" + c.command, c.args);
    EXPECT_EQ(outcome.ok, c.ok) << c.command << ' ' << c.args << ": " << outcome.value;
    EXPECT_EQ(outcome.value, c.value) << c.command << ' ' << c.args;
  }
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  // Has to be spelled out, because declaring the copy constructor below suppresses the implicit
  // default one.
  ScopedEnvironment() = default;
  // A copy would hold the same saved values and write them back a second time, perhaps in the
  // middle of another test, so copying is ruled out.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Runs also when an ASSERT leaves the test early, so a failing test does not hand its variables
  // on to the next one. A saved nullopt removes the variable again.
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) write(name, value);
  }

  // Passing nullopt removes the variable. The environment belongs to the whole process, so the
  // change is seen by the application under test, which runs in it too.
  void set(const std::string& name, const std::optional<fs::path>& value) {
    // Only the first change of a name records its old value. If HOME is set to a test folder and
    // later removed, the entry still holds the value from before the first call, and that is what
    // the destructor restores.
    if (!saved_.contains(name)) saved_[name] = read(name);
    write(name, value ? std::optional<fs::path::string_type>(value->native()) : std::nullopt);
  }

 private:
  using Native = fs::path::string_type;
#ifdef _WIN32
  // Widens character by character, which is correct for ASCII names only. The variable names used
  // here are all ASCII.
  static Native wide(const std::string& name) { return Native(name.begin(), name.end()); }
  // Copies the text out at once, because the pointer from _wgetenv refers to the environment
  // itself and a later write may change or invalidate it.
  static std::optional<Native> read(const std::string& name) {
    const wchar_t* value = _wgetenv(wide(name).c_str());
    return value != nullptr ? std::optional<Native>(value) : std::nullopt;
  }
  // No value and an empty string have the same effect here, so a variable cannot be present but
  // empty on Windows. The test that needs an empty variable is compiled for the other platforms
  // only.
  static void write(const std::string& name, const std::optional<Native>& value) {
    // An empty value removes the variable.
    _wputenv_s(wide(name).c_str(), value ? value->c_str() : L"");
  }
#else
  // Keeps "not set" (nullopt) apart from "set but empty" (an empty string), so that restoring
  // brings back exactly the state found. The copy is needed because later changes may invalidate
  // the pointer from getenv.
  static std::optional<Native> read(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<Native>(value) : std::nullopt;
  }
  static void write(const std::string& name, const std::optional<Native>& value) {
    if (value) {
      // The final 1 asks setenv to overwrite; with 0 a variable that already exists would keep its
      // old value.
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
#endif
  // The value each changed variable had before its first change, with nullopt for one that did not
  // exist.
  std::map<std::string, std::optional<Native>> saved_;
};

// A fresh folder for one test, removed afterwards.
class TemporaryFolder {
 public:
  // The clock reading in the name keeps the folders of successive tests apart. create_directories
  // throws if it fails, so a finished object has its folder on disk.
  TemporaryFolder() {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() / ("ulmok-builtin-" + std::to_string(tick));
    fs::create_directories(path_);
  }
  ~TemporaryFolder() {
    // The overload with an error code does not report file system errors by throwing. An exception
    // leaving a destructor would end the whole test program, so a folder that cannot be removed is
    // left behind instead.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Builds the arguments of resolve_directory. The folder goes in as its number, since the command
// refuses names such as "AppData". Without a path the key is left out altogether rather than sent
// as null, while an empty string is sent as given, so the tests can tell the two apart.
Json resolveDirectory(paths::BaseDirectory directory, std::optional<std::string> path = std::nullopt) {
  Json args{{"directory", static_cast<int>(directory)}};
  if (path) args["path"] = *path;
  return args;
}

// Covers the commands that work on the text of a path. The folders named in the tables need not
// exist: ".." is expected to cancel the component before it, and no test folder is created. The
// disk matters only through the current folder, which resolve starts from.
TEST(BuiltinPath, LexicalOperations) {
  const BuiltinBridge bridge;
  const std::string cwd = utf8(fs::current_path());
#ifdef _WIN32
  // A path such as "\rooted" has a root but no drive, so resolve is expected to take the drive of
  // the current folder. With a current folder on D: the answer is "D:\rooted".
  const std::string drive = utf8(fs::current_path().root_name());
  // Forward slashes are accepted and come back as backslashes. In join and resolve a part with its
  // own root starts over: "C:\a" and "D:\b" give "D:\b", but "\b" after "\\server\share\a" keeps
  // the share and gives "\\server\share\b". A ".." at a root is dropped. Being absolute takes both
  // a drive or share and a root, so "\x" and "C:x" are not.
  const std::vector<Case> cases = {
      {"normalize", {{"path", "C:/a/./b/../c"}}, true, "C:\\a\\c"},
      {"normalize", {{"path", "a\\\\b\\"}}, true, "a\\b"},
      {"normalize", {{"path", "C:\\.."}}, true, "C:\\"},
      {"normalize", {{"path", ""}}, true, "."},
      {"normalize", {{"path", "a/.."}}, true, "."},
      {"normalize", {{"path", "..\\x\\.."}}, true, ".."},
      {"join", {{"paths", {"a", "b", "..\\c"}}}, true, "a\\c"},
      {"join", {{"paths", {"C:\\a", "D:\\b"}}}, true, "D:\\b"},
      {"join", {{"paths", {"a", "", "b/"}}}, true, "a\\b"},
      {"join", {{"paths", Json::array()}}, true, "."},
      {"resolve", {{"paths", Json::array()}}, true, cwd},
      {"resolve", {{"paths", {"x", "y"}}}, true, utf8(fs::current_path() / "x" / "y")},
      {"resolve", {{"paths", {"C:\\abs", "..", "z"}}}, true, "C:\\z"},
      {"resolve", {{"paths", {"\\rooted"}}}, true, drive + "\\rooted"},
      {"dirname", {{"path", "C:\\a\\b\\c.txt"}}, true, "C:\\a\\b"},
      {"dirname", {{"path", "C:/a/b/"}}, true, "C:\\a"},
      {"dirname", {{"path", "C:\\a"}}, true, "C:\\"},
      // UNC and device paths keep their two-component root.
      {"normalize", {{"path", "\\\\server\\share\\a\\..\\b"}}, true, "\\\\server\\share\\b"},
      {"normalize", {{"path", "//server/share"}}, true, "\\\\server\\share\\"},
      {"normalize", {{"path", "\\\\server\\share\\.."}}, true, "\\\\server\\share\\"},
      {"join", {{"paths", {"\\\\server\\share\\a", "\\b"}}}, true, "\\\\server\\share\\b"},
      {"join", {{"paths", {"C:\\a", "\\\\server\\share\\x"}}}, true, "\\\\server\\share\\x"},
      {"resolve", {{"paths", {"\\\\?\\C:\\x", "y"}}}, true, "\\\\?\\C:\\x\\y"},
      {"dirname", {{"path", "\\\\server\\share\\x"}}, true, "\\\\server\\share\\"},
      {"dirname", {{"path", "\\\\server\\share\\"}}, false, paths::kNoParent},
      {"basename", {{"path", "\\\\server\\share\\x.txt"}}, true, "x.txt"},
      {"basename", {{"path", "\\\\server\\share"}}, false, paths::kNoFileName},
      {"is_absolute", {{"path", "\\\\?\\C:\\x"}}, true, true},
      {"dirname", {{"path", "a"}}, true, "."},
      {"dirname", {{"path", "C:\\"}}, false, paths::kNoParent},
      {"dirname", {{"path", "C:"}}, false, paths::kNoParent},
      {"dirname", {{"path", ""}}, false, paths::kNoParent},
      {"basename", {{"path", "C:\\a\\b.txt"}}, true, "b.txt"},
      {"basename", {{"path", "C:\\a\\b.txt"}, {"ext", ".txt"}}, true, "b"},
      {"basename", {{"path", "C:/a/dir/"}}, true, "dir"},
      {"basename", {{"path", "C:\\"}}, false, paths::kNoFileName},
      {"is_absolute", {{"path", "C:\\x"}}, true, true},
      {"is_absolute", {{"path", "\\\\server\\share\\x"}}, true, true},
      {"is_absolute", {{"path", "\\x"}}, true, false},
      {"is_absolute", {{"path", "C:x"}}, true, false},
      {"is_absolute", {{"path", "/x"}}, true, false},
  };
#else
  // A backslash is an ordinary character here, so "a\b" stays one component. A later absolute part
  // discards what came before: "/a", "/b", "c" join to "/b/c", and empty parts are skipped. For
  // basename, `ext` must be the whole extension, with or without its dot: "b.txt" loses its ending
  // for ".txt" and "txt" but not for "xt", a null counts as absent, and ".txt" is a name without
  // an extension.
  const std::vector<Case> cases = {
      {"normalize", {{"path", "a/./b/../c"}}, true, "a/c"},
      {"normalize", {{"path", "/a//b/"}}, true, "/a/b"},
      {"normalize", {{"path", "/.."}}, true, "/"},
      {"normalize", {{"path", "/"}}, true, "/"},
      {"normalize", {{"path", ""}}, true, "."},
      {"normalize", {{"path", "./"}}, true, "."},
      {"normalize", {{"path", "a/.."}}, true, "."},
      {"normalize", {{"path", "../x/.."}}, true, ".."},
      {"normalize", {{"path", "../../a"}}, true, "../../a"},
      {"normalize", {{"path", "a\\b"}}, true, "a\\b"},
      {"normalize", {{"path", "/caf\xc3\xa9/./\xe2\x82\xac"}}, true, "/caf\xc3\xa9/\xe2\x82\xac"},
      {"join", {{"paths", {"a", "b", "../c"}}}, true, "a/c"},
      {"join", {{"paths", {"/a", "/b", "c"}}}, true, "/b/c"},
      {"join", {{"paths", {"a", "", "b/"}}}, true, "a/b"},
      {"join", {{"paths", {"a", ".."}}}, true, "."},
      {"join", {{"paths", Json::array()}}, true, "."},
      {"resolve", {{"paths", Json::array()}}, true, cwd},
      {"resolve", {{"paths", {"x", "y/"}}}, true, utf8(fs::current_path() / "x" / "y")},
      {"resolve", {{"paths", {"/abs", "..", "z"}}}, true, "/z"},
      {"resolve", {{"paths", {"/", ".."}}}, true, "/"},
      {"dirname", {{"path", "/a/b/c.txt"}}, true, "/a/b"},
      {"dirname", {{"path", "/a/b/"}}, true, "/a"},
      {"dirname", {{"path", "/a//b"}}, true, "/a"},
      {"dirname", {{"path", "/a"}}, true, "/"},
      {"dirname", {{"path", "a/b"}}, true, "a"},
      {"dirname", {{"path", "a"}}, true, "."},
      {"dirname", {{"path", "/"}}, false, paths::kNoParent},
      {"dirname", {{"path", "//"}}, false, paths::kNoParent},
      {"dirname", {{"path", ""}}, false, paths::kNoParent},
      {"basename", {{"path", "/a/b.txt"}}, true, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", "txt"}}, true, "b"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", ".md"}}, true, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", "xt"}}, true, "b.txt"},
      {"basename", {{"path", "/a/b.txt"}, {"ext", nullptr}}, true, "b.txt"},
      {"basename", {{"path", "/a/.txt"}, {"ext", ".txt"}}, true, ".txt"},
      {"basename", {{"path", "dir/"}}, true, "dir"},
      {"basename", {{"path", "/"}}, false, paths::kNoFileName},
      {"basename", {{"path", ""}}, false, paths::kNoFileName},
      {"is_absolute", {{"path", "/x"}}, true, true},
      {"is_absolute", {{"path", "x/y"}}, true, false},
      {"is_absolute", {{"path", ""}}, true, false},
      {"is_absolute", {{"path", "C:\\x"}}, true, false},
  };
#endif
  // Both platform branches define a table called `cases`, so this single call serves whichever was
  // compiled.
  expectCases(bridge, cases);
}

// The extension is what follows the last dot of the last component, so "b.tar.gz" gives "gz" and
// the dot in "dir.d" does not count for "file". A leading dot, as in ".profile", starts a name
// rather than an extension, and nothing after the dot counts as none. A trailing separator is
// ignored.
TEST(BuiltinPath, ExtensionsOfTheLastComponent) {
  const BuiltinBridge bridge;
  // Lets one table serve all platforms. The cast is needed on Windows, where the separator is a
  // wchar_t; it is an ASCII character, so nothing is lost.
  const std::string sep(1, static_cast<char>(fs::path::preferred_separator));
  expectCases(bridge, {
                          {"extname", {{"path", "a" + sep + "b.tar.gz"}}, true, "gz"},
                          {"extname", {{"path", "x.txt" + sep}}, true, "txt"},
                          {"extname", {{"path", "noext"}}, false, paths::kNoExtension},
                          {"extname", {{"path", ".profile"}}, false, paths::kNoExtension},
                          {"extname", {{"path", "dir.d" + sep + "file"}}, false, paths::kNoExtension},
                          {"extname", {{"path", "trailing."}}, false, paths::kNoExtension},
                          {"extname", {{"path", ".."}}, false, paths::kNoExtension},
                          {"extname", {{"path", ""}}, false, paths::kNoExtension},
                      });
}

// Compares complete messages, so a change of wording in the shell has to be repeated here. Each
// one names the offending key, the command and what was expected.
TEST(BuiltinPath, WrongArgumentsGetTheInvalidArgumentsTexts) {
  const BuiltinBridge bridge;
  // The `directory` cases fail at different stages: "AppData" and 1.5 have the wrong type, -1 is
  // an integer that does not fit u16, and 0 and 24 fit u16 but lie just outside 1 to 23. The last
  // case uses 14, a valid number, so that the check gets as far as `path`. For resolve, one null
  // among the paths is enough to refuse the whole call.
  const std::vector<Case> cases = {
      {"normalize", Json::object(), false,
       "invalid args `path` for command `normalize`: command normalize missing required key path"},
      {"dirname",
       {{"path", 3}},
       false,
       "invalid args `path` for command `dirname`: invalid type: integer `3`, expected a string"},
      {"is_absolute",
       {{"path", nullptr}},
       false,
       "invalid args `path` for command `is_absolute`: invalid type: null, expected a string"},
      {"extname",
       {{"path", {"a"}}},
       false,
       "invalid args `path` for command `extname`: invalid type: sequence, expected a string"},
      {"basename",
       {{"path", "a"}, {"ext", 1}},
       false,
       "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a string"},
      {"join",
       {{"paths", "a"}},
       false,
       "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"resolve",
       {{"paths", {"a", nullptr}}},
       false,
       "invalid args `paths` for command `resolve`: invalid type: null, expected a string"},
      {"resolve_directory",
       {{"directory", "AppData"}},
       false,
       "invalid args `directory` for command `resolve_directory`: invalid type: string \"AppData\", expected u16"},
      {"resolve_directory",
       {{"directory", 1.5}},
       false,
       "invalid args `directory` for command `resolve_directory`: invalid type: floating point `1.5`, expected u16"},
      {"resolve_directory",
       {{"directory", -1}},
       false,
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `-1`, expected u16"},
      {"resolve_directory",
       {{"directory", 0}},
       false,
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `0`, expected a base "
       "directory from 1 to 23"},
      {"resolve_directory",
       {{"directory", 24}},
       false,
       "invalid args `directory` for command `resolve_directory`: invalid value: integer `24`, expected a base "
       "directory from 1 to 23"},
      {"resolve_directory", Json::object(), false,
       "invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key "
       "directory"},
      {"resolve_directory",
       {{"directory", 14}, {"path", false}},
       false,
       "invalid args `path` for command `resolve_directory`: invalid type: boolean `false`, expected a string"},
  };
  expectCases(bridge, cases);
  // Sent outside the table because Case holds JSON arguments only. A bytes payload has no keys to
  // look up, so the command must refuse it with a message of its own instead of reporting `path`
  // as missing.
  const Outcome bytes = bridge.call("plugin:path|is_absolute", Bytes{1, 2});
  EXPECT_FALSE(bytes.ok);
  EXPECT_EQ(bytes.value,
            "invalid args `path` for command `is_absolute`: command is_absolute expected a value for key path but "
            "the IPC call used a bytes payload");
}

// Walks the whole range of numbers and checks that each converts to a directory, converts back to
// itself and has a name no other number has.
TEST(BuiltinPath, EveryNumberHasOneName) {
  std::set<std::string_view> names;
  for (std::uint16_t n = paths::kFirstBaseDirectory; n <= paths::kLastBaseDirectory; ++n) {
    const auto directory = paths::baseDirectoryFromNumber(n);
    // Has to be an ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(directory) << n;
    EXPECT_EQ(static_cast<std::uint16_t>(*directory), n);
    // insert() reports false in `second` when the name is already in the set, so two numbers
    // sharing a name fail at the later one.
    EXPECT_TRUE(names.insert(paths::baseDirectoryName(*directory)).second) << n;
  }
  // The loop proves only that the names differ, not that they are the right ones, so two of them
  // are pinned to their exact text.
  EXPECT_EQ(paths::baseDirectoryName(paths::BaseDirectory::AppLog), "AppLog");
  EXPECT_EQ(paths::baseDirectoryName(paths::BaseDirectory::Template), "Template");
}

// Folders every platform resolves the same way.
TEST(BuiltinPath, TemporaryAndResourceFolders) {
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  fs::path temp = fs::temp_directory_path();
  // The system may report its temporary folder with a trailing separator, while the command
  // answers in normalized form without one. A path ending that way has no filename, and
  // parent_path() then just drops the separator: "/tmp/" becomes "/tmp".
  if (!temp.has_filename()) temp = temp.parent_path();
  expectCases(bridge, {{"resolve_directory", resolveDirectory(Temp), true, utf8(temp)}});

  // The resource folder has no fixed location to compare with. It is expected to be the folder of
  // the running test program, so the test looks for that program inside it.
  const Outcome resource = bridge.call("plugin:path|resolve_directory", resolveDirectory(Resource));
  // Stops here on failure, since the value would then be an error text and the path built from it
  // below would be meaningless.
  ASSERT_TRUE(resource.ok) << resource.value;
  // The literal has to follow the name of the test executable; renaming that program makes this
  // test fail.
  fs::path executable = fromUtf8(resource.value.get<std::string>()) / "ulmok-shell-builtin-tests";
#ifdef _WIN32
  // += extends the last component, whereas / would add ".exe" as a component of its own.
  executable += ".exe";
#endif
  EXPECT_TRUE(fs::is_regular_file(executable)) << executable.string();
}

#ifdef _WIN32

// Points the four variables at made-up folders and expects answers built from them. The folders
// are not created, as only the resulting paths are compared.
TEST(BuiltinPath, WindowsFoldersFollowTheEnvironmentAndTheIdentifier) {
  const TemporaryFolder temp;
  const fs::path roaming = temp.path() / "Roaming";
  const fs::path local = temp.path() / "Local";
  const fs::path profile = temp.path() / "Profile";
  const fs::path publicFolder = temp.path() / "Public";
  // Declared after `temp` and before `bridge`, so that on leaving the test the application goes
  // first, then the variables are restored and only then is the folder removed.
  ScopedEnvironment environment;
  environment.set("APPDATA", roaming);
  environment.set("LOCALAPPDATA", local);
  environment.set("USERPROFILE", profile);
  environment.set("PUBLIC", publicFolder);
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  const fs::path id(kIdentifier);
  // A relative `path` is applied to the resolved folder and the result normalized: for AppData
  // with "..\x/y" the ".." cancels the identifier, leaving "Roaming\x\y". Download has no variable
  // of its own here and is derived from the profile folder. The last three folders do not exist on
  // Windows and must give an error that names them.
  const std::vector<Case> cases = {
      {"resolve_directory", resolveDirectory(AppData), true, utf8(roaming / id)},
      {"resolve_directory", resolveDirectory(AppConfig), true, utf8(roaming / id)},
      {"resolve_directory", resolveDirectory(AppLocalData), true, utf8(local / id)},
      {"resolve_directory", resolveDirectory(AppCache), true, utf8(local / id)},
      {"resolve_directory", resolveDirectory(AppLog), true, utf8(local / id / "logs")},
      {"resolve_directory", resolveDirectory(AppLog, "today.log"), true, utf8(local / id / "logs" / "today.log")},
      {"resolve_directory", resolveDirectory(AppData, "..\\x/y"), true, utf8(roaming / "x" / "y")},
      {"resolve_directory", resolveDirectory(Data), true, utf8(roaming)},
      {"resolve_directory", resolveDirectory(Config), true, utf8(roaming)},
      {"resolve_directory", resolveDirectory(LocalData), true, utf8(local)},
      {"resolve_directory", resolveDirectory(Cache), true, utf8(local)},
      {"resolve_directory", resolveDirectory(Home), true, utf8(profile)},
      {"resolve_directory", resolveDirectory(Download), true, utf8(profile / "Downloads")},
      {"resolve_directory", resolveDirectory(Public), true, utf8(publicFolder)},
      {"resolve_directory", resolveDirectory(Executable), false,
       "Cannot resolve the Executable folder: this platform has no such folder"},
      {"resolve_directory", resolveDirectory(Font), false,
       "Cannot resolve the Font folder: this platform has no such folder"},
      {"resolve_directory", resolveDirectory(Runtime), false,
       "Cannot resolve the Runtime folder: this platform has no such folder"},
  };
  expectCases(bridge, cases);
}

// Covers the folders missing from the table above. Their location depends on the account running
// the tests, so no fixed path can be expected, only a successful answer that is absolute.
TEST(BuiltinPath, WindowsUserFoldersComeFromTheShell) {
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  for (auto directory : {Audio, Document, Picture, Video, Desktop, Template}) {
    const Outcome outcome = bridge.call("plugin:path|resolve_directory", resolveDirectory(directory));
    ASSERT_TRUE(outcome.ok) << paths::baseDirectoryName(directory) << ": " << outcome.value;
    EXPECT_TRUE(fromUtf8(outcome.value.get<std::string>()).is_absolute()) << outcome.value;
  }
}

#else

// Gives each test a known starting point: the listed XDG variables are removed and HOME leads into
// a temporary folder. Google Test constructs a new fixture object for each test, so changes made
// in one do not reach another.
class XdgFolders : public ::testing::Test {
 protected:
  XdgFolders() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_BIN_HOME", "XDG_RUNTIME_DIR",
                             "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR", "XDG_MUSIC_DIR",
                             "XDG_PICTURES_DIR", "XDG_PUBLICSHARE_DIR", "XDG_VIDEOS_DIR", "XDG_TEMPLATES_DIR"}) {
      // Without this the settings of the desktop session running the tests would show through in
      // the answers, and the fallback cases would depend on the machine.
      environment_.set(name, std::nullopt);
    }
    environment_.set("HOME", home());
  }
  // Only a path: the fixture does not create the folder, so a test that puts files there has to
  // create it first.
  fs::path home() const { return temp_.path() / "home"; }

  // Members are destroyed in reverse order, so the variables are restored before the folder they
  // point into is removed.
  TemporaryFolder temp_;
  ScopedEnvironment environment_;
};

// With its variable set, a base folder is that value, and the App* folders add the identifier to
// it. LocalData and Data share one variable on these platforms, and so do AppLocalData and
// AppData.
TEST_F(XdgFolders, BaseFoldersFollowTheVariables) {
  const fs::path data = temp_.path() / "data";
  const fs::path config = temp_.path() / "config";
  const fs::path cache = temp_.path() / "cache";
  const fs::path runtime = temp_.path() / "run";
  environment_.set("XDG_DATA_HOME", data);
  environment_.set("XDG_CONFIG_HOME", config);
  environment_.set("XDG_CACHE_HOME", cache);
  environment_.set("XDG_RUNTIME_DIR", runtime);
  environment_.set("XDG_BIN_HOME", temp_.path() / "bin");
  environment_.set("XDG_DESKTOP_DIR", temp_.path() / "desk");
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  const fs::path id(kIdentifier);
  // Shows how `path` combines with the folder: "../x//y/" climbs out of the identifier and gives
  // data/x/y, the absolute "/elsewhere" replaces the folder entirely, and an empty string changes
  // nothing.
  const std::vector<Case> cases = {
      {"resolve_directory", resolveDirectory(AppLog), true, utf8(data / id / "logs")},
      {"resolve_directory", resolveDirectory(AppLog, "today.log"), true, utf8(data / id / "logs" / "today.log")},
      {"resolve_directory", resolveDirectory(AppLocalData), true, utf8(data / id)},
      {"resolve_directory", resolveDirectory(AppData), true, utf8(data / id)},
      {"resolve_directory", resolveDirectory(AppData, "../x//y/"), true, utf8(data / "x" / "y")},
      {"resolve_directory", resolveDirectory(AppData, "/elsewhere"), true, "/elsewhere"},
      {"resolve_directory", resolveDirectory(AppData, ""), true, utf8(data / id)},
      {"resolve_directory", resolveDirectory(AppConfig), true, utf8(config / id)},
      {"resolve_directory", resolveDirectory(AppCache), true, utf8(cache / id)},
      {"resolve_directory", resolveDirectory(Data), true, utf8(data)},
      {"resolve_directory", resolveDirectory(LocalData), true, utf8(data)},
      {"resolve_directory", resolveDirectory(Config), true, utf8(config)},
      {"resolve_directory", resolveDirectory(Cache), true, utf8(cache)},
      {"resolve_directory", resolveDirectory(Font), true, utf8(data / "fonts")},
      {"resolve_directory", resolveDirectory(Runtime), true, utf8(runtime)},
      {"resolve_directory", resolveDirectory(Executable), true, utf8(temp_.path() / "bin")},
      {"resolve_directory", resolveDirectory(Desktop), true, utf8(temp_.path() / "desk")},
      {"resolve_directory", resolveDirectory(Home), true, utf8(home())},
  };
  expectCases(bridge, cases);
}

// A variable that is missing, empty or relative must be treated alike, and one of each is present:
// the cache variable is unset, the data one empty and the configuration one relative. Runtime is
// the exception without a fallback, so it ends in an error naming its variable.
TEST_F(XdgFolders, UnsetEmptyOrRelativeVariablesFallBackToTheHomeFolder) {
  // This sets the variable to an empty text, which differs from passing nullopt, where it would
  // not exist at all.
  environment_.set("XDG_DATA_HOME", "");
  environment_.set("XDG_CONFIG_HOME", "relative/config");
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  const fs::path id(kIdentifier);
  const std::vector<Case> cases = {
      {"resolve_directory", resolveDirectory(AppLog), true, utf8(home() / ".local/share" / id / "logs")},
      {"resolve_directory", resolveDirectory(AppConfig), true, utf8(home() / ".config" / id)},
      {"resolve_directory", resolveDirectory(AppCache), true, utf8(home() / ".cache" / id)},
      {"resolve_directory", resolveDirectory(Executable), true, utf8(home() / ".local/bin")},
      {"resolve_directory", resolveDirectory(Desktop), true, utf8(home() / "Desktop")},
      {"resolve_directory", resolveDirectory(Document), true, utf8(home() / "Documents")},
      {"resolve_directory", resolveDirectory(Download), true, utf8(home() / "Downloads")},
      {"resolve_directory", resolveDirectory(Audio), true, utf8(home() / "Music")},
      {"resolve_directory", resolveDirectory(Picture), true, utf8(home() / "Pictures")},
      {"resolve_directory", resolveDirectory(Public), true, utf8(home() / "Public")},
      {"resolve_directory", resolveDirectory(Video), true, utf8(home() / "Videos")},
      {"resolve_directory", resolveDirectory(Template), true, utf8(home() / "Templates")},
      {"resolve_directory", resolveDirectory(Runtime), false,
       "Cannot resolve the Runtime folder: XDG_RUNTIME_DIR is not set"},
  };
  expectCases(bridge, cases);
}

// User folders can also come from a list in the configuration folder. Its entries may use $HOME,
// and an entry that cannot be used leaves the folder at its default below the home folder.
TEST_F(XdgFolders, UserFoldersFromTheUserDirsList) {
  // The fixture does not create the home folder, and an ofstream does not create missing folders:
  // without this line the list would silently not be written.
  fs::create_directories(home() / ".config");
  // The stream is a temporary, so the file is closed, and its text written out, at the end of this
  // statement, before the first call. The entries try indentation, $HOME alone, escaped quotes, a
  // repeated name where the last one counts, a relative path, a missing closing quote and a longer
  // name that merely begins like a known one. The last three must be ignored, leaving Templates,
  // Desktop and Public at their defaults.
  std::ofstream(home() / ".config" / "user-dirs.dirs") << "# written by the desktop\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                          "  XDG_MUSIC_DIR=\"/srv/music\"\n"
                                                          "XDG_PICTURES_DIR=\"$HOME\"\n"
                                                          "XDG_VIDEOS_DIR=\"$HOME/My \\\"Videos\\\"\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/first\"\n"
                                                          "XDG_DOWNLOAD_DIR=\"$HOME/second\"\n"
                                                          "XDG_TEMPLATES_DIR=\"relative/templates\"\n"
                                                          "XDG_DESKTOP_DIR=\"$HOME/unterminated\n"
                                                          "XDG_PUBLICSHARE_DIR_EXTRA=\"/not/this\"\n";
  environment_.set("XDG_DESKTOP_DIR", std::nullopt);
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  const std::vector<Case> cases = {
      {"resolve_directory", resolveDirectory(Document), true, utf8(home() / "Dokumente")},
      {"resolve_directory", resolveDirectory(Audio), true, "/srv/music"},
      {"resolve_directory", resolveDirectory(Picture), true, utf8(home())},
      {"resolve_directory", resolveDirectory(Video), true, utf8(home() / "My \"Videos\"")},
      {"resolve_directory", resolveDirectory(Download), true, utf8(home() / "second")},
      {"resolve_directory", resolveDirectory(Template), true, utf8(home() / "Templates")},
      {"resolve_directory", resolveDirectory(Desktop), true, utf8(home() / "Desktop")},
      {"resolve_directory", resolveDirectory(Public), true, utf8(home() / "Public")},
  };
  expectCases(bridge, cases);

  // The variable itself wins over the list.
  environment_.set("XDG_DOCUMENTS_DIR", temp_.path() / "docs");
  // Uses the same application as before the change, so the variable must be read when the call is
  // made. An answer remembered from the table above would still be home/Dokumente.
  expectCases(bridge, {{"resolve_directory", resolveDirectory(Document), true, utf8(temp_.path() / "docs")}});
}

// A missing HOME matters only when the fallback is needed. The message names the folder the caller
// asked for, here AppData, and not the data folder it is built from.
TEST_F(XdgFolders, WithoutAHomeFolderTheErrorNamesTheFolderAskedFor) {
  // The fixture has already saved the original HOME, so this second change does not overwrite what
  // will be restored.
  environment_.set("HOME", std::nullopt);
  const BuiltinBridge bridge;
  using enum paths::BaseDirectory;
  expectCases(
      bridge,
      {
          {"resolve_directory", resolveDirectory(AppData), false, "Cannot resolve the AppData folder: HOME is not set"},
          {"resolve_directory", resolveDirectory(Desktop), false, "Cannot resolve the Desktop folder: HOME is not set"},
      });
  // With its own variable set, the data folder no longer needs HOME, so the call that has just
  // failed succeeds on the same application.
  environment_.set("XDG_DATA_HOME", temp_.path() / "data");
  expectCases(bridge, {{"resolve_directory", resolveDirectory(AppData), true,
                        utf8(temp_.path() / "data" / fs::path(kIdentifier))}});
}

#endif

}  // namespace
}  // namespace ulmok::shell
