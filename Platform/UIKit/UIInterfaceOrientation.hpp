/*
 * Pairs single orientations with bit sets of them: each single mask is 1 shifted left by the raw
 * value of its orientation, so an orientation can be tested against a set by the same shift.
 */
#pragma once

namespace platform {

// The orientation of the interface (the platform's raw values).
enum class UIInterfaceOrientation {
  // Neither portrait nor landscape: both tests below return false for it, so one is not the
  // negation of the other.
  unknown = 0,
  portrait = 1,
  portraitUpsideDown = 2,
  landscapeRight = 3,
  landscapeLeft = 4,
};

// Sets of interface orientations (bits, the platform's raw values).
using UIInterfaceOrientationMask = unsigned;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortrait = 1u << 1;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskPortraitUpsideDown = 1u << 2;
// landscapeRight is 3, so its bit is 1u << 3 = 8.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeRight = 1u << 3;
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscapeLeft = 1u << 4;
// 16 | 8 = 24.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskLandscape =
    UIInterfaceOrientationMaskLandscapeLeft | UIInterfaceOrientationMaskLandscapeRight;
// 2 | 4 | 24 = 30; bit 0, the place of unknown, stays clear.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAll =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskPortraitUpsideDown |
    UIInterfaceOrientationMaskLandscape;
// 2 | 24 = 26.
inline constexpr UIInterfaceOrientationMask UIInterfaceOrientationMaskAllButUpsideDown =
    UIInterfaceOrientationMaskPortrait | UIInterfaceOrientationMaskLandscape;

inline bool isLandscape(UIInterfaceOrientation orientation) {
  return orientation == UIInterfaceOrientation::landscapeLeft ||
         orientation == UIInterfaceOrientation::landscapeRight;
}

inline bool isPortrait(UIInterfaceOrientation orientation) {
  return orientation == UIInterfaceOrientation::portrait ||
         orientation == UIInterfaceOrientation::portraitUpsideDown;
}

}  // namespace platform
