// `ulmok-inspect asset`: its JSON line, its body output and its usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_files.hpp"
#include "app/inspect_asset.hpp"
#include "support/json.hpp"
#include "support/sha256.hpp"

namespace ulmok::app {
namespace {

struct ToolRun {
  int status;
  std::string out;
  std::string err;
};

ToolRun runInspect(std::vector<std::string> args) {
  args.insert(args.begin(), "asset");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = inspectAsset(static_cast<int>(argv.size()), argv.data());
  ToolRun run{status, ::testing::internal::GetCapturedStdout(), ::testing::internal::GetCapturedStderr()};
  return run;
}

TEST(InspectAsset, PrintsOneJsonLineForTheResponse) {
  const std::string script = content::testing::readPageFile("main.js");
  const ToolRun run = runInspect({"/main.js"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(run.out.ends_with("\n"));
  EXPECT_EQ(run.out.find('\n'), run.out.size() - 1);
  const Json line = Json::parse(run.out);
  EXPECT_EQ(line, Json::parse(R"({"status": 200,
      "headers": [["Access-Control-Allow-Origin", "https://os.quintarvelox.com"], ["Content-Type", "text/javascript"]],
      "contentType": "text/javascript", "bodyBytes": )" +
                              std::to_string(script.size()) + R"(, "bodySha256": ")" + toHex(sha256(script)) + "\"}"));
  const std::string text = run.out;
  EXPECT_LT(text.find("\"status\""), text.find("\"headers\""));
  EXPECT_LT(text.find("\"contentType\""), text.find("\"bodyBytes\""));
}

TEST(InspectAsset, TakesTheWindowOriginAndAFullUrl) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--window-origin", "http://ulmok.localhost", "ulmok://localhost/nothing/here"},
           {"--window-origin=http://ulmok.localhost", "--", "ulmok://localhost/nothing/here"}}) {
    const ToolRun run = runInspect(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const Json line = Json::parse(run.out);
    EXPECT_EQ(line["headers"][0], Json::parse(R"(["Access-Control-Allow-Origin", "http://ulmok.localhost"])"));
    EXPECT_EQ(line["contentType"], "text/html");
    EXPECT_EQ(line["bodyBytes"], content::testing::readPageFile("index.html").size());
  }
}

TEST(InspectAsset, WritesTheBodyAlone) {
  const ToolRun run = runInspect({"--body", "/assets/javascript.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, content::testing::readPageFile("assets/javascript.svg"));
}

TEST(InspectAsset, BadArgumentsExitWithUsage) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--body"}, {"--bogus", "/"}, {"/a", "/b"}, {"--window-origin"}, {"-x", "/"}}) {
    const ToolRun run = runInspect(args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: ulmok-inspect asset"), std::string::npos);
    EXPECT_TRUE(run.out.empty());
  }
}

}  // namespace
}  // namespace ulmok::app
