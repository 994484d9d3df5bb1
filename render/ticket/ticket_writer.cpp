/*
 * Turns a binary special-pages summary into XML text. The summary is decoded into records first,
 * then maps from numeric codes to ticket values are built from the description, and RecordWriter
 * walks the records and looks their codes up in those maps, so the maps must be filled before it
 * runs. The text grows in a local string and reaches the caller and the writer's cache only once
 * every record is written. The writer struct carries the records, maps, booklet flag and finished
 * text between these steps, and borrows its reader, which must outlive the calls.
 */
#include "render/ticket/ticket_writer.h"

#include <cerrno>
#include <cstdlib>

#include "framework/model/device_model_mgr.h"

namespace {

using Qzpf::SPSummaryItem;

// Takes a whole decimal number from 0 to 65535: "256" passes, while "", "-1", "65536" and "12x"
// are refused. On refusal *code is left as it was.
bool ToCode(const std::string& text, uint16_t* code) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno but does not reset it on success, so a stale error
    // would refuse a good number.
    errno = 0;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < 0 || n > 0xFFFF) return false;
    *code = static_cast<uint16_t>(n);
    return true;
}

// Options of `listFeature` whose "*Value:" in `codeFeature` gives the code.
template <typename Entry>
void BuildMap(TicketDescription* reader, const std::string& listFeature,
              const std::string& codeFeature, std::map<uint16_t, Entry>* map,
              Entry (*make)(TicketDescription*, const std::string&, const std::string&, bool*)) {
    std::vector<std::string> options;
    // A feature without an option list leaves its map empty; what that means is decided where the
    // map is read.
    if (!reader->GetOptionNames(listFeature, &options)) return;
    for (const std::string& option : options) {
        std::string value;
        uint16_t code = 0;
        // The option name taken from the list feature must also exist in the code feature. An
        // option without a usable code is passed over and does not stop the others.
        if (!reader->GetOptionKeyword(codeFeature, option, "*Value:", &value) ||
            !ToCode(value, &code))
            continue;
        bool ok = false;
        Entry entry = make(reader, listFeature, option, &ok);
        // emplace keeps an entry that is already there, so when two options share a code, the
        // first in description order wins.
        if (ok) map->emplace(code, entry);
    }
}

// Both keywords are needed. If one is missing, BuildMap drops the half-filled entry and the code
// counts as unknown.
TICKET_VALUE MakeValue(TicketDescription* reader, const std::string& feature,
                       const std::string& option, bool* ok) {
    TICKET_VALUE v;
    *ok = reader->GetOptionKeyword(feature, option, "*QJTFSyntax:", &v.syntax) &&
          reader->GetOptionKeyword(feature, option, "*QJTFValue:", &v.value);
    return v;
}

// Keeps the option name itself, for maps whose entries are later compared with names such as "On"
// or used to look up more keywords. The unused parameters are there to match the signature
// BuildMap expects.
std::string MakeKeyword(TicketDescription*, const std::string&, const std::string& option,
                        bool* ok) {
    *ok = true;
    return option;
}

// The media of a record.
struct Media {
    // The size, type, colour and tray are codes to be looked up in the writer's maps; width and
    // height count only when the size code stands for "SpecifySize".
    uint16_t paperSize;
    uint16_t width;  // tenths of a millimetre
    uint16_t height;
    uint8_t paperType;
    uint8_t paperColour;
    uint16_t tray;
};

// Brings the three record layouts to one shape, so MediaCollection need not know the kind. The
// values are matched to Media by position, so a change in the order of its fields must be made in
// each return here too.
Media MediaOf(const SPSummaryItem& item) {
    switch (item.kind) {
        case Qzpf::kSPKindInsert: {
            const auto& i = item.insert;
            return {i.paperSize, i.customWidth, i.customLength,
                    i.paperType, i.paperColor,  i.inserterTray};
        }
        case Qzpf::kSPKindException: {
            const auto& e = item.exception;
            return {e.paperSize, e.customWidth, e.customLength, e.paperType, e.paperColor, e.tray};
        }
        default: {
            const auto& c = item.cover;
            return {c.paperSize, c.customWidth, c.customLength,
                    c.paperType, c.paperColor,  c.inserterTray};
        }
    }
}

// Appends to a string it does not own. When Write returns false the string may end inside open
// elements, so the caller has to drop it.
class RecordWriter {
  public:
    RecordWriter(QJTF_TICKET_WRITER* w, std::string* out) : w_(w), out_(out) {}

    bool Write() {
        const std::vector<SPSummaryItem>& records = w_->records;
        // Zero stands for no open element: ElementOf has no name for it, so the first Close writes
        // nothing.
        uint8_t openKind = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            const SPSummaryItem& r = records[i];
            // Neighbouring inserts, or neighbouring overrides, go into one element as separate
            // values; covers get an element each. Insert, insert, override, insert therefore gives
            // three elements, the first with two values.
            const bool shared = r.kind == openKind &&
                                (r.kind == Qzpf::kSPKindInsert || r.kind == Qzpf::kSPKindException);
            if (!shared) {
                Close(openKind);
                if (!Open(r.kind)) return false;
                openKind = r.kind;
            }
            // The record is written before the look-ahead, so a back cover that opens the list is
            // still written. A skipped back cover does not touch openKind, so in a booklet the
            // inserts on either side of it share one element.
            if (!Content(r)) return false;
            // A back cover after a record of a booklet is left out.
            if (w_->booklet && i + 1 < records.size() &&
                records[i + 1].kind == Qzpf::kSPKindBackCover)
                ++i;
        }
        Close(openKind);
        return true;
    }

  private:
    // A null name means both an unknown kind, which makes Open fail, and no open element, which
    // makes Close do nothing.
    static const char* ElementOf(uint8_t kind) {
        switch (kind) {
            case Qzpf::kSPKindFrontCover:
                return "cover-front";
            case Qzpf::kSPKindBackCover:
                return "cover-back";
            case Qzpf::kSPKindInsert:
                return "insert-sheet";
            case Qzpf::kSPKindException:
                return "page-overrides";
            default:
                return nullptr;
        }
    }
    bool Open(uint8_t kind) {
        const char* name = ElementOf(kind);
        if (!name) return false;
        // Relies on the cover kinds having the lowest numbers. A cover is a single collection,
        // while inserts and overrides are sets whose members are the "value" elements written by
        // Content.
        WriteSyntaxAttribute(out_, name, kind <= Qzpf::kSPKindBackCover ? "collection" : "1setOf",
                             TicketIndent(2));
        return true;
    }
    void Close(uint8_t kind) {
        if (const char* name = ElementOf(kind)) WriteCloseTag(out_, name, TicketIndent(2));
    }
    void Leaf(const std::string& name, const std::string& syntax, const std::string& value,
              int level) {
        WriteLeafElement(out_, name, syntax, value, TicketIndent(level));
    }
    // A code without an entry leaves the element out and the ticket goes on, unlike the cover
    // type, which Content requires.
    void LeafFrom(const std::map<uint16_t, TICKET_VALUE>& map, uint16_t code,
                  const std::string& name, int level) {
        const auto it = map.find(code);
        if (it != map.end()) Leaf(name, it->second.syntax, it->second.value, level);
    }
    // Writes a set with one range in it, three levels deep: pages 2 to 5 become a lower-bound of 2
    // and an upper-bound of 5 inside one "value". A single page has both bounds equal.
    void Range(const std::string& name, uint16_t lower, uint16_t upper, int level) {
        WriteSyntaxAttribute(out_, name, "1setOf", TicketIndent(level));
        WriteSyntaxAttribute(out_, "value", "rangeOfInteger", TicketIndent(level + 1));
        Leaf("lower-bound", "integer", std::to_string(lower), level + 2);
        Leaf("upper-bound", "integer", std::to_string(upper), level + 2);
        WriteCloseTag(out_, "value", TicketIndent(level + 1));
        WriteCloseTag(out_, name, TicketIndent(level));
    }
    bool MediaCollection(const Media& media, int level) {
        WriteSyntaxAttribute(out_, "media-col", "collection", TicketIndent(level));
        const auto tray = w_->inserterTrays.find(media.tray);
        // The tray counts as the inserter when its code belongs to the option named "On". Its
        // sheets are then described as "interposer" alone, without colour or size.
        if (media.tray < 256 && tray != w_->inserterTrays.end() && tray->second == "On") {
            Leaf("media-type", "name", "interposer", level + 1);
        } else {
            LeafFrom(w_->paperTypes, media.paperType, "media-type", level + 1);
            LeafFrom(w_->paperColours, media.paperColour, "media-color", level + 1);
            // Each path of MediaSize returns true at present, so a size that cannot be resolved
            // shortens the ticket but does not fail it.
            if (!MediaSize(media, level + 1)) return false;
        }
        WriteCloseTag(out_, "media-col", TicketIndent(level));
        return true;
    }
    bool MediaSize(const Media& media, int level) {
        const auto size = w_->paperSizes.find(media.paperSize);
        if (size == w_->paperSizes.end()) return true;
        std::string syntax = "integer", x, y;
        if (size->second == "SpecifySize") {
            // Tenths of a millimetre become hundredths: 2100 (210 mm) is written as 21000. The
            // product is computed as int, so the largest 16-bit width, 65535, gives 655350 without
            // wrapping.
            x = std::to_string(media.width * 10);
            y = std::to_string(media.height * 10);
        } else {
            std::string value;
            if (!w_->reader->GetOptionKeyword("SPPaperSize", size->second,
                                              "*QJTFSyntax:", &syntax) ||
                !w_->reader->GetOptionKeyword("SPPaperSize", size->second, "*QJTFValue:", &value))
                return true;
            // Each search starts where the last one ended, and a failed one makes the later ones
            // fail too. In "(21000,29700)" the marks are at 0, 6 and 12, so x is the 5 characters
            // from 1 and y the 5 from 7. The parts are copied as text, not checked as numbers.
            const size_t open = value.find('('), comma = value.find(',', open),
                         close = value.find(')', comma);
            if (open == std::string::npos || comma == std::string::npos ||
                close == std::string::npos)
                return true;
            x = value.substr(open + 1, comma - open - 1);
            y = value.substr(comma + 1, close - comma - 1);
        }
        // The element is opened only after both dimensions are known, so an early return above
        // cannot leave it half written.
        WriteSyntaxAttribute(out_, "media-size", "collection", TicketIndent(level));
        Leaf("x-dimension", syntax, x, level + 1);
        Leaf("y-dimension", syntax, y, level + 1);
        WriteCloseTag(out_, "media-size", TicketIndent(level));
        return true;
    }
    bool Content(const SPSummaryItem& r) {
        constexpr int level = 3;
        switch (r.kind) {
            case Qzpf::kSPKindFrontCover:
            case Qzpf::kSPKindBackCover: {
                // The cover type is mandatory: a printing code without an entry fails the whole
                // ticket.
                const auto type = w_->coverPrinting.find(r.cover.printingOption);
                if (type == w_->coverPrinting.end()) return false;
                Leaf("cover-type", type->second.syntax, type->second.value, level);
                return MediaCollection(MediaOf(r), level);
            }
            case Qzpf::kSPKindInsert: {
                WriteSyntaxAttribute(out_, "value", "collection", TicketIndent(level));
                const auto position = w_->insertPositions.find(r.insert.insertOption);
                const bool before =
                    position != w_->insertPositions.end() && position->second == "Before";
                // "Before" overrides the stored page: a record with page 9 and that position is
                // written with 0. A position code without an entry uses the stored page.
                Leaf("insert-after-page-number", "integer",
                     std::to_string(before ? 0 : r.insert.pageAfter), level + 1);
                Leaf("insert-count", "integer", std::to_string(r.insert.sheetCount), level + 1);
                if (!MediaCollection(MediaOf(r), level + 1)) return false;
                WriteCloseTag(out_, "value", TicketIndent(level));
                return true;
            }
            case Qzpf::kSPKindException: {
                WriteSyntaxAttribute(out_, "value", "collection", TicketIndent(level));
                Range("input-documents", 1, 1, level + 1);
                Range("pages", r.exception.firstPage, r.exception.lastPage, level + 1);
                LeafFrom(w_->sides, r.exception.duplexOption, "sides", level + 1);
                if (!MediaCollection(MediaOf(r), level + 1)) return false;
                WriteCloseTag(out_, "value", TicketIndent(level));
                return true;
            }
            default:
                return false;
        }
    }

    QJTF_TICKET_WRITER* w_;
    std::string* out_;
};

}  // namespace

bool ManagerTicketDescription::GetSetting(const std::string& feature, std::string* value) {
    return manager_ && value && manager_->GetOption(feature, *value) == S_OK;
}

bool ManagerTicketDescription::GetOptionNames(const std::string& feature,
                                              std::vector<std::string>* options) {
    return manager_ && options && manager_->GetOptionNames(feature, *options, 0) == S_OK;
}

bool ManagerTicketDescription::GetOptionKeyword(const std::string& feature,
                                                const std::string& option,
                                                const std::string& keyword, std::string* value) {
    std::vector<std::string> values;
    // An empty list is treated as a missing keyword, since front() needs at least one element.
    // *value is set on success only.
    if (!manager_ || !value ||
        manager_->GetOptionAttributeValues(feature, option, keyword, values) != S_OK ||
        values.empty())
        return false;
    *value = values.front();
    return true;
}

// The line break comes before the tag, so nothing follows the last one. Level 2 gives CR LF and
// two tabs; the level must not be negative, because it is cast to an unsigned count.
std::string TicketIndent(int level) {
    return "\r\n" + std::string(static_cast<size_t>(level), '\t');
}

// Works in one pass over the input, so the ampersands it adds are not escaped again. Other bytes,
// including those of UTF-8 sequences, pass through unchanged.
std::string EscapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

void WriteXmlDeclaration(std::string* out, const std::string& attributes) {
    *out += "<?xml " + attributes + "?>";
}

// The name is written as it is, which lets callers put attributes after it; text from the
// description must be escaped before it gets here.
void WriteOpenTag(std::string* out, const std::string& name, const std::string& indent) {
    *out += indent + "<" + name + ">";
}

void WriteSyntaxAttribute(std::string* out, const std::string& name, const std::string& syntax,
                          const std::string& indent) {
    WriteOpenTag(out, name + " syntax=\"" + EscapeXml(syntax) + "\"", indent);
}

void WriteCloseTag(std::string* out, const std::string& name, const std::string& indent) {
    *out += indent + "</" + name + ">";
}

void WriteLeafElement(std::string* out, const std::string& name, const std::string& syntax,
                      const std::string& value, const std::string& indent) {
    WriteSyntaxAttribute(out, name, syntax, indent);
    *out += EscapeXml(value);
    // The empty indent keeps the closing tag right behind the value; a line break there would
    // become part of the element's text.
    WriteCloseTag(out, name, "");
}

void BuildTicketMaps(QJTF_TICKET_WRITER* w) {
    if (!w || !w->reader) return;
    // Types and colours take their names and ticket values from one feature and their codes from
    // its "SP" counterpart; the other maps use one feature for both.
    BuildMap(w->reader, "PaperType", "SPPaperType", &w->paperTypes, MakeValue);
    BuildMap(w->reader, "PaperColor", "SPPaperColor", &w->paperColours, MakeValue);
    BuildMap(w->reader, "Duplex", "Duplex", &w->sides, MakeValue);
    BuildMap(w->reader, "CoverPrintingOptions", "CoverPrintingOptions", &w->coverPrinting,
             MakeValue);
    BuildMap(w->reader, "SPPaperSize", "SPPaperSize", &w->paperSizes, MakeKeyword);
    BuildMap(w->reader, "SPTray8Inserter", "SPTray8Inserter", &w->inserterTrays, MakeKeyword);
    BuildMap(w->reader, "InsertOptions", "InsertOptions", &w->insertPositions, MakeKeyword);
}

int WriteSpecialPagesTicket(QJTF_TICKET_WRITER* w, std::string* out, DWORD size,
                            const BYTE* summary) {
    if (!w || !w->reader || !out) return 0;
    // Checked before the summary, so a writer that has succeeded once ignores later summaries. A
    // failed call does not set the flag, and the next call starts again.
    if (w->built) {
        *out = w->ticket;
        return 1;
    }
    std::string layout, finishing;
    w->booklet = (w->reader->GetSetting("BookletLayout", &layout) && layout == "On") ||
                 (w->reader->GetSetting("BookletFinishing", &finishing) &&
                  (finishing == "FoldAndStaple" || finishing == "Fold"));
    Qzpf::CSPSummaryReader reader;
    if (!summary) return 0;
    // An earlier failed call may have left records behind.
    w->records.clear();
    if (reader.Decode(summary, size) == size) {
        // The summary is taken only if decoding accounts for all its bytes; the records then run
        // up to the end marker or until the reader has no more.
        for (SPSummaryItem item; reader.Next(item) && item.kind != Qzpf::kSPKindEnd;)
            w->records.push_back(item);
    } else if (size <= 4 || summary[4] != Qzpf::kSPKindEnd) {
        // Not a list that ends before its first record.
        return 0;
    }
    std::string text;
    // No records is a success with an empty text, and the maps are not built for it.
    if (!w->records.empty()) {
        BuildTicketMaps(w);
        WriteXmlDeclaration(&text, "version=\"1.0\" encoding=\"UTF-8\"");
        WriteOpenTag(&text, "qjtf version=\"1.0\" mkrv-version=\"2.06\" xml:lang=\"en-US\"",
                     TicketIndent(0));
        WriteOpenTag(&text, "job-template-attributes", TicketIndent(1));
        // Returning here leaves *out, the cached ticket and the built flag as they were.
        if (!RecordWriter(w, &text).Write()) return 0;
        WriteCloseTag(&text, "job-template-attributes", TicketIndent(1));
        WriteCloseTag(&text, "qjtf", TicketIndent(0));
    }
    w->ticket = text;
    w->built = true;
    *out = text;
    return 1;
}

bool AppendSpecialPagesTicket(Qzpf::CDeviceModelMgr* manager, std::string& text,
                              const BYTE* summary, DWORD size) {
    // Declared before the writer that points to it, and both last for this call, so no text is
    // cached from one job to the next.
    ManagerTicketDescription reader(manager);
    QJTF_TICKET_WRITER writer;
    writer.reader = &reader;
    std::string ticket;
    // A null manager is ruled out before the ticket is written, and an empty ticket counts as
    // nothing to append; in either case the job text stays unchanged.
    if (!manager || !WriteSpecialPagesTicket(&writer, &ticket, size, summary) || ticket.empty())
        return false;
    text += ticket;
    return true;
}
