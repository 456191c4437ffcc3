// How the terminal front end shows the graphics mode's line drawing (--graphics).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kc {

enum class GraphicsChoice : uint8_t {
  Auto,   // ask the terminal: a picture where it draws sixel or kitty graphics, else box drawing
  Sixel,  // a sixel picture, whatever the terminal answers
  Kitty,  // a picture through the kitty graphics protocol
  None,   // box drawing, nothing asked
};

// "auto", "sixel", "kitty" or "none".
inline std::optional<GraphicsChoice> ParseGraphicsChoice(std::string_view text) {
  if (text == "auto") return GraphicsChoice::Auto;
  if (text == "sixel") return GraphicsChoice::Sixel;
  if (text == "kitty") return GraphicsChoice::Kitty;
  if (text == "none") return GraphicsChoice::None;
  return std::nullopt;
}

}  // namespace kc
