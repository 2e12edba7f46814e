// The export's XML as the generator trusts it: rapidxml parses nested elements by recursion, so the depth is
// checked before it runs, and attribute values are decoded here rather than by rapidxml, so that only what
// XML itself defines is expanded and nothing can put a line break into a line of Objects.tvo.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace tvogen {

// A WED export nests three deep (osm, node, tag); this leaves room for any editor and stays far from the
// stack a recursive parser needs.
constexpr std::size_t kMaxXmlDepth = 100;

class XmlTextError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws when elements nest deeper than ulMaxDepth, naming the line. Malformed XML passes: the parser
// reports it with its own message.
void CheckXmlNesting(const std::string& strText, std::size_t ulMaxDepth = kMaxXmlDepth);

// An attribute value as written (entities not yet translated): the five named entities and character
// references are decoded; any other entity, and a character reference to a control character, throws
// with a reason; a tab, carriage return or line feed written as such becomes a space, as XML reads values.
std::string DecodeXmlValue(const char* chrValue, std::size_t ulSize);

}  // namespace tvogen
