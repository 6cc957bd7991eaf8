// The Linux openers against the desktop's real mechanism: a temporary set of
// desktop-entry folders and MIME defaults whose handler records what it is given.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "opener/system_opener.hpp"

namespace ulmok::opener {
namespace {

namespace fs = std::filesystem;

// Every test process gets its own desktop: set up before any GIO call reads it.
class DesktopEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    // The array is writable because mkdtemp fills in the X characters in place; a pointer to the
    // literal would crash.
    char pattern[] = "/tmp/ulmok-opener-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    calls = root / "calls";
    fs::create_directories(calls);
    fs::create_directories(root / "data/applications");
    fs::create_directories(root / "config");
    // The script names its output after its shell's process id and renames it from .tmp once
    // complete, so nextInvocation, which skips .tmp, never sees half an argument list.
    const fs::path recorder = root / "record";
    // The recorder writes each invocation's arguments to a file of its own, NUL-separated.
    writeFile(recorder, "#!/bin/sh\nout=\"" + calls.string() +
                            "/$$\"\nprintf '%s\\0' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    fs::permissions(recorder, fs::perms::owner_all);
    // The Exec field %u stands for one target, and the MimeType list covers the three kinds opened
    // below: an https URL, a text file and a folder.
    writeFile(root / "data/applications/ulmok-recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %u\nMimeType=x-scheme-handler/https;text/plain;inode/directory;\nNoDisplay=true\n");
    writeFile(root / "config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=ulmok-recorder.desktop\n"
              "text/plain=ulmok-recorder.desktop\ninode/directory=ulmok-recorder.desktop\n");
    // Overwriting is on, so the user's own handlers cannot win over the recorder.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
    // No session bus: the file manager cannot be reached.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "no-bus").string()).c_str(), 1);
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of the teardown.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The temporary stream closes at the end of the statement, so the file is complete before it is
  // made executable, launched or looked up.
  static void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  fs::path root;
  fs::path calls;
};

// GoogleTest owns the object and deletes it after the run; this pointer only borrows it.
// Registration happens during static initialization, so SetUp runs before the first test.
DesktopEnvironment* desktop =
    static_cast<DesktopEnvironment*>(::testing::AddGlobalTestEnvironment(new DesktopEnvironment));

// The arguments of the next recorded invocation; waits for the launched program.
std::optional<std::vector<std::string>> nextInvocation() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    for (const auto& entry : fs::directory_iterator(desktop->calls)) {
      if (entry.path().extension() == ".tmp") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      in.close();
      // Removing the file makes each invocation count once. Directory order is unspecified, so
      // callers expecting several invocations cannot rely on which comes first.
      fs::remove(entry.path());
      std::vector<std::string> args;
      std::size_t start = 0;
      // Every argument ends in a NUL, so the bytes a NUL b NUL give two arguments, and a lone NUL
      // gives one empty argument.
      for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        args.push_back(text.substr(start, end - start));
      }
      return args;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The deadline passed without a finished record; callers assert on the result before using it.
  return std::nullopt;
}

// Expected texts are built from strerror, since its wording depends on the C library and the
// locale.
std::string errnoText(int code) { return osErrorText(std::strerror(code), code); }

TEST(LinuxOpener, NamedProgramGetsTheTargetAsOneArgumentWithoutAShell) {
  const fs::path recorder = desktop->root / "record";
  // The targets hold what a shell would split, expand or run: blanks, quotes, substitutions, an
  // empty string, a leading dash and a newline. Each record is collected before the next launch,
  // so a result cannot belong to another target.
  for (const std::string& target : {std::string("https://example.com/a b?c=\"d\"&e='f'"),
                                    std::string("$(touch injected); rm -rf \"$HOME\" `id` | cat"), std::string(""),
                                    std::string("-n\nsecond line")}) {
    auto opener = createSystemOpener();
    ASSERT_TRUE(opener->openWith(target, recorder.string()));
    const auto args = nextInvocation();
    ASSERT_TRUE(args);
    EXPECT_EQ(*args, std::vector<std::string>{target});
  }
  // The path is relative because a shell started from this process would run touch in the
  // inherited current folder.
  EXPECT_FALSE(fs::exists("injected"));
}

TEST(LinuxOpener, DefaultHandlersComeFromTheDesktopsMimeDefaults) {
  auto opener = createSystemOpener();
  ASSERT_TRUE(opener->openDefault("https://example.com/x?y=1#z", TargetKind::Url));
  auto args = nextInvocation();
  ASSERT_TRUE(args);
  EXPECT_EQ(*args, std::vector<std::string>{"https://example.com/x?y=1#z"});

  // The blank in the name would show up as a second argument if the path were split on its way to
  // the handler.
  const fs::path file = desktop->root / "notes file.txt";
  DesktopEnvironment::writeFile(file, "plain text\n");
  ASSERT_TRUE(opener->openDefault(file.string(), TargetKind::Path));
  args = nextInvocation();
  ASSERT_TRUE(args);
  ASSERT_EQ(args->size(), 1u);
  // GIO hands a local file to a "%u" handler as its path.
  EXPECT_EQ((*args)[0], file.string());
}

TEST(LinuxOpener, FailuresReadAsTheSystemsErrors) {
  auto opener = createSystemOpener();
  const auto missingProgram = opener->openWith("https://example.com/", "ulmok-no-such-program");
  ASSERT_FALSE(missingProgram);
  EXPECT_EQ(missingProgram.error(), errnoText(ENOENT));

  const auto missingFile = opener->openDefault((desktop->root / "missing.txt").string(), TargetKind::Path);
  ASSERT_FALSE(missingFile);
  EXPECT_EQ(missingFile.error(), errnoText(ENOENT));

  // No handler is registered for this scheme, which must read as an unsupported operation rather
  // than a missing file.
  const auto unhandled = opener->openDefault("ulmok-unhandled-scheme:x", TargetKind::Url);
  ASSERT_FALSE(unhandled);
  EXPECT_EQ(unhandled.error(), errnoText(EOPNOTSUPP));
}

// Without a file manager on the session bus, each folder itself is opened.
TEST(LinuxOpener, RevealWithoutAFileManagerOpensTheFolders) {
  const fs::path a = desktop->root / "a";
  const fs::path b = desktop->root / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  auto opener = createSystemOpener();
  // The items x, y and z are never created; only the folders exist. Folder a holds two items yet
  // must be opened once, hence two invocations in total.
  ASSERT_TRUE(
      opener->reveal({{a.string(), {(a / "x").string(), (a / "y").string()}}, {b.string(), {(b / "z").string()}}}));
  std::vector<std::string> opened;
  for (int i = 0; i < 2; ++i) {
    const auto args = nextInvocation();
    ASSERT_TRUE(args);
    ASSERT_EQ(args->size(), 1u);
    opened.push_back((*args)[0]);
  }
  // The launched programs run independently, so their records are sorted before comparing.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{a.string(), b.string()}));
}

}  // namespace
}  // namespace ulmok::opener
