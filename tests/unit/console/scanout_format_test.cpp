// The format each monitor's picture is written in, from what its plane
// offers.
#include "console/scanout_format.h"

#include <drm_fourcc.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ConsoleScanoutFormat, TakesAFillableFormatTheCoreHasALayoutFor) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> offered;
    // Rows with 0 expect an empty result, and their redMask is not compared.
    std::uint32_t fourcc;  // 0: none
    unsigned long redMask;
  } cases[] = {
      {"XRGB8888 alone", {DRM_FORMAT_XRGB8888}, DRM_FORMAT_XRGB8888, 0x00FF0000UL},
      {"XRGB8888 before others the plane lists first",
       {DRM_FORMAT_RGB565, DRM_FORMAT_XBGR8888, DRM_FORMAT_XRGB8888},
       DRM_FORMAT_XRGB8888,
       0x00FF0000UL},
      {"ARGB8888 when there is no XRGB8888",
       {DRM_FORMAT_RGB565, DRM_FORMAT_ARGB8888},
       DRM_FORMAT_ARGB8888,
       0x00FF0000UL},
      {"XBGR8888: red in the low byte", {DRM_FORMAT_XBGR8888}, DRM_FORMAT_XBGR8888, 0x000000FFUL},
      {"ABGR8888: red in the low byte", {DRM_FORMAT_ABGR8888}, DRM_FORMAT_ABGR8888, 0x000000FFUL},
      {"16 bits only", {DRM_FORMAT_RGB565, DRM_FORMAT_XRGB1555}, 0, 0},
      {"BGRX8888 only: bytes the core has no layout for", {DRM_FORMAT_BGRX8888}, 0, 0},
      {"nothing offered", {}, 0, 0},
  };
  for (const Case& c : cases) {
    const auto format = console::ChooseScanoutFormat(c.offered);
    if (c.fourcc == 0) {
      EXPECT_FALSE(format.has_value()) << c.what;
      continue;
    }
    ASSERT_TRUE(format.has_value()) << c.what;
    EXPECT_EQ(format->fourcc, c.fourcc) << c.what;
    EXPECT_EQ(format->layout.bitsPerPixel, 32) << c.what;
    // The mask tells apart formats that are equally wide: red is 0x00FF0000 in XRGB8888 but
    // 0x000000FF in XBGR8888.
    EXPECT_EQ(format->layout.redMask, c.redMask) << c.what;
  }
}

// Each plane is written as a bit mask of the CRTCs it can serve, then the CRTC it is on now, or -1
// when free. CRTC 1 is bit 1, so 0x2 serves it alone, 0x3 serves CRTCs 0 and 1, and 0x1 cannot
// serve it. The expected result is an index into the list, or -1 for none. With {0x3, 0} the mask
// allows CRTC 1, yet the plane is refused because CRTC 0 holds it.
TEST(ConsoleScanoutFormat, EachCrtcTakesThePrimaryPlaneBestSuitedToIt) {
  using console::PrimaryPlane;
  struct Case {
    const char* what;
    std::vector<PrimaryPlane> planes;
    int crtc;
    int plane;
  } cases[] = {
      {"one plane a CRTC", {{0x1, -1}, {0x2, -1}}, 1, 1},
      {"the plane already on the CRTC first", {{0x3, -1}, {0x3, 1}}, 1, 1},
      {"then the one that serves that CRTC alone", {{0x3, -1}, {0x2, -1}}, 1, 1},
      {"then a free one", {{0x3, 0}, {0x3, -1}}, 1, 1},
      {"a plane on another CRTC is that one's", {{0x3, 0}}, 1, -1},
      {"none can serve it", {{0x1, -1}}, 1, -1},
      {"no planes", {}, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(console::ChoosePrimaryPlane(c.planes, c.crtc), c.plane) << c.what;
}

}  // namespace
