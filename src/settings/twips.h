#pragma once

#include <cmath>

/// Positions and sizes of the window are given in twips: 15 twips per device-independent pixel.
inline constexpr int kTwipsPerPixel = 15;

/// Twips to the nearest device-independent pixel.
constexpr int px(int twips)
{
    return twips >= 0 ? (twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel)
                      : -((-twips * 2 + kTwipsPerPixel) / (2 * kTwipsPerPixel));
}
