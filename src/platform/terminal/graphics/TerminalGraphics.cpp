#include "platform/terminal/graphics/TerminalGraphics.h"

namespace kc {
namespace {

// Whether every lit pixel of `old` is lit in the same colour in `now`, so that drawing the new
// picture over the old one (whose unlit pixels are transparent) shows exactly the new one.
bool Covers(const PixelPlane& now, const PixelPlane& old) {
  for (size_t i = 0; i < old.px.size(); ++i) {
    if (old.px[i] != 0 && now.px[i] != old.px[i]) return false;
  }
  return true;
}

bool CellLit(const PixelPlane& plane, int row, int column) {
  for (int y = row * kCellHeight; y < (row + 1) * kCellHeight; ++y) {
    for (int x = column * kCellWidth; x < (column + 1) * kCellWidth; ++x) {
      if (plane.At(x, y) != 0) return true;
    }
  }
  return false;
}

}  // namespace

TerminalGraphics::TerminalGraphics(GraphicsChoice choice, int64_t nowNs,
                                   const Multiplexer& multiplexer)
    : probe_(choice, nowNs, multiplexer), multiplexer_(multiplexer) {}

std::string TerminalGraphics::Out(std::string bytes) const {
  if (bytes.empty() || !probe_.Wrapped()) return bytes;
  return TmuxPassthrough(bytes);
}

std::optional<CellSize> TerminalGraphics::Cell() const {
  if (const auto reported = probe_.ReportedCell()) return reported;
  return windowCell_;
}

bool TerminalGraphics::TakeChange() {
  const GraphicsProtocol protocol = Protocol();
  const std::optional<CellSize> cell = Cell();
  const bool changed = protocol != lastProtocol_ || cell != lastCell_;
  lastProtocol_ = protocol;
  lastCell_ = cell;
  return changed;
}

TerminalGraphics::Plan TerminalGraphics::Prepare(const ConsoleSnapshot& screen, int originRow,
                                                 int originColumn, int terminalRows) {
  Plan plan;
  pending_.reset();
  const GraphicsProtocol protocol = Protocol();
  const std::optional<CellSize> cell = Cell();
  std::shared_ptr<const PixelPlane> plane;
  if (protocol != GraphicsProtocol::None && screen.mode == DisplayMode::Graphics && cell) {
    plane = screen.pixels;
  }
  auto sameGeometry = [&](const Shown& shown) {
    return shown.cell == *cell && shown.originRow == originRow &&
           shown.originColumn == originColumn && shown.background == screen.paletteZero;
  };
  // The plane the terminal shows already: the console hands on the same plane until it changes,
  // and a copy with the same pixels shows the same.
  if (plane && shown_ && sameGeometry(*shown_) &&
      (shown_->plane == plane || shown_->plane->px == plane->px)) {
    shown_->plane = plane;
    plan.picture = true;
    return plan;
  }

  std::optional<Shown> want;
  if (plane) {
    if (auto placed = PlacePlane(*plane, *cell, screen.paletteZero)) {
      // A sixel picture reaching the last rows would scroll the terminal: the cursor goes below
      // a sixel picture, a band of six pixel rows may reach into the next cell row.
      const int bottom = originRow + placed->row + placed->rows - 1;
      if (protocol == GraphicsProtocol::Kitty || bottom <= terminalRows - 3) {
        want = Shown{plane, *cell, originRow, originColumn, screen.paletteZero, std::move(*placed)};
      }
    }
  }
  if (shown_) {
    const bool drawOver = want && sameGeometry(*shown_) && Covers(*want->plane, *shown_->plane);
    if (!drawOver) {
      plan.clearFirst = true;
      if (protocol == GraphicsProtocol::Kitty) plan.before = Out(KittyDelete());
      shown_.reset();
    }
  }
  damaged_ = false;
  if (want) {
    plan.picture = true;
    pending_ = std::move(want);
  }
  return plan;
}

void TerminalGraphics::CellWritten(int row, int column) {
  if (!shown_ || damaged_ || Protocol() != GraphicsProtocol::Sixel) return;
  // Writing text into a cell takes a sixel picture's pixels in that cell away.
  if (CellLit(*shown_->plane, row, column)) damaged_ = true;
}

std::string TerminalGraphics::Finish() {
  if (!pending_ && shown_ && damaged_) pending_ = shown_;
  damaged_ = false;
  if (!pending_) return {};
  const bool wrapped = probe_.Wrapped();
  std::string bytes = Out(PictureBytes(
      Protocol(), pending_->placed, pending_->originRow + (wrapped ? multiplexer_.rowOffset : 0),
      pending_->originColumn + (wrapped ? multiplexer_.columnOffset : 0)));
  shown_ = std::move(pending_);
  pending_.reset();
  return bytes;
}

std::string TerminalGraphics::Forget() {
  const bool kitty = shown_ && Protocol() == GraphicsProtocol::Kitty;
  shown_.reset();
  pending_.reset();
  damaged_ = false;
  return kitty ? Out(KittyDelete()) : std::string();
}

std::string TerminalGraphics::PictureBytes(GraphicsProtocol protocol, const PlacedImage& placed,
                                           int originRow, int originColumn) {
  if (protocol == GraphicsProtocol::None) return {};
  std::string out = "\x1b";
  out += '7';  // save the cursor
  out += "\x1b[" + std::to_string(originRow + placed.row + 1) + ';' +
         std::to_string(originColumn + placed.column + 1) + 'H';
  out +=
      protocol == GraphicsProtocol::Sixel ? EncodeSixel(placed.image) : EncodeKitty(placed.image);
  out += "\x1b";
  out += '8';  // and put it back
  return out;
}

}  // namespace kc
