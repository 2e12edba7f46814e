/*
 * Turns the XML text of an export into an OsmDocument. The file is read whole and parsed in place
 * by rapidxml, then OsmWalker visits the elements in document order. Entering a node or way puts a
 * record on a stack, the tags and refs inside fill the record on top, and leaving the element
 * moves it into the document. Finish then sorts the nodes by id, which FindNode relies on. Refs
 * are stored as plain ids and not looked up here, so a way may precede its nodes.
 */
#include "tools/generator/OsmReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <rapidxml/rapidxml.hpp>

#include "common/TextUtils.h"
#include "tools/generator/NumberText.h"

namespace tvogen {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;

std::string NameOf(const XmlNode* ptrNode) {
    return std::string(ptrNode->name(), ptrNode->name_size());
}
std::string NameOf(const XmlAttribute* ptrAttr) {
    return std::string(ptrAttr->name(), ptrAttr->name_size());
}
std::string ValueOf(const XmlAttribute* ptrAttr) {
    return std::string(ptrAttr->value(), ptrAttr->value_size());
}

// rapidxml keeps character data as child nodes too; these are skipped, so the walk sees elements
// only. Returns nullptr when there is no element child.
const XmlNode* FirstElement(const XmlNode* ptrNode) {
    const XmlNode* child = ptrNode->first_node();
    while (child != nullptr && child->type() != rapidxml::node_element) {
        child = child->next_sibling();
    }
    return child;
}

const XmlNode* NextElement(const XmlNode* ptrNode) {
    const XmlNode* next = ptrNode->next_sibling();
    while (next != nullptr && next->type() != rapidxml::node_element) {
        next = next->next_sibling();
    }
    return next;
}

// The node or way whose element the walk is inside; tags and node refs apply to the innermost one.
struct OpenRecord {
    // Tells which of the two members below is in use; the other keeps its defaults.
    bool bIsNode = true;
    OsmNode node;
    OsmWay way;
};

class OsmWalker {
  public:
    explicit OsmWalker(LogHandler& log) : log_(log) {}

    // Depth-first in document order without recursion, so deeply nested input cannot exhaust the stack.
    void Walk(const XmlNode* ptrDocument) {
        const XmlNode* current = FirstElement(ptrDocument);
        while (current != nullptr) {
            // For a node holding one tag, followed by a way, the calls are Enter node, Enter tag,
            // Leave tag, Leave node, Enter way.
            Enter(current);
            if (const XmlNode* child = FirstElement(current)) {
                current = child;
                continue;
            }
            // Reached at an element without element children. Climbs until some ancestor has a
            // next sibling, leaving each finished element exactly once on the way.
            while (current != nullptr) {
                Leave(current);
                if (const XmlNode* next = NextElement(current)) {
                    current = next;
                    break;
                }
                current = current->parent();
                // The document itself was never entered, so it must not be left; reaching it ends
                // both loops.
                if (current == ptrDocument) {
                    current = nullptr;
                }
            }
        }
    }

    OsmDocument Finish() {
        // A stable sort keeps nodes with equal ids in document order, so FindNode returns the
        // first of them.
        std::stable_sort(doc_.vctNodes.begin(), doc_.vctNodes.end(),
                         [](const OsmNode& a, const OsmNode& b) { return a.ulId < b.ulId; });
        // Moves the result out, so this can be called only once per walker.
        return std::move(doc_);
    }

  private:
    // Tags and refs outside an open node or way are ignored, for example the tags of a relation,
    // as are refs directly inside a node.
    void Enter(const XmlNode* ptrElement) {
        const std::string name = NameOf(ptrElement);
        if (name == "node") {
            log_.Verbose("Processing node definition...");
            open_.push_back(OpenRecord{});
            ReadNodeAttributes(ptrElement, open_.back().node);
        } else if (name == "way") {
            log_.Verbose("Processing way...");
            OpenRecord record;
            record.bIsNode = false;
            if (const XmlAttribute* id = ptrElement->first_attribute("id")) {
                record.way.strId = ValueOf(id);
            }
            open_.push_back(std::move(record));
        } else if (name == "tag" && !open_.empty()) {
            if (open_.back().bIsNode) {
                ReadNodeTag(ptrElement, open_.back().node);
            } else {
                ReadWayTag(ptrElement, open_.back().way);
            }
        } else if (name == "nd" && !open_.empty() && !open_.back().bIsNode) {
            ReadNodeRef(ptrElement, open_.back().way);
        }
    }

    // Must mirror Enter: the same two element names that push a record there pop one here, so the
    // top record belongs to the element being left.
    void Leave(const XmlNode* ptrElement) {
        const std::string name = NameOf(ptrElement);
        if ((name != "node" && name != "way") || open_.empty()) {
            return;
        }
        if (open_.back().bIsNode) {
            doc_.vctNodes.push_back(std::move(open_.back().node));
        } else {
            doc_.vctWays.push_back(std::move(open_.back().way));
        }
        open_.pop_back();
    }

    // An absent attribute leaves its default of 0. A malformed number throws out of the whole
    // walk, so no partial document is returned.
    void ReadNodeAttributes(const XmlNode* ptrElement, OsmNode& node) {
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(attr);
            log_.Verbose("\tNode Property: Name: " + name + " Value: " + value);
            if (name == "id") {
                node.ulId = ParseUInt64(value);
            } else if (name == "lat") {
                node.dblLat = ParseDouble(value);
            } else if (name == "lon") {
                node.dblLon = ParseDouble(value);
            }
        }
    }

    // Attributes are handled in the order written, so a value counts only when k stands before v.
    // With several z_value tags the last one sets the speed, while the pieces of several
    // descriptions add up.
    void ReadNodeTag(const XmlNode* ptrElement, OsmNode& node) {
        log_.Verbose("\tProcessing tag in node...");
        std::string key;
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(attr);
            log_.Verbose("\t\tNode Tag Property: Name: " + name + " Value: " + value);
            if (name == "k") {
                key = value;
            } else if (name == "v" && key == "z_value") {
                log_.Verbose("\t\t\tSetting node speed to " + value);
                node.fltSpeed = ParseFloat(value);
            } else if (name == "v" && key == "description") {
                AddProperties(value, "node", node.vctProperties);
            }
        }
    }

    // Works like ReadNodeTag, with k before v, but a way takes only its description.
    void ReadWayTag(const XmlNode* ptrElement, OsmWay& way) {
        log_.Verbose("\tProcessing tag in way...");
        std::string key;
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(attr);
            log_.Verbose("\t\tWay Tag Property: Name: " + name + " Value: " + value);
            if (name == "k") {
                key = value;
            } else if (name == "v" && key == "description") {
                AddProperties(value, "way", way.vctProperties);
            }
        }
    }

    void ReadNodeRef(const XmlNode* ptrElement, OsmWay& way) {
        log_.Verbose("\tProcessing node ref (nd) in way...");
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(attr);
            log_.Verbose("\t\tWay Node Property: Name: " + name + " Value: " + value);
            if (name == "ref") {
                log_.Verbose("\t\t\tAdding node " + value + " to way...");
                // Repeated refs are kept, which a closed loop needs: its last waypoint may be the
                // same node as its first.
                way.vctNodeIds.push_back(ParseUInt64(value));
            }
        }
    }

    // A description holds several commands separated by ';'.
    void AddProperties(const std::string& strValue, const char* strOwner,
                       std::vector<std::string>& vctProperties) {
        std::vector<std::string> pieces = TokenizeString(strValue, {';'});
        log_.Verbose("\t\t\tGot " + std::to_string(pieces.size()) + " " + strOwner + " properties");
        for (std::string& piece : pieces) {
            // Logged before the move, which leaves the piece without a defined value.
            log_.Verbose("\t\t\t\t" + piece);
            vctProperties.push_back(std::move(piece));
        }
    }

    LogHandler& log_;
    OsmDocument doc_;
    // Used as a stack with the innermost open node or way at the back.
    std::vector<OpenRecord> open_;
};

// 1-based line of a position inside the parsed buffer, for parse-error messages.
std::size_t LineAt(const std::string& strText, const char* strWhere) {
    const char* begin = strText.data();
    // Returns 0 for a position outside the buffer, which the caller takes as unknown. The text
    // must therefore be the very buffer that was parsed, not a copy.
    if (strWhere == nullptr || strWhere < begin || strWhere > begin + strText.size()) {
        return 0;
    }
    return 1 + static_cast<std::size_t>(std::count(begin, strWhere, '\n'));
}

}  // namespace

OsmDocument ParseOsmText(std::string strText, const std::string& strWhere, LogHandler& log) {
    // rapidxml parses in place and stops at the terminating zero.
    std::string buffer = std::move(strText);
    buffer.push_back('\0');
    // The XML tree points into buffer, so buffer must stay alive and unchanged until the walk is
    // done. The returned document holds its own strings and does not depend on either.
    rapidxml::xml_document<char> document;
    try {
        document.parse<rapidxml::parse_default>(&buffer[0]);
    } catch (const rapidxml::parse_error& error) {
        std::size_t line = LineAt(buffer, error.where<char>());
        std::string message = error.what();
        if (line > 0) {
            message += " (line " + std::to_string(line) + " of " + strWhere + ")";
        }
        throw std::runtime_error(message);
    }
    OsmWalker walker(log);
    walker.Walk(&document);
    return walker.Finish();
}

OsmDocument ReadOsmFile(const std::filesystem::path& pathFile, LogHandler& log) {
    // Binary mode hands the bytes to the parser without line-end translation.
    std::ifstream in(pathFile, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open file " + pathFile.string());
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read file " + pathFile.string());
    }
    return ParseOsmText(std::move(text), pathFile.string(), log);
}

}  // namespace tvogen
