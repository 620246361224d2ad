#pragma once
// The colours the full-screen views share.
#include "ui/style.hpp"

namespace velk::commands::palette {

inline constexpr ui::Rgb gold{255, 196, 87};
inline constexpr ui::Rgb muted{110, 110, 130};
inline constexpr ui::Rgb sky{120, 175, 255};
inline constexpr ui::Rgb violet{176, 137, 255};

}  // namespace velk::commands::palette
