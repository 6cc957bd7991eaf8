// The shell's image commands (plugin "image") and the closing of any
// resource (plugin "resources"). Images live in the resource table of the
// view whose page made them; other groups (menus) read them from there as
// ImageResource. Arguments and results are described in docs/commands.md.
#pragma once

#include <memory>
#include <string_view>

#include "shell/command_table.hpp"
#include "shell/platform_window.hpp"
#include "shell/resources.hpp"

namespace ulmok::shell {

class WorkerPool;

inline constexpr std::string_view kImageKind = "an image";

class ImageResource final : public Resource {
 public:
  static constexpr std::string_view kKind = kImageKind;

  explicit ImageResource(RgbaImage image) : Resource(kKind, image.rgba.size()), image_(std::move(image)) {}
  const RgbaImage& image() const { return image_; }

 private:
  RgbaImage image_;
};

// Image files larger than this are not read.
inline constexpr std::uint64_t kMaxImageFileBytes = 64ull * 1024 * 1024;

class ImageGroup final : public TableGroup<ImageGroup> {
 public:
  ImageGroup() : TableGroup(kCommands) {}
  std::string_view name() const override { return "image"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  void fromRgba(Call call);
  void fromBytes(Call call);
  void fromPath(Call call);
  void rgba(Call call);
  void size(Call call);
  // Decodes on the pool and stores the image for the calling view.
  void decodeAndStore(Call call, Bytes encoded);
  Result<std::shared_ptr<ImageResource>> image(const Call& call) const;

  Platform* platform_ = nullptr;
  ResourceTable* resources_ = nullptr;
  WorkerPool* pool_ = nullptr;

 public:
  static constexpr Command<ImageGroup> kCommands[] = {
      {"new", &ImageGroup::fromRgba, Grant::ByDefault},       {"from_bytes", &ImageGroup::fromBytes, Grant::ByDefault},
      {"from_path", &ImageGroup::fromPath, Grant::ByDefault}, {"rgba", &ImageGroup::rgba, Grant::ByDefault},
      {"size", &ImageGroup::size, Grant::ByDefault},
  };
};

class ResourcesGroup final : public TableGroup<ResourcesGroup> {
 public:
  ResourcesGroup() : TableGroup(kCommands) {}
  std::string_view name() const override { return "resources"; }
  Result<void> initialize(const Json* settings, GroupHost& host) override;

 private:
  void close(Call call);

  ResourceTable* resources_ = nullptr;

 public:
  static constexpr Command<ResourcesGroup> kCommands[] = {
      {"close", &ResourcesGroup::close, Grant::ByDefault},
  };
};

}  // namespace ulmok::shell
