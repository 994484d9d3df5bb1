// Prints a parse tree or a compiled image as an indented outline (and as a summary), one entry per
// line: the keyword, a blank and the value, indented two blanks per block level; an opened but
// empty block shows as " {}"; indentation stops growing at 64 levels. Control bytes in values are
// written as \r, \n, \t or \xNN so every entry stays on one line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace Qzpf {

class CDqdTree;
class CParseNode;
class IDqdImageView;

std::string DqdOutline(const CDqdTree& tree);
// The outline of the entries below `parent` (for a block), or of the whole
// tree for the root.
std::string DqdOutlineOf(const CParseNode& parent);
// A readable summary for people: global keywords, features with their
// options (the default marked), layout hierarchies with their elements and
// controls, and the number of constraint rules.
std::string DqdSummary(const CDqdTree& tree);
// The same, read straight from a compiled image (no parse tree is built).
std::string DqdOutline(const IDqdImageView& image);
std::string DqdSummary(const IDqdImageView& image);
// The summary handed to `write` in pieces of about `pieceBytes` (each ends
// at a line's end; the pieces joined are DqdSummary's text), so that a large
// description's summary is never held whole.
void DqdWriteSummary(const CDqdTree& tree, const std::function<void(std::string_view)>& write,
                     size_t pieceBytes = size_t{64} << 10);
void DqdWriteSummary(const IDqdImageView& image, const std::function<void(std::string_view)>& write,
                     size_t pieceBytes = size_t{64} << 10);
// A value as the outline writes it.
std::string DqdEscapeValue(std::string_view value);

}  // namespace Qzpf
