// The image and resources groups through the real bridge, and the resource
// table on its own; no display, so decoding goes through a stand-in.
#include <gtest/gtest.h>

#include "builtin_test_fixture.hpp"
#include "shell/builtin/image_group.hpp"
#include "shell/resources.hpp"

namespace ulmok::shell {
namespace {

using test_support::BuiltinBridge;

// "Decodes" a file whose first byte is its width: a 1-pixel-high image of
// that many grey pixels; a first byte 0 fails. Like a platform's decoder it
// checks the size against the page's room before making pixels.
class StandInDecoder final : public ImageDecoder {
 public:
  Result<RgbaImage> decode(std::span<const std::uint8_t> encoded, std::uint64_t room) const override {
    if (encoded.empty() || encoded[0] == 0) return makeError("corrupt");
    if (auto fits = checkImageSize(encoded[0], 1, room); !fits) return std::move(fits).failure();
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
  static constexpr std::string_view kKind = "a thing";
  explicit Thing(std::uint64_t bytes = 0) : Resource(kKind, bytes) {}
};

// A page's images take its memory allowance; what they hold goes back when
// they are freed, and only then.
TEST(ImageGroup, ImagesOfAPageShareOneAllowance) {
  const BuiltinBridge bridge;
  bridge.app().platform().setImageDecoder(std::make_shared<StandInDecoder>());
  auto& resources = bridge.app().resources();
  const std::string full = memoryExhausted().message;
  // All but 8 bytes taken by something the page made.
  const auto filler = resources.insert("main", std::make_shared<Thing>(ResourceTable::kMaxBytesPerPage - 8));
  ASSERT_TRUE(filler);
  EXPECT_EQ(resources.room("main"), 8u);
  struct Case {
    const char* key;
    Payload args;
    bool made;
  };
  const Case cases[] = {
      {"plugin:image|from_bytes", Json{{"bytes", Json::array({3})}}, false},  // 12 bytes: refused by the decoder
      {"plugin:image|new", Json{{"rgba", pixels(12, 1)}, {"width", 3}, {"height", 1}}, false},
      {"plugin:image|from_bytes", Json{{"bytes", Json::array({2})}}, true},  // exactly the 8 left
      {"plugin:image|from_bytes", Bytes{1}, false},
      {"plugin:image|new", Json{{"rgba", pixels(4, 1)}, {"width", 1}, {"height", 1}}, false},
  };
  Json made;
  for (const Case& c : cases) {
    const Outcome outcome = std::holds_alternative<Json>(c.args) ? bridge.call(c.key, std::get<Json>(c.args))
                                                                 : bridge.call(c.key, std::get<Bytes>(c.args));
    EXPECT_EQ(outcome.ok, c.made) << c.key << " " << outcome.value;
    if (c.made) {
      made = outcome.value;
    } else {
      EXPECT_EQ(outcome.value, full) << c.key;
    }
  }
  EXPECT_EQ(resources.room("main"), 0u);
  // Another page has its own allowance.
  const CallerInfo other{localAssetOrigin(false) + "/", "main", "side"};
  EXPECT_TRUE(bridge.callFrom(other, "plugin:image|new", {{"rgba", pixels(4, 1)}, {"width", 1}, {"height", 1}}).ok);
  // Closing gives the memory back.
  ASSERT_TRUE(bridge.call("plugin:resources|close", {{"rid", made}}).ok);
  EXPECT_EQ(resources.room("main"), 8u);
  EXPECT_TRUE(bridge.call("plugin:image|from_bytes", {{"bytes", Json::array({2})}}).ok);
  // So does a page that goes: the next one starts with the whole allowance.
  bridge.app().platform().pageGone("main");
  EXPECT_EQ(resources.room("main"), ResourceTable::kMaxBytesPerPage);
}

TEST(ResourceTable, MemoryIsCountedForAsLongAsTheResourceLives) {
  ResourceTable table;
  constexpr std::uint64_t kQuarter = ResourceTable::kMaxBytesPerPage / 4;
  std::vector<ResourceId> ids;
  for (int i = 0; i < 4; ++i) {
    auto id = table.insert("a", std::make_shared<Thing>(kQuarter));
    ASSERT_TRUE(id);
    ids.push_back(*id);
  }
  EXPECT_EQ(table.room("a"), 0u);
  const auto refused = table.insert("a", std::make_shared<Thing>(1));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "too much image memory: close some images before creating more (at most " +
                                 std::to_string(ResourceTable::kMaxBytesPerPage) + " bytes per page)");
  // Resources that hold nothing are limited by their number only.
  EXPECT_TRUE(table.insert("a", std::make_shared<Thing>()));
  EXPECT_TRUE(table.insert("b", std::make_shared<Thing>(kQuarter)));
  EXPECT_EQ(table.room("b"), 3 * kQuarter);

  // Closed while something else (a menu's icon) still holds it: still counted.
  auto held = table.get<Thing>("a", ids[0]);
  ASSERT_TRUE(held);
  std::shared_ptr<Thing> icon = std::move(*held);
  ASSERT_TRUE(table.close("a", ids[0]));
  EXPECT_EQ(table.room("a"), 0u);
  icon.reset();
  EXPECT_EQ(table.room("a"), kQuarter);
  EXPECT_TRUE(table.insert("a", std::make_shared<Thing>(kQuarter)));

  // A page that goes takes its count along; resources of it that outlive it
  // never count against the next page in the view.
  auto kept = table.get<Thing>("a", ids[1]);
  ASSERT_TRUE(kept);
  table.dropPage("a");
  EXPECT_EQ(table.room("a"), ResourceTable::kMaxBytesPerPage);
  EXPECT_TRUE(table.insert("a", std::make_shared<Thing>(ResourceTable::kMaxBytesPerPage)));
  kept->reset();
  EXPECT_EQ(table.room("a"), 0u);
}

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
