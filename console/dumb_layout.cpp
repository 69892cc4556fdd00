/*
 * Checks the kernel's answer before anything is drawn by it, and finds the last pixel from the
 * same pitch.
 */
#include "console/dumb_layout.h"

namespace console {

namespace {

constexpr std::uint64_t kBytesPerPixel = 4;

}  // namespace

std::optional<pelcor::PatternTarget> DumbTarget(const DumbBuffer& buffer, unsigned char* pixels,
                                                const pelcor::PixelLayout& layout) {
  if (buffer.width <= 0 || buffer.height <= 0) return std::nullopt;
  const auto width = static_cast<std::uint64_t>(buffer.width);
  const auto height = static_cast<std::uint64_t>(buffer.height);
  // The pitch must also fit an int, as the target takes one. Dividing the size by the height asks
  // whether every full row fits.
  if (buffer.pitch < width * kBytesPerPixel || buffer.pitch > static_cast<std::uint64_t>(INT32_MAX) ||
      buffer.size / height < buffer.pitch) {
    return std::nullopt;
  }
  return pelcor::TrueColourTarget(pixels, buffer.width, buffer.height, static_cast<int>(buffer.pitch),
                                  layout);
}

// Needs a width and height above zero. For 1366x768 with a pitch of 5504: 5504 x 767 + 1365 x 4 =
// 4227028.
std::size_t LastPixelOffset(const DumbBuffer& buffer) {
  return static_cast<std::size_t>(buffer.pitch) * static_cast<std::size_t>(buffer.height - 1) +
         static_cast<std::size_t>(buffer.width - 1) * kBytesPerPixel;
}

}  // namespace console
