#include "tools/generator/OsmReader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <rapidxml/rapidxml.hpp>

#include "common/RegularFile.h"
#include "common/TextUtils.h"
#include "tools/generator/NumberText.h"
#include "tools/generator/XmlText.h"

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

// 1-based line of a position inside the parsed buffer, for error messages.
std::size_t LineAt(const char* chrBegin, std::size_t ulSize, const char* strWhere) {
    if (strWhere == nullptr || strWhere < chrBegin || strWhere > chrBegin + ulSize) {
        return 0;
    }
    return 1 + static_cast<std::size_t>(std::count(chrBegin, strWhere, '\n'));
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
    OsmWalker(const std::string& strText, const std::string& strWhere, LogHandler& log)
        : text_(strText), where_(strWhere), log_(log) {}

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
                record.way.strId = ValueOf(ptrElement, id);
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

    // Where an element is, for messages: "node 5 (line 12 of doc.osm)".
    std::string Place(const XmlNode* ptrElement) const {
        const XmlNode* owner = ptrElement;
        while (owner != nullptr && NameOf(owner) != "node" && NameOf(owner) != "way") {
            owner = owner->parent();
        }
        std::string place = owner != nullptr ? NameOf(owner) : NameOf(ptrElement);
        if (owner != nullptr) {
            if (const XmlAttribute* id = owner->first_attribute("id")) {
                place += " " + std::string(id->value(), id->value_size());
            }
        }
        const std::size_t line = LineAt(text_.data(), text_.size(), ptrElement->name());
        return place + " (line " + std::to_string(line) + " of " + where_ + ")";
    }

    std::string ValueOf(const XmlNode* ptrElement, const XmlAttribute* ptrAttr) const {
        try {
            return DecodeXmlValue(ptrAttr->value(), ptrAttr->value_size());
        } catch (const XmlTextError& error) {
            throw XmlTextError(Place(ptrElement) + ": " + NameOf(ptrAttr) + ": " + error.what());
        }
    }

    // A coordinate or a speed, named with its node when it cannot be read; one that is not a finite number
    // would reach the files as "nan" or "inf", which no waypoint can be.
    template <typename Number>
    Number ParseNumber(const XmlNode* ptrElement, const std::string& strName, const std::string& strValue,
                       Number (*fnParse)(const std::string&)) const {
        const std::string what = Place(ptrElement) + ": " + strName + " \"" + strValue + "\"";
        Number value = 0;
        try {
            value = fnParse(strValue);
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument(what + " is no finite number (" + error.what() + ")");
        } catch (const std::out_of_range& error) {
            throw std::out_of_range(what + " is out of range (" + error.what() + ")");
        }
        if (!std::isfinite(value)) {
            throw std::invalid_argument(what + " is no finite number");
        }
        return value;
    }

    void ReadNodeAttributes(const XmlNode* ptrElement, OsmNode& node) {
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(ptrElement, attr);
            log_.Verbose("\tNode Property: Name: " + name + " Value: " + value);
            if (name == "id") {
                node.ulId = ParseUInt64(value);
            } else if (name == "lat") {
                node.dblLat = ParseNumber<double>(ptrElement, name, value, ParseDouble);
            } else if (name == "lon") {
                node.dblLon = ParseNumber<double>(ptrElement, name, value, ParseDouble);
            }
        }
    }

    void ReadNodeTag(const XmlNode* ptrElement, OsmNode& node) {
        log_.Verbose("\tProcessing tag in node...");
        std::string key;
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(ptrElement, attr);
            log_.Verbose("\t\tNode Tag Property: Name: " + name + " Value: " + value);
            if (name == "k") {
                key = value;
            } else if (name == "v" && key == "z_value") {
                log_.Verbose("\t\t\tSetting node speed to " + value);
                node.fltSpeed = ParseNumber<float>(ptrElement, "z_value", value, ParseFloat);
            } else if (name == "v" && key == "description") {
                AddProperties(value, "node", node.vctProperties);
            }
        }
    }

    void ReadWayTag(const XmlNode* ptrElement, OsmWay& way) {
        log_.Verbose("\tProcessing tag in way...");
        std::string key;
        for (const XmlAttribute* attr = ptrElement->first_attribute(); attr; attr = attr->next_attribute()) {
            const std::string name = NameOf(attr);
            const std::string value = ValueOf(ptrElement, attr);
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
            const std::string value = ValueOf(ptrElement, attr);
            log_.Verbose("\t\tWay Node Property: Name: " + name + " Value: " + value);
            if (name == "ref") {
                log_.Verbose("\t\t\tAdding node " + value + " to way...");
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

    const std::string& text_;  // the parsed buffer, for line numbers
    const std::string& where_;
    LogHandler& log_;
    OsmDocument doc_;
    // Used as a stack with the innermost open node or way at the back.
    std::vector<OpenRecord> open_;
};

// The exports of the largest airports run to a few megabytes; the parser needs a few times the file.
constexpr std::size_t kMaxExportBytes = 256 * kMebibyte;

}  // namespace

OsmDocument ParseOsmText(std::string strText, const std::string& strWhere, LogHandler& log) {
    // rapidxml parses in place and stops at the terminating zero.
    std::string buffer = std::move(strText);
    try {
        CheckXmlNesting(buffer);
    } catch (const XmlTextError& error) {
        throw XmlTextError(std::string(error.what()) + " (" + strWhere + ")");
    }
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        // Values are decoded by the walker, which expands only what XML defines.
        document.parse<rapidxml::parse_no_entity_translation>(&buffer[0]);
    } catch (const rapidxml::parse_error& error) {
        std::size_t line = LineAt(buffer.data(), buffer.size(), error.where<char>());
        std::string message = error.what();
        if (line > 0) {
            message += " (line " + std::to_string(line) + " of " + strWhere + ")";
        }
        throw std::runtime_error(message);
    }
    OsmWalker walker(buffer, strWhere, log);
    walker.Walk(&document);
    return walker.Finish();
}

OsmDocument ReadOsmFile(const std::filesystem::path& pathFile, LogHandler& log) {
    RegularFile file = ReadRegularFile(pathFile, kMaxExportBytes);
    if (!file.bOk) {
        if (file.strError.rfind("cannot be opened", 0) == 0) {
            throw std::runtime_error("cannot open file " + pathFile.string());
        }
        throw std::runtime_error("cannot read file " + pathFile.string() + ": it " + file.strError);
    }
    return ParseOsmText(std::move(file.strText), pathFile.string(), log);
}

}  // namespace tvogen
