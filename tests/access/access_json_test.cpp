/*
 * Checks how access lists and plugin manifests are written as JSON, mostly against exact dumped
 * text, which fixes the order of members as well as their values. Two tests use the application's
 * own data, and one builds a list by hand for the remote contexts, webview patterns and command
 * scopes that the application's list lacks.
 */
#include <string>

#include <gtest/gtest.h>

#include "access/access_json.hpp"
#include "app/lib/product.hpp"

namespace ulmok::access {
namespace {

using app::applicationCapability;
using app::buildManifests;

TEST(AccessJson, ApplicationListInKeyOrder) {
  auto list = expandCapability(applicationCapability(), buildManifests());
  // Stops the test here on a failed expansion, before the list is dereferenced below.
  ASSERT_TRUE(list.ok()) << list.error();
  const OrderedJson json = accessListToJson(*list);

  ASSERT_EQ(json["allowed"].size(), 94u);
  // The first and last keys stand for the whole order; the keys between them are not compared.
  EXPECT_EQ(json["allowed"].begin().key(), "plugin:app|bundle_type");
  EXPECT_EQ(std::prev(json["allowed"].end()).key(), "plugin:window|title");
  // A grant without a scope writes an explicit null, and one without webview patterns an empty
  // array, so the members are the same for each grant.
  EXPECT_EQ(json["allowed"]["plugin:opener|open_url"].dump(),
            R"([{"context":"local","windows":["main"],"webviews":[],"scopeId":null}])");
  EXPECT_EQ(json["denied"], OrderedJson::object());
  EXPECT_EQ(json["commandScopes"], OrderedJson::object());
  EXPECT_EQ(json["globalScopes"].dump(), R"({"opener":{"allow":[{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},)"
                                         R"({"url":"https://*"}],"deny":[]}})");
}

TEST(AccessJson, RemoteGrantsAndCommandScopes) {
  AccessList list;
  list.allowed["plugin:x|run"].push_back(CommandGrant{GrantContext::remote(GlobPattern::compile("https://*").value()),
                                                      {GlobPattern::compile("main").value()},
                                                      {GlobPattern::compile("panel").value()},
                                                      7});
  // The id links the grant to its scope. It is written as the number 7 in the grant but as the
  // string "7" here, because JSON object keys are strings.
  list.commandScopes[7] = ScopeValues{{Json{{"path", "/tmp/*"}}}, {}};
  const OrderedJson json = accessListToJson(list);
  EXPECT_EQ(json["allowed"]["plugin:x|run"].dump(),
            R"([{"context":{"remote":"https://*"},"windows":["main"],"webviews":["panel"],)"
            R"("scopeId":7}])");
  EXPECT_EQ(json["commandScopes"].dump(), R"({"7":{"allow":[{"path":"/tmp/*"}],"deny":[]}})");
}

TEST(AccessJson, ManifestsWithDefaultsAndPermissions) {
  const OrderedJson json = manifestsToJson(buildManifests());
  // Eleven is "core" itself, the nine "core:" manifests its default set names, and "opener".
  ASSERT_EQ(json.size(), 11u);
  EXPECT_EQ(json.begin().key(), "core");
  EXPECT_EQ(json["core"]["permissions"], OrderedJson::object());
  EXPECT_EQ(json["core"]["default"].size(), 9u);
  // The default list keeps its stored order, with allow-open-url first, while the permissions
  // follow identifier order, with allow-default-urls first.
  EXPECT_EQ(json["opener"].dump(),
            R"({"default":["allow-open-url","allow-reveal-item-in-dir","allow-default-urls"],)"
            R"("permissions":{)"
            R"("allow-default-urls":{"allow":[],"deny":[],"scopeAllow":[{"url":"mailto:*"},)"
            R"({"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}],"scopeDeny":[]},)"
            R"("allow-open-path":{"allow":["open_path"],"deny":[],"scopeAllow":[],"scopeDeny":[]},)"
            R"("allow-open-url":{"allow":["open_url"],"deny":[],"scopeAllow":[],"scopeDeny":[]},)"
            R"("allow-reveal-item-in-dir":{"allow":["reveal_item_in_dir"],"deny":[],)"
            R"("scopeAllow":[],"scopeDeny":[]},)"
            R"("deny-open-path":{"allow":[],"deny":["open_path"],"scopeAllow":[],"scopeDeny":[]},)"
            R"("deny-open-url":{"allow":[],"deny":["open_url"],"scopeAllow":[],"scopeDeny":[]},)"
            R"("deny-reveal-item-in-dir":{"allow":[],"deny":["reveal_item_in_dir"],)"
            R"("scopeAllow":[],"scopeDeny":[]}}})");
}

}  // namespace
}  // namespace ulmok::access
