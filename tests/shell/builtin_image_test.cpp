// The image and resources groups through the real bridge, and the resource
// table on its own; no display, so decoding goes through a stand-in.
#include <gtest/gtest.h>

#include "builtin_test_fixture.hpp"
#include "shell/builtin/image_service.hpp"
#include "shell/resources.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;

// "Decodes" a file whose first byte is its width: a 1-pixel-high image of
// that many grey pixels; a first byte 0 fails.
class StandInDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded) const override {
    if (encoded.empty() || encoded[0] == 0) return makeError("corrupt", ErrorCode::InvalidArgument);
    return RgbaImage{encoded[0], 1, Bytes(std::size_t{encoded[0]} * 4, 0x80)};
  }
};

Json pixels(std::size_t count, std::uint8_t value) { return Json(std::vector<int>(count, value)); }

TEST(ImageGroup, NewKeepsThePixelsUntilClosed) {
  const BuiltinBridge bridge;
  Json rgba = pixels(2 * 3 * 4, 0);
  rgba[5] = 255;
  const Outcome made = bridge.call("plugin:image|new", {{"rgba", rgba}, {"width", 2}, {"height", 3}});
  ASSERT_TRUE(made.ok) << made.value;
  const Json rid = made.value;
  EXPECT_EQ(bridge.call("plugin:image|size", {{"rid", rid}}).value, Json({{"width", 2}, {"height", 3}}));
  const Outcome bytes = bridge.call("plugin:image|rgba", {{"rid", rid}});
  ASSERT_TRUE(bytes.ok);
  ASSERT_TRUE(bytes.value.is_binary());
  Bytes expected(24, 0);
  expected[5] = 255;
  const auto& binary = bytes.value.get_binary();
  EXPECT_EQ(Bytes(binary.begin(), binary.end()), expected);
  // The reply carries the bytes as base64, not as a JSON array.
  EXPECT_EQ(replyText(bytes), R"({"ok":true,"bytes":"AAAAAAD/AAAAAAAAAAAAAAAAAAAAAAAA"})");

  EXPECT_TRUE(bridge.call("plugin:resources|close", {{"rid", rid}}).ok);
  const std::string gone = "resource " + rid.dump() + " not found";
  for (const char* key : {"plugin:image|size", "plugin:image|rgba", "plugin:resources|close"}) {
    const Outcome after = bridge.call(key, {{"rid", rid}});
    EXPECT_FALSE(after.ok) << key;
    EXPECT_EQ(after.value, gone) << key;
  }
}

TEST(ImageGroup, BadArgumentsAreRefused) {
  const BuiltinBridge bridge;
  struct Case {
    const char* key;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"plugin:image|new",
       {{"rgba", pixels(15, 1)}, {"width", 2}, {"height", 2}},
       "invalid args `rgba` for command `new`: expected 16 bytes (4 × 2 × 2), got 15"},
      {"plugin:image|new",
       {{"rgba", pixels(17, 1)}, {"width", 2}, {"height", 2}},
       "invalid args `rgba` for command `new`: expected 16 bytes (4 × 2 × 2), got 17"},
      {"plugin:image|new",
       {{"rgba", Json::array({1, 256, 3, 4})}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
      {"plugin:image|new",
       {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}},
       "invalid args `rgba` for command `new`: invalid type: string \"AAAA\", expected a sequence"},
      {"plugin:image|new",
       {{"rgba", Json::array()}, {"width", 16385}, {"height", 1}},
       "invalid args `width` for command `new`: invalid value: integer `16385`, expected u32 up to 16384"},
      {"plugin:image|new",
       {{"rgba", Json::array()}, {"width", 16384}, {"height", 16384}},
       "invalid args `width` for command `new`: the image has more than 67108864 pixels"},
      {"plugin:image|size", Json::object(),
       "invalid args `rid` for command `size`: command size missing required key rid"},
      {"plugin:image|size", {{"rid", 12345}}, "resource 12345 not found"},
      {"plugin:resources|close",
       {{"rid", -3}},
       "invalid args `rid` for command `close`: invalid value: integer `-3`, expected u32"},
      {"plugin:image|from_path",
       {{"path", 5}},
       "invalid args `path` for command `from_path`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = bridge.call(c.key, c.args);
    EXPECT_FALSE(outcome.ok) << c.key << " " << c.args;
    EXPECT_EQ(outcome.value, c.error) << c.key << " " << c.args;
  }
}

TEST(ImageGroup, DecodesThroughThePlatformsDecoder) {
  const BuiltinBridge bridge;
  // Without a backend there is nothing to decode with.
  EXPECT_EQ(bridge.call("plugin:image|from_bytes", {{"bytes", Json::array({3})}}).value,
            "no image decoder is available here");
  bridge.app().platform().setImageDecoder(std::make_shared<StandInDecoder>());
  // The file as a member, or as the whole (binary) payload.
  const Outcome fromMember = bridge.call("plugin:image|from_bytes", {{"bytes", Json::array({3, 9, 9})}});
  const Outcome fromPayload = bridge.call("plugin:image|from_bytes", Bytes{5, 1});
  ASSERT_TRUE(fromMember.ok) << fromMember.value;
  ASSERT_TRUE(fromPayload.ok) << fromPayload.value;
  EXPECT_NE(fromMember.value, fromPayload.value);
  EXPECT_EQ(bridge.call("plugin:image|size", {{"rid", fromMember.value}}).value, Json({{"width", 3}, {"height", 1}}));
  EXPECT_EQ(bridge.call("plugin:image|size", {{"rid", fromPayload.value}}).value, Json({{"width", 5}, {"height", 1}}));
  EXPECT_EQ(bridge.call("plugin:image|from_bytes", {{"bytes", Json::array({0})}}).value, "corrupt");
  EXPECT_EQ(bridge.call("plugin:image|from_path", {{"path", "/nonexistent/ulmok.png"}}).value,
            "cannot read the image file /nonexistent/ulmok.png");
}

TEST(ImageGroup, ImagesBelongToThePageThatMadeThem) {
  const BuiltinBridge bridge;
  const Outcome made = bridge.call("plugin:image|new", {{"rgba", pixels(4, 7)}, {"width", 1}, {"height", 1}});
  ASSERT_TRUE(made.ok);
  const CallerInfo other{localAssetOrigin(false) + "/", "main", "side"};
  EXPECT_EQ(bridge.callFrom(other, "plugin:image|size", {{"rid", made.value}}).value,
            "resource " + made.value.dump() + " not found");
  EXPECT_FALSE(bridge.callFrom(other, "plugin:resources|close", {{"rid", made.value}}).ok);
  bridge.app().platform().pageGone("main");
  EXPECT_EQ(bridge.app().resources().count("main"), 0u);
  EXPECT_FALSE(bridge.call("plugin:image|size", {{"rid", made.value}}).ok);
}

class Thing final : public Resource {
 public:
  Thing() : Resource("a thing") {}
};

TEST(ResourceTable, TypedAccessClosingAndLimits) {
  ResourceTable table;
  auto image = table.insert("a", std::make_shared<ImageResource>(RgbaImage{1, 1, Bytes(4)}));
  auto thing = table.insert("a", std::make_shared<Thing>());
  ASSERT_TRUE(image && thing);
  EXPECT_NE(*image, *thing);
  EXPECT_TRUE(table.get<ImageResource>("a", *image));
  const auto wrong = table.get<ImageResource>("a", *thing);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "resource " + std::to_string(*thing) + " is not an image");
  EXPECT_FALSE(table.get<ImageResource>("b", *image));
  EXPECT_FALSE(table.close("b", *image));
  EXPECT_TRUE(table.close("a", *thing));
  const auto again = table.close("a", *thing);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "resource " + std::to_string(*thing) + " not found");
  EXPECT_EQ(table.count("a"), 1u);
  table.dropPage("a");
  EXPECT_EQ(table.count("a"), 0u);

  for (std::size_t i = 0; i < ResourceTable::kMaxPerPage; ++i)
    ASSERT_TRUE(table.insert("c", std::make_shared<Thing>()));
  EXPECT_FALSE(table.insert("c", std::make_shared<Thing>()));
  // Another page is not affected by that one's count.
  EXPECT_TRUE(table.insert("d", std::make_shared<Thing>()));
}

}  // namespace
}  // namespace ulmok::shell
