// Fuzz target: a special-pages summary from arbitrary bytes through the
// ticket writer, over a description with every map filled (one value with
// XML's special characters).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "render/ticket/ticket_writer.h"

namespace {

class FixedDescription : public TicketDescription {
  public:
    bool GetSetting(const std::string& feature, std::string* value) override {
        // The one setting answered switches the booklet on, so the skipping of back covers is
        // exercised too.
        if (feature != "BookletFinishing") return false;
        *value = "Fold";
        return true;
    }
    // Each feature gets the same options, so every map holds all five codes and the branches for
    // "Before", "On" and "SpecifySize" can be reached.
    bool GetOptionNames(const std::string&, std::vector<std::string>* options) override {
        *options = {"A", "B", "Before", "On", "SpecifySize"};
        return true;
    }
    bool GetOptionKeyword(const std::string&, const std::string& option, const std::string& keyword,
                          std::string* value) override {
        // at() throws for an unlisted option, so each name returned by GetOptionNames needs a code
        // here.
        static const std::map<std::string, std::string> codes = {
            {"A", "1"}, {"B", "2"}, {"Before", "3"}, {"On", "8"}, {"SpecifySize", "256"}};
        if (keyword == "*Value:")
            *value = codes.at(option);
        else if (keyword == "*QJTFSyntax:")
            *value = "keyword";
        else
            *value = option == "B" ? "(1<&>,\"2\")" : "(10,20)";
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FixedDescription description;
    QJTF_TICKET_WRITER writer;
    writer.reader = &description;
    std::string ticket;
    // The result is ignored, because refusing a malformed summary is a normal outcome.
    WriteSpecialPagesTicket(&writer, &ticket, static_cast<DWORD>(size), data);
    return 0;
}
