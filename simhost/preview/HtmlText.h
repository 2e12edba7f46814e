// Text placed into the preview page. Names and paths come from scenery files and the command line, so
// every piece of them is escaped for where it goes: HTML text and attributes (SVG included), or a JSON
// string inside an inline script, where "</script>" must not end the script early.
#pragma once

#include <string>

// &, <, >, " and ' as character references; control characters other than tab and line feed (which a
// page cannot show and XML forbids) as U+FFFD.
std::string HtmlEscape(const std::string& strText);

// A JSON string literal, quotes included, safe inside <script>: <, >, & and the two line separators that
// end a JavaScript line are written as \u escapes.
std::string JsonString(const std::string& strText);

// A number with at most `decimals` decimals and no trailing zeros, '.' as the decimal point whatever the
// locale; non-finite values as "0" (the page never needs them, and they are not valid SVG or JSON).
std::string PageNumber(double dblValue, int intDecimals);
