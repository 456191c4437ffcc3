#include "platform/terminal/graphics/GraphicsProbe.h"

#include <charconv>
#include <string_view>

#include "core/ControlCodes.h"

namespace kc {
namespace {

constexpr size_t kLongestAnswer = 256;
// The id of the kitty query's one-pixel test image.
constexpr std::string_view kKittyQueryId = "i=31";

enum class Shape { Partial, Whole, Not };

// Whether the held values begin, make up or cannot be one of the answers asked for:
// CSI ? digits and semicolons c (DA1), CSI digits and semicolons t (a window report), or
// ESC _ G ... ESC \ (a kitty answer).
Shape AnswerShape(const std::vector<int>& held) {
  if (held.empty() || held[0] != ctl::kEscape) return Shape::Not;
  if (held.size() == 1) return Shape::Partial;
  if (held.size() > kLongestAnswer) return Shape::Not;
  if (held[1] == '[') {
    for (size_t i = 2; i < held.size(); ++i) {
      const int c = held[i];
      const bool last = i + 1 == held.size();
      if (c == '?' && i == 2) continue;
      if ((c >= '0' && c <= '9') || c == ';') continue;
      if (!last) return Shape::Not;
      const bool da1 = held.size() > 2 && held[2] == '?';
      if (c == 'c' && da1) return Shape::Whole;
      if (c == 't' && !da1) return Shape::Whole;
      return Shape::Not;
    }
    return Shape::Partial;
  }
  if (held[1] == '_') {
    if (held.size() >= 3 && held[2] != 'G') return Shape::Not;
    for (size_t i = 2; i < held.size(); ++i) {
      const int c = held[i];
      if (c > 0xFF) return Shape::Not;
      if (c == ctl::kEscape) {
        if (i + 1 == held.size()) return Shape::Partial;
        return (held[i + 1] == '\\' && i + 2 == held.size()) ? Shape::Whole : Shape::Not;
      }
    }
    return Shape::Partial;
  }
  return Shape::Not;
}

// The numbers between the introducer and the final character.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out;
  size_t i = 0;
  while (i <= text.size()) {
    const size_t end = std::min(text.find(';', i), text.size());
    int value = 0;
    std::from_chars(text.data() + i, text.data() + end, value);
    out.push_back(value);
    i = end + 1;
  }
  return out;
}

}  // namespace

GraphicsProbe::GraphicsProbe(GraphicsChoice choice, int64_t startNs, const Multiplexer& multiplexer)
    : choice_(choice), multiplexer_(multiplexer), deadlineNs_(startNs + kTimeoutNs) {
  if (choice_ == GraphicsChoice::None) {
    done_ = true;
    return;
  }
  // A one-pixel image the kitty protocol is asked to check but not keep.
  if (choice_ == GraphicsChoice::Auto) {
    const std::string_view kittyQuery = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    if (!multiplexer_.present) {
      queries_ += kittyQuery;
    } else if (multiplexer_.passthrough) {
      queries_ += TmuxPassthrough(kittyQuery);
      awaitingKitty_ = true;
    }
  }
  queries_ += "\x1b[16t";  // the cell size in pixels
  queries_ += "\x1b[c";    // the device attributes, answered last
  listening_ = true;
  // A forced protocol is used from the start; the answers only bring the cell size. A kitty
  // picture never goes to tmux or screen as it is.
  // A multiplexer that passes nothing on draws sixel only if it says so itself (DA1).
  const bool closed = multiplexer_.present && !multiplexer_.passthrough;
  if (choice_ == GraphicsChoice::Sixel && closed) return;  // decided by the answer
  if (choice_ == GraphicsChoice::Sixel) protocol_ = GraphicsProtocol::Sixel;
  if (choice_ == GraphicsChoice::Kitty && !closed) protocol_ = GraphicsProtocol::Kitty;
  if (choice_ != GraphicsChoice::Auto) done_ = true;
}

bool GraphicsProbe::Wrapped() const {
  if (!multiplexer_.passthrough) return false;
  // A forced protocol goes to the outer terminal; of the detected ones, sixel stays with a
  // tmux that said it draws sixel itself.
  if (choice_ != GraphicsChoice::Auto) return true;
  const GraphicsProtocol protocol = Protocol();
  return protocol == GraphicsProtocol::Kitty ||
         (protocol == GraphicsProtocol::Sixel && !sixelAnswered_);
}

void GraphicsProbe::Feed(int code, int64_t nowNs, std::vector<int>& keys) {
  if (!listening_) {
    keys.push_back(code);
    return;
  }
  if (held_.empty()) {
    if (code != ctl::kEscape) {
      keys.push_back(code);
      return;
    }
    heldSinceNs_ = nowNs;
  }
  held_.push_back(code);
  switch (AnswerShape(held_)) {
    case Shape::Partial:
      return;
    case Shape::Whole:
      Complete();
      held_.clear();
      return;
    case Shape::Not: {
      // Not an answer: the values are keys, except that the last one may begin an answer.
      const int last = held_.back();
      held_.pop_back();
      Release(keys);
      Feed(last, nowNs, keys);
      return;
    }
  }
}

void GraphicsProbe::Complete() {
  std::string text;
  for (size_t i = 2; i + 1 < held_.size(); ++i) text += static_cast<char>(held_[i]);
  if (held_[1] == '_') {
    // "Gi=31;OK" for the query's image; other answers (errors) say no.
    text.pop_back();  // the ESC before the final backslash
    const std::string_view answer(text);
    if (answer.substr(1, kKittyQueryId.size()) == kKittyQueryId &&
        answer.find(";OK") != std::string_view::npos) {
      kittyAnswered_ = true;
    }
    // Through tmux the kitty answer comes after DA1's, which tmux gives at once; one later
    // than the wait is still taken out of the keys, and still counts where nothing is drawn.
    if (awaitingKitty_) {
      awaitingKitty_ = false;
      if (!done_) {
        if (da1Answered_) Finish();
      } else {
        listening_ = false;
        if (kittyAnswered_ && choice_ == GraphicsChoice::Auto &&
            protocol_ == GraphicsProtocol::None) {
          protocol_ = GraphicsProtocol::Kitty;
        }
      }
    }
    return;
  }
  if (held_.back() == 't') {
    const std::vector<int> p = Parameters(text);
    if (p.size() == 3 && p[0] == 6 && p[1] > 0 && p[2] > 0) reportedCell_ = CellSize{p[2], p[1]};
    return;
  }
  // DA1: the last answer to come.
  for (const int attribute : Parameters(std::string_view(text).substr(1))) {
    if (attribute == 4) sixelAnswered_ = true;
  }
  da1Answered_ = true;
  if (!awaitingKitty_) Finish();
}

void GraphicsProbe::Finish() {
  listening_ = awaitingKitty_;  // a kitty answer through tmux may still come
  if (choice_ == GraphicsChoice::Sixel && sixelAnswered_) protocol_ = GraphicsProtocol::Sixel;
  if (choice_ == GraphicsChoice::Auto) {
    if (kittyAnswered_) {
      protocol_ = GraphicsProtocol::Kitty;  // exact colours, and no scrolling at the bottom
    } else if (sixelAnswered_ || (multiplexer_.passthrough && multiplexer_.outerSixel)) {
      protocol_ = GraphicsProtocol::Sixel;
    }
  }
  done_ = true;
}

void GraphicsProbe::Release(std::vector<int>& keys) {
  keys.insert(keys.end(), held_.begin(), held_.end());
  held_.clear();
}

void GraphicsProbe::Idle(int64_t nowNs, std::vector<int>& keys) {
  if (!held_.empty() && nowNs - heldSinceNs_ >= kHoldNs) Release(keys);
  if (listening_ && !done_ && held_.empty() && nowNs >= deadlineNs_) Finish();
}

int64_t GraphicsProbe::NextDeadlineNs() const {
  if (!held_.empty()) return heldSinceNs_ + kHoldNs;
  if (listening_ && !done_) return deadlineNs_;
  return -1;
}

}  // namespace kc
