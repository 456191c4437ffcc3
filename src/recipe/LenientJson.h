// JSON as recipe pages write it: the strict grammar with the slips that browsers forgive and
// page authors therefore never notice.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kc::recipe {

// The deepest nesting of arrays and objects read; deeper documents are refused before parsing,
// so that nothing that walks the value can run out of stack.
inline constexpr int kMaxJsonDepth = 200;

// The JSON value of text, accepting what pages get wrong: raw line ends, tabs and other control
// characters inside strings, unknown escapes ("\'"), bytes that are not UTF-8, a <![CDATA[ ]]>
// or <!-- --> wrapper, comments, trailing commas, a stray ';' or ',' at the end, and several
// objects side by side (read as an array). A discarded value with error set when it is not
// JSON or nests deeper than kMaxJsonDepth.
nlohmann::json ParseLenientJson(std::string_view text, std::string& error);

// The error ParseLenientJson gives for a document that nests deeper than kMaxJsonDepth.
std::string JsonTooDeepError();

}  // namespace kc::recipe
