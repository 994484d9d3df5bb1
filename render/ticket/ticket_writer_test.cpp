/*
 * Checks the ticket writer against exact texts, refused summaries, awkward description values and
 * repeated calls. Small builders lay out records byte by byte, Summary frames them into one
 * buffer, and Ticket runs a fresh writer over it with a description held in tables. Lines then
 * makes line breaks and tabs visible, so the expected texts can be read and compared whole. Two
 * tests also hand the result to libxml2 to see that it parses.
 */
#include "render/ticket/ticket_writer.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Description values from tables: options in order, keyword values per
// (feature, option, keyword).
class TableDescription : public TicketDescription {
  public:
    bool GetSetting(const std::string& feature, std::string* value) override {
        auto it = settings.find(feature);
        if (it == settings.end()) return false;
        *value = it->second;
        return true;
    }
    bool GetOptionNames(const std::string& feature, std::vector<std::string>* out) override {
        auto it = options.find(feature);
        if (it == options.end()) return false;
        *out = it->second;
        return true;
    }
    bool GetOptionKeyword(const std::string& feature, const std::string& option,
                          const std::string& keyword, std::string* value) override {
        auto it = keywords.find(feature + "/" + option + "/" + keyword);
        if (it == keywords.end()) return false;
        *value = it->second;
        return true;
    }
    // An option with its code and, for the value maps, its syntax and value.
    void Option(const std::string& feature, const std::string& option, int code,
                const std::string& syntax = "", const std::string& value = "") {
        options[feature].push_back(option);
        keywords[feature + "/" + option + "/*Value:"] = std::to_string(code);
        // An empty text leaves the keyword out, so looking it up fails. It does not answer with an
        // empty value.
        if (!syntax.empty()) keywords[feature + "/" + option + "/*QJTFSyntax:"] = syntax;
        if (!value.empty()) keywords[feature + "/" + option + "/*QJTFValue:"] = value;
    }
    // Description() leaves this empty, so the booklet is off unless a test sets it.
    std::map<std::string, std::string> settings;
    std::map<std::string, std::vector<std::string>> options;
    std::map<std::string, std::string> keywords;
};

// The description of the tests: codes equal in the list and code features.
TableDescription Description() {
    TableDescription d;
    // Types and colours need two entries with the same option name: the first gives the ticket
    // value, the "SP" one gives the code.
    d.Option("PaperType", "Plain", 1, "keyword", "stationery");
    d.Option("SPPaperType", "Plain", 1);
    d.Option("PaperColor", "Blue", 2, "keyword", "blue");
    d.Option("SPPaperColor", "Blue", 2);
    d.Option("Duplex", "LongEdge", 2, "keyword", "two-sided-long-edge");
    d.Option("CoverPrintingOptions", "PrintOutside", 1, "keyword", "print-front");
    // The syntax is a made-up text that the writer copies to both dimensions, which shows that it
    // comes from the description; custom sizes are written with "integer".
    d.Option("SPPaperSize", "A4", 9, "collection-size", "(21000,29700)");
    // No value is given, since custom dimensions come from the record.
    d.Option("SPPaperSize", "SpecifySize", 256);
    // Tray code 8 makes a record's media the interposer; code 3 is listed but is not "On", so it
    // is treated as an ordinary tray.
    d.Option("SPTray8Inserter", "On", 8);
    d.Option("SPTray8Inserter", "Off", 3);
    d.Option("InsertOptions", "Before", 1);
    d.Option("InsertOptions", "After", 2);
    return d;
}

// Summary records as the special-pages dialogs store them.
std::vector<uint8_t> Cover(uint8_t kind, uint8_t printing, uint16_t size, uint8_t type,
                           uint8_t colour, uint8_t tray, uint16_t length = 0, uint16_t width = 0) {
    // The second byte is the record's size, 14, and must match the bytes listed. 16-bit values are
    // stored low byte first, so a size code of 256 becomes 0, 1. The custom length is stored
    // before the width.
    return {kind,
            14,
            0,
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(size >> 8),
            colour,
            type,
            printing,
            tray,
            0,
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8)};
}
std::vector<uint8_t> Insert(uint8_t position, uint16_t after, uint16_t count, uint16_t size,
                            uint8_t tray, uint16_t length = 0, uint16_t width = 0) {
    // Here the record has 17 bytes, and the count is stored before the page although the
    // parameters come the other way round. The paper type is fixed at 1, "Plain", and the colour
    // at 0, which the description does not list, so no media-color is expected for these records.
    return {3,
            17,
            position,
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(size >> 8),
            0,
            1,
            tray,
            0,
            static_cast<uint8_t>(count),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(after),
            static_cast<uint8_t>(after >> 8),
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8)};
}
std::vector<uint8_t> Override(uint16_t first, uint16_t last, uint8_t sides, uint16_t size) {
    // 16 bytes, with the first and last page low byte first. The type and colour are fixed as in
    // Insert, and the custom dimensions at the end are zero.
    return {4,
            16,
            static_cast<uint8_t>(size),
            static_cast<uint8_t>(size >> 8),
            0,
            1,
            sides,
            0,
            static_cast<uint8_t>(first),
            static_cast<uint8_t>(first >> 8),
            static_cast<uint8_t>(last),
            static_cast<uint8_t>(last >> 8),
            0,
            0,
            0,
            0};
}
std::vector<uint8_t> Summary(const std::vector<std::vector<uint8_t>>& records) {
    // A header of four bytes with the record count in the first, then the records, then a zero
    // byte as the end marker. Without records this gives five zero bytes, the shortest summary the
    // writer takes as an empty list.
    std::vector<uint8_t> s = {static_cast<uint8_t>(records.size()), 0, 0, 0};
    for (const auto& r : records) s.insert(s.end(), r.begin(), r.end());
    s.push_back(0);
    return s;
}

// The description is taken by value, so the writer's pointer to it stays good for the whole call
// and the caller's tables are not touched. A new writer each time keeps the cached ticket of one
// call out of the next.
std::string Ticket(TableDescription d, const std::vector<uint8_t>& summary, int* result = nullptr) {
    QJTF_TICKET_WRITER writer;
    writer.reader = &d;
    // A start value that no ticket has, so a success that forgot to set the output would show up.
    std::string out = "unset";
    const int r =
        WriteSpecialPagesTicket(&writer, &out, static_cast<DWORD>(summary.size()), summary.data());
    if (result) *result = r;
    // Failure gets a text of its own, because an empty ticket is a valid success.
    return r ? out : "failed";
}

// The text lines of a ticket with "|" for CR LF and ">" for each tab.
std::string Lines(const std::string& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); ++i) {
        // Only the full pair becomes a bar; a lone CR or LF stays in the text and breaks the
        // comparison.
        if (t.compare(i, 2, "\r\n") == 0) {
            s += "|";
            ++i;
        } else {
            s += t[i] == '\t' ? '>' : t[i];
        }
    }
    return s;
}

// Already in the form Lines gives: the ">" signs right after a bar are tabs, the others end a tag.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>|<qjtf version=\"1.0\" mkrv-version=\"2.06\" "
    "xml:lang=\"en-US\">|><job-template-attributes>";
const std::string kTail = "|></job-template-attributes>|</qjtf>";

TEST(TicketWriter, AFrontCoverIsOneCollection) {
    // Printing 1, size 9, type 1 and colour 2 are all in the description, and tray 3 is not the
    // inserter, so each element a cover can have is present.
    const std::string ticket = Ticket(Description(), Summary({Cover(1, 1, 9, 1, 2, 3)}));
    EXPECT_EQ(Lines(ticket), kHead +
                                 "|>><cover-front syntax=\"collection\">"
                                 "|>>><cover-type syntax=\"keyword\">print-front</cover-type>"
                                 "|>>><media-col syntax=\"collection\">"
                                 "|>>>><media-type syntax=\"keyword\">stationery</media-type>"
                                 "|>>>><media-color syntax=\"keyword\">blue</media-color>"
                                 "|>>>><media-size syntax=\"collection\">"
                                 "|>>>>><x-dimension syntax=\"collection-size\">21000</x-dimension>"
                                 "|>>>>><y-dimension syntax=\"collection-size\">29700</y-dimension>"
                                 "|>>>></media-size>"
                                 "|>>></media-col>"
                                 "|>></cover-front>" +
                                 kTail);
    // Lines would show a trailing CR LF as a bar, but this states the rule on its own: nothing
    // follows the last tag.
    EXPECT_NE(ticket.back(), '\n');
}

TEST(TicketWriter, InsertsAndOverridesShareAnElementWhileTheyFollowEachOther) {
    const std::string ticket =
        Ticket(Description(), Summary({Insert(2, 4, 1, 256, 3, 2970, 2100), Insert(1, 9, 2, 7, 8),
                                       Override(2, 5, 2, 7), Insert(2, 1, 1, 7, 3)}));
    EXPECT_EQ(Lines(ticket),
              kHead +
                  "|>><insert-sheet syntax=\"1setOf\">"
                  "|>>><value syntax=\"collection\">"
                  "|>>>><insert-after-page-number syntax=\"integer\">4</insert-after-page-number>"
                  "|>>>><insert-count syntax=\"integer\">1</insert-count>"
                  "|>>>><media-col syntax=\"collection\">"
                  "|>>>>><media-type syntax=\"keyword\">stationery</media-type>"
                  "|>>>>><media-size syntax=\"collection\">"
                  "|>>>>>><x-dimension syntax=\"integer\">21000</x-dimension>"
                  "|>>>>>><y-dimension syntax=\"integer\">29700</y-dimension>"
                  "|>>>>></media-size>"
                  "|>>>></media-col>"
                  "|>>></value>"
                  // Position "Before": after page 0; the inserter tray: interposer.
                  "|>>><value syntax=\"collection\">"
                  "|>>>><insert-after-page-number syntax=\"integer\">0</insert-after-page-number>"
                  "|>>>><insert-count syntax=\"integer\">2</insert-count>"
                  "|>>>><media-col syntax=\"collection\">"
                  "|>>>>><media-type syntax=\"name\">interposer</media-type>"
                  "|>>>></media-col>"
                  "|>>></value>"
                  "|>></insert-sheet>"
                  "|>><page-overrides syntax=\"1setOf\">"
                  "|>>><value syntax=\"collection\">"
                  "|>>>><input-documents syntax=\"1setOf\">"
                  "|>>>>><value syntax=\"rangeOfInteger\">"
                  "|>>>>>><lower-bound syntax=\"integer\">1</lower-bound>"
                  "|>>>>>><upper-bound syntax=\"integer\">1</upper-bound>"
                  "|>>>>></value>"
                  "|>>>></input-documents>"
                  "|>>>><pages syntax=\"1setOf\">"
                  "|>>>>><value syntax=\"rangeOfInteger\">"
                  "|>>>>>><lower-bound syntax=\"integer\">2</lower-bound>"
                  "|>>>>>><upper-bound syntax=\"integer\">5</upper-bound>"
                  "|>>>>></value>"
                  "|>>>></pages>"
                  "|>>>><sides syntax=\"keyword\">two-sided-long-edge</sides>"
                  "|>>>><media-col syntax=\"collection\">"
                  "|>>>>><media-type syntax=\"keyword\">stationery</media-type>"
                  "|>>>></media-col>"
                  "|>>></value>"
                  "|>></page-overrides>"
                  "|>><insert-sheet syntax=\"1setOf\">"
                  "|>>><value syntax=\"collection\">"
                  "|>>>><insert-after-page-number syntax=\"integer\">1</insert-after-page-number>"
                  "|>>>><insert-count syntax=\"integer\">1</insert-count>"
                  "|>>>><media-col syntax=\"collection\">"
                  "|>>>>><media-type syntax=\"keyword\">stationery</media-type>"
                  "|>>>></media-col>"
                  "|>>></value>"
                  "|>></insert-sheet>" +
                  kTail);
}

TEST(TicketWriter, CoversAndBooklets) {
    // Size, type and colour 0 have no entries, so the media stays empty and the covers are still
    // written.
    const auto front = Cover(1, 1, 0, 0, 0, 3), back = Cover(2, 1, 0, 0, 0, 3);
    auto count = [](const std::string& t, const std::string& what) {
        size_t n = 0;
        // The trailing space in the text searched for above keeps closing tags out of the count;
        // the booklet checks below search for the bare name and so cover both tags.
        for (size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
        return n;
    };
    // Two back covers in a row each get their element.
    EXPECT_EQ(count(Ticket(Description(), Summary({back, back})), "<cover-back "), 2u);
    // A folded booklet leaves out a back cover that follows another record.
    TableDescription booklet = Description();
    booklet.settings["BookletFinishing"] = "Fold";
    EXPECT_EQ(count(Ticket(booklet, Summary({front, back})), "cover-back"), 0u);
    // Replacing the whole map removes the finishing setting, so the layout alone must switch the
    // booklet on.
    booklet.settings = {{"BookletLayout", "On"}};
    EXPECT_EQ(count(Ticket(booklet, Summary({front, back})), "cover-back"), 0u);
    // A cover type without a map entry fails the ticket.
    EXPECT_EQ(Ticket(Description(), Summary({Cover(1, 7, 0, 0, 0, 3)})), "failed");
}

TEST(TicketWriter, SummariesThatDoNotDecode) {
    int result = -1;
    // A success with an empty text, which is why the result is checked separately.
    EXPECT_EQ(Ticket(Description(), Summary({}), &result), "");
    EXPECT_EQ(result, 1);
    auto cut = Summary({Cover(1, 1, 9, 1, 2, 3)});
    // From 19 bytes to 16: the end marker and the last two bytes of the cover are gone, so the
    // record is shorter than the 14 bytes it states. Its first byte is not an end marker, so this
    // does not pass as an empty list. The two-byte summary below is shorter than the header
    // itself.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Ticket(Description(), cut), "failed");
    EXPECT_EQ(Ticket(Description(), {1, 0}), "failed");
}

TEST(TicketWriter, HostileDescriptionValuesAreEscaped) {
    TableDescription d = Description();
    // The value tries to close its element and open another, and the syntax holds a quote that
    // would end the attribute, so text and attribute escaping are both checked.
    d.keywords["CoverPrintingOptions/PrintOutside/*QJTFValue:"] = "a</cover-type><x y=\"1\"/>&";
    d.keywords["CoverPrintingOptions/PrintOutside/*QJTFSyntax:"] = "k\"w'<";
    const std::string ticket = Ticket(d, Summary({Cover(1, 1, 9, 1, 2, 3)}));
    EXPECT_NE(ticket.find("<cover-type syntax=\"k&quot;w&apos;&lt;\">a&lt;/cover-type&gt;&lt;x "
                          "y=&quot;1&quot;/&gt;&amp;</cover-type>"),
              std::string::npos);
    // The ticket parses, and the element keeps the text as it was.
    xmlDocPtr doc = xmlReadMemory(ticket.data(), static_cast<int>(ticket.size()), "ticket.xml",
                                  nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
    // The walk below needs a document, so the test stops here without one.
    ASSERT_NE(doc, nullptr);
    xmlNodePtr node = xmlDocGetRootElement(doc);
    // Counts the matches, since the checks inside the loop would pass unnoticed if the element
    // were missing.
    int found = 0;
    for (xmlNodePtr n = node; n;) {
        if (n->type == XML_ELEMENT_NODE &&
            std::string(reinterpret_cast<const char*>(n->name)) == "cover-type") {
            // libxml2 allocates both strings for the caller, so they are released with xmlFree
            // below.
            xmlChar* text = xmlNodeGetContent(n);
            xmlChar* syntax = xmlGetProp(n, reinterpret_cast<const xmlChar*>("syntax"));
            EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "a</cover-type><x y=\"1\"/>&");
            EXPECT_EQ(std::string(reinterpret_cast<char*>(syntax)), "k\"w'<");
            xmlFree(text);
            xmlFree(syntax);
            ++found;
        }
        // Depth-first walk.
        if (n->children) {
            n = n->children;
        } else {
            while (n && !n->next) n = n->parent;
            if (n) n = n->next;
        }
    }
    EXPECT_EQ(found, 1);
    xmlFreeDoc(doc);
}

TEST(TicketWriter, EveryGoldenTicketIsWellFormed) {
    // The second summary mixes an insert with a custom size, an override and a back cover from the
    // inserter tray, so the change from one open element to another is parsed as well.
    for (const auto& summary : {Summary({Cover(1, 1, 9, 1, 2, 3)}),
                                Summary({Insert(2, 4, 1, 256, 3, 2970, 2100), Override(2, 5, 2, 7),
                                         Cover(2, 1, 9, 1, 2, 8)})}) {
        const std::string ticket = Ticket(Description(), summary);
        xmlDocPtr doc = xmlReadMemory(ticket.data(), static_cast<int>(ticket.size()), "t.xml",
                                      nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        // A failed parse is recorded and the loop goes on to the next summary, hence the check
        // before freeing.
        EXPECT_NE(doc, nullptr);
        if (doc) xmlFreeDoc(doc);
    }
}

TEST(TicketWriter, BuiltOnceThenTheSameText) {
    TableDescription d = Description();
    QJTF_TICKET_WRITER writer;
    writer.reader = &d;
    const auto summary = Summary({Cover(1, 1, 9, 1, 2, 3)});
    std::string first, second;
    ASSERT_EQ(WriteSpecialPagesTicket(&writer, &first, static_cast<DWORD>(summary.size()),
                                      summary.data()),
              1);
    // Without keywords a new build would have no maps and the cover would fail, so the second
    // success can only come from the stored text.
    d.keywords.clear();
    // The null summary of size 0 would be refused by a writer that has not built its ticket yet.
    ASSERT_EQ(WriteSpecialPagesTicket(&writer, &second, 0, nullptr), 1);
    EXPECT_EQ(first, second);
}

}  // namespace
