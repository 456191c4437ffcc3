// The oven drawing of the program's icon (what kelvcook-picture --icons draws as kelvcook.svg),
// compiled in as the web pages' logo; the pictures test checks that it is the drawing of today.
#include "recipe/HtmlWriter.h"

namespace kc::recipe {

// Returns a view of text built into the program. The characters have static storage, so the view
// stays valid for the whole run and callers neither free it nor need to copy it. The text is a
// complete SVG document with its XML declaration and ends with a line break.
std::string_view SiteLogoSvg() {
  // The raw string ends only at a parenthesis followed by svg and a quote, so quotes and calls
  // such as translate(...) need no escaping. The XML declaration must stay right behind the
  // opening parenthesis, as XML allows nothing before it. Later shapes paint over earlier ones, so
  // the black background comes first. The group scales y by 1.371429, then shifts, which centres
  // the frame: its left edge 50 lands at 24.614 and its right edge 411 at 385.614, leaving 24.613
  // of 410.227; top and bottom keep about 67.28 each.
  static constexpr std::string_view kLogo = R"svg(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 410.227 410.227" shape-rendering="crispEdges">
<rect x="0" y="0" width="410.227" height="410.227" fill="#000000"/>
<g transform="translate(-25.386 -42.429) scale(1 1.371429)">
<g fill="#00AA00">
<rect x="50" y="80" width="361" height="1"/>
<rect x="50" y="81" width="1" height="199"/>
<rect x="410" y="81" width="1" height="199"/>
<rect x="55" y="83" width="206" height="1"/>
<rect x="55" y="84" width="1" height="192"/>
<rect x="260" y="84" width="1" height="192"/>
<rect x="240" y="140" width="11" height="1"/>
<rect x="240" y="141" width="1" height="59"/>
<rect x="250" y="141" width="1" height="59"/>
<rect x="240" y="200" width="11" height="1"/>
<rect x="55" y="276" width="206" height="1"/>
<rect x="50" y="280" width="361" height="1"/>
</g>
<g fill="#5555FF">
<rect x="270" y="85" width="136" height="1"/>
<rect x="270" y="86" width="1" height="31"/>
<rect x="405" y="86" width="1" height="31"/>
<rect x="270" y="117" width="136" height="1"/>
</g>
<g fill="#AAAAAA">
<rect x="271" y="121" width="32" height="1"/>
<rect x="314" y="121" width="32" height="1"/>
<rect x="357" y="121" width="32" height="1"/>
<rect x="271" y="122" width="1" height="26"/>
<rect x="302" y="122" width="1" height="26"/>
<rect x="314" y="122" width="1" height="26"/>
<rect x="345" y="122" width="1" height="26"/>
<rect x="357" y="122" width="1" height="26"/>
<rect x="388" y="122" width="1" height="26"/>
<rect x="271" y="148" width="32" height="1"/>
<rect x="314" y="148" width="32" height="1"/>
<rect x="357" y="148" width="32" height="1"/>
<rect x="271" y="156" width="32" height="1"/>
<rect x="314" y="156" width="32" height="1"/>
<rect x="357" y="156" width="32" height="1"/>
<rect x="271" y="157" width="1" height="26"/>
<rect x="302" y="157" width="1" height="26"/>
<rect x="314" y="157" width="1" height="26"/>
<rect x="345" y="157" width="1" height="26"/>
<rect x="357" y="157" width="1" height="26"/>
<rect x="388" y="157" width="1" height="26"/>
<rect x="271" y="183" width="32" height="1"/>
<rect x="314" y="183" width="32" height="1"/>
<rect x="357" y="183" width="32" height="1"/>
<rect x="271" y="191" width="32" height="1"/>
<rect x="314" y="191" width="32" height="1"/>
<rect x="357" y="191" width="32" height="1"/>
<rect x="271" y="192" width="1" height="26"/>
<rect x="302" y="192" width="1" height="26"/>
<rect x="314" y="192" width="1" height="26"/>
<rect x="345" y="192" width="1" height="26"/>
<rect x="357" y="192" width="1" height="26"/>
<rect x="388" y="192" width="1" height="26"/>
<rect x="271" y="218" width="32" height="1"/>
<rect x="314" y="218" width="32" height="1"/>
<rect x="357" y="218" width="32" height="1"/>
</g>
<g fill="#FF5555">
<rect x="264" y="255" width="3" height="1"/>
<rect x="269" y="255" width="2" height="2"/>
<rect x="280" y="255" width="7" height="1"/>
<rect x="296" y="255" width="4" height="1"/>
<rect x="312" y="255" width="2" height="6"/>
<rect x="317" y="255" width="2" height="6"/>
<rect x="329" y="255" width="5" height="1"/>
<rect x="344" y="255" width="6" height="1"/>
<rect x="363" y="255" width="1" height="1"/>
<rect x="377" y="255" width="6" height="2"/>
<rect x="392" y="255" width="2" height="4"/>
<rect x="397" y="255" width="2" height="4"/>
<rect x="265" y="256" width="2" height="3"/>
<rect x="281" y="256" width="2" height="3"/>
<rect x="285" y="256" width="2" height="1"/>
<rect x="297" y="256" width="2" height="7"/>
<rect x="328" y="256" width="2" height="7"/>
<rect x="333" y="256" width="2" height="7"/>
<rect x="345" y="256" width="2" height="3"/>
<rect x="349" y="256" width="2" height="3"/>
<rect x="362" y="256" width="3" height="1"/>
<rect x="268" y="257" width="2" height="2"/>
<rect x="286" y="257" width="1" height="1"/>
<rect x="361" y="257" width="2" height="1"/>
<rect x="364" y="257" width="2" height="1"/>
<rect x="377" y="257" width="1" height="1"/>
<rect x="379" y="257" width="2" height="6"/>
<rect x="382" y="257" width="1" height="1"/>
<rect x="284" y="258" width="1" height="1"/>
<rect x="360" y="258" width="2" height="2"/>
<rect x="365" y="258" width="2" height="2"/>
<rect x="265" y="259" width="4" height="1"/>
<rect x="281" y="259" width="4" height="1"/>
<rect x="345" y="259" width="5" height="1"/>
<rect x="392" y="259" width="7" height="1"/>
<rect x="265" y="260" width="2" height="3"/>
<rect x="268" y="260" width="2" height="2"/>
<rect x="281" y="260" width="2" height="3"/>
<rect x="284" y="260" width="1" height="1"/>
<rect x="345" y="260" width="2" height="3"/>
<rect x="348" y="260" width="2" height="1"/>
<rect x="360" y="260" width="7" height="1"/>
<rect x="392" y="260" width="2" height="4"/>
<rect x="397" y="260" width="2" height="4"/>
<rect x="286" y="261" width="1" height="1"/>
<rect x="302" y="261" width="1" height="1"/>
<rect x="313" y="261" width="2" height="1"/>
<rect x="316" y="261" width="2" height="1"/>
<rect x="349" y="261" width="2" height="3"/>
<rect x="360" y="261" width="2" height="3"/>
<rect x="365" y="261" width="2" height="3"/>
<rect x="269" y="262" width="2" height="2"/>
<rect x="285" y="262" width="2" height="1"/>
<rect x="301" y="262" width="2" height="1"/>
<rect x="314" y="262" width="3" height="1"/>
<rect x="264" y="263" width="3" height="1"/>
<rect x="280" y="263" width="7" height="1"/>
<rect x="296" y="263" width="7" height="1"/>
<rect x="315" y="263" width="1" height="1"/>
<rect x="329" y="263" width="5" height="1"/>
<rect x="344" y="263" width="3" height="1"/>
<rect x="378" y="263" width="4" height="1"/>
</g>
<g fill="#FF55FF">
<rect x="283" y="129" width="2" height="1"/>
<rect x="329" y="129" width="5" height="1"/>
<rect x="369" y="129" width="5" height="1"/>
<rect x="282" y="130" width="3" height="1"/>
<rect x="328" y="130" width="2" height="1"/>
<rect x="333" y="130" width="2" height="2"/>
<rect x="368" y="130" width="2" height="1"/>
<rect x="373" y="130" width="2" height="3"/>
<rect x="281" y="131" width="4" height="1"/>
<rect x="283" y="132" width="2" height="5"/>
<rect x="332" y="132" width="2" height="1"/>
<rect x="331" y="133" width="2" height="1"/>
<rect x="370" y="133" width="4" height="1"/>
<rect x="330" y="134" width="2" height="1"/>
<rect x="373" y="134" width="2" height="3"/>
<rect x="329" y="135" width="2" height="1"/>
<rect x="328" y="136" width="2" height="1"/>
<rect x="333" y="136" width="2" height="1"/>
<rect x="368" y="136" width="2" height="1"/>
<rect x="281" y="137" width="6" height="1"/>
<rect x="328" y="137" width="7" height="1"/>
<rect x="369" y="137" width="5" height="1"/>
<rect x="284" y="171" width="2" height="1"/>
<rect x="328" y="171" width="7" height="1"/>
<rect x="370" y="171" width="3" height="1"/>
<rect x="283" y="172" width="3" height="1"/>
<rect x="328" y="172" width="2" height="3"/>
<rect x="369" y="172" width="2" height="1"/>
<rect x="282" y="173" width="4" height="1"/>
<rect x="368" y="173" width="2" height="2"/>
<rect x="281" y="174" width="2" height="1"/>
<rect x="284" y="174" width="2" height="2"/>
<rect x="280" y="175" width="2" height="1"/>
<rect x="328" y="175" width="6" height="1"/>
<rect x="368" y="175" width="6" height="1"/>
<rect x="280" y="176" width="7" height="1"/>
<rect x="333" y="176" width="2" height="3"/>
<rect x="368" y="176" width="2" height="3"/>
<rect x="373" y="176" width="2" height="3"/>
<rect x="284" y="177" width="2" height="2"/>
<rect x="328" y="178" width="2" height="1"/>
<rect x="283" y="179" width="4" height="1"/>
<rect x="329" y="179" width="5" height="1"/>
<rect x="369" y="179" width="5" height="1"/>
<rect x="280" y="199" width="7" height="1"/>
<rect x="329" y="199" width="5" height="1"/>
<rect x="369" y="199" width="5" height="1"/>
<rect x="280" y="200" width="2" height="1"/>
<rect x="285" y="200" width="2" height="2"/>
<rect x="328" y="200" width="2" height="3"/>
<rect x="333" y="200" width="2" height="3"/>
<rect x="368" y="200" width="2" height="3"/>
<rect x="373" y="200" width="2" height="3"/>
<rect x="284" y="202" width="2" height="1"/>
<rect x="283" y="203" width="2" height="1"/>
<rect x="329" y="203" width="5" height="1"/>
<rect x="369" y="203" width="6" height="1"/>
<rect x="282" y="204" width="2" height="4"/>
<rect x="328" y="204" width="2" height="3"/>
<rect x="333" y="204" width="2" height="3"/>
<rect x="373" y="204" width="2" height="2"/>
<rect x="372" y="206" width="2" height="1"/>
<rect x="329" y="207" width="5" height="1"/>
<rect x="369" y="207" width="4" height="1"/>
</g>
<g fill="#FFFFFF">
<rect x="299" y="101" width="2" height="1"/>
<rect x="305" y="101" width="5" height="1"/>
<rect x="322" y="101" width="3" height="1"/>
<rect x="330" y="101" width="3" height="1"/>
<rect x="346" y="101" width="3" height="1"/>
<rect x="355" y="101" width="2" height="1"/>
<rect x="368" y="101" width="6" height="1"/>
<rect x="376" y="101" width="2" height="1"/>
<rect x="381" y="101" width="2" height="1"/>
<rect x="298" y="102" width="3" height="1"/>
<rect x="304" y="102" width="2" height="1"/>
<rect x="309" y="102" width="2" height="2"/>
<rect x="315" y="102" width="2" height="2"/>
<rect x="321" y="102" width="2" height="1"/>
<rect x="324" y="102" width="2" height="1"/>
<rect x="329" y="102" width="2" height="1"/>
<rect x="332" y="102" width="2" height="1"/>
<rect x="339" y="102" width="2" height="2"/>
<rect x="345" y="102" width="2" height="1"/>
<rect x="348" y="102" width="2" height="1"/>
<rect x="354" y="102" width="3" height="1"/>
<rect x="369" y="102" width="2" height="3"/>
<rect x="373" y="102" width="2" height="3"/>
<rect x="376" y="102" width="3" height="1"/>
<rect x="380" y="102" width="3" height="1"/>
<rect x="297" y="103" width="4" height="1"/>
<rect x="320" y="103" width="2" height="5"/>
<rect x="325" y="103" width="2" height="5"/>
<rect x="328" y="103" width="2" height="5"/>
<rect x="333" y="103" width="2" height="5"/>
<rect x="344" y="103" width="2" height="5"/>
<rect x="349" y="103" width="2" height="5"/>
<rect x="353" y="103" width="4" height="1"/>
<rect x="376" y="103" width="7" height="1"/>
<rect x="299" y="104" width="2" height="5"/>
<rect x="308" y="104" width="2" height="1"/>
<rect x="355" y="104" width="2" height="5"/>
<rect x="376" y="104" width="2" height="6"/>
<rect x="379" y="104" width="1" height="1"/>
<rect x="381" y="104" width="2" height="6"/>
<rect x="307" y="105" width="2" height="1"/>
<rect x="323" y="105" width="1" height="1"/>
<rect x="331" y="105" width="1" height="1"/>
<rect x="347" y="105" width="1" height="1"/>
<rect x="369" y="105" width="5" height="1"/>
<rect x="306" y="106" width="2" height="1"/>
<rect x="369" y="106" width="2" height="3"/>
<rect x="305" y="107" width="2" height="1"/>
<rect x="315" y="107" width="2" height="2"/>
<rect x="339" y="107" width="2" height="2"/>
<rect x="304" y="108" width="2" height="1"/>
<rect x="309" y="108" width="2" height="1"/>
<rect x="321" y="108" width="2" height="1"/>
<rect x="324" y="108" width="2" height="1"/>
<rect x="329" y="108" width="2" height="1"/>
<rect x="332" y="108" width="2" height="1"/>
<rect x="345" y="108" width="2" height="1"/>
<rect x="348" y="108" width="2" height="1"/>
<rect x="297" y="109" width="6" height="1"/>
<rect x="304" y="109" width="7" height="1"/>
<rect x="322" y="109" width="3" height="1"/>
<rect x="330" y="109" width="3" height="1"/>
<rect x="346" y="109" width="3" height="1"/>
<rect x="353" y="109" width="6" height="1"/>
<rect x="368" y="109" width="4" height="1"/>
</g>
</g>
</svg>
)svg";
  // Copies only the pointer and length, not the drawing. The static on kLogo is not needed for the
  // characters, which a string literal keeps anyway; it keeps the view itself from being made
  // again on each call.
  return kLogo;
}

}  // namespace kc::recipe
