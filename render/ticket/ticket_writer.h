// The XML job ticket (QJTF) of a job's special pages: front and back covers,
// inserted sheets and page overrides from the special-pages summary, with
// their media and sides translated into ticket values by description
// keywords. The layout is fixed to the byte (CR LF and tabs before every
// tag, no line end after the last); texts from the description are escaped
// as XML.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/devmode/sp_summary_reader.h"
#include "platform/base/wintypes.h"

namespace Qzpf {
class CDeviceModelMgr;
}

// The settings and description values the writer reads.
class TicketDescription {
  public:
    virtual ~TicketDescription() = default;
    // The current option of a feature (or a setting's text).
    virtual bool GetSetting(const std::string& feature, std::string* value) = 0;
    // The option keywords of a feature, in description order.
    virtual bool GetOptionNames(const std::string& feature, std::vector<std::string>* options) = 0;
    // The first value of an option's keyword ("*Value:", "*QJTFSyntax:", ...).
    virtual bool GetOptionKeyword(const std::string& feature, const std::string& option,
                                  const std::string& keyword, std::string* value) = 0;
};

// The reader over a device model manager.
class ManagerTicketDescription : public TicketDescription {
  public:
    explicit ManagerTicketDescription(Qzpf::CDeviceModelMgr* manager) : manager_(manager) {}
    bool GetSetting(const std::string& feature, std::string* value) override;
    bool GetOptionNames(const std::string& feature, std::vector<std::string>* options) override;
    bool GetOptionKeyword(const std::string& feature, const std::string& option,
                          const std::string& keyword, std::string* value) override;

  private:
    Qzpf::CDeviceModelMgr* manager_;
};

struct TICKET_VALUE {
    std::string syntax;
    std::string value;
};

struct QJTF_TICKET_WRITER {
    TicketDescription* reader = nullptr;
    std::vector<Qzpf::SPSummaryItem> records;
    bool booklet = false;
    std::map<uint16_t, TICKET_VALUE> paperTypes, paperColours, sides, coverPrinting;
    std::map<uint16_t, std::string> paperSizes, inserterTrays, insertPositions;
    std::string ticket;
    bool built = false;
};

// The ticket of the summary into *out (empty when the summary has no
// records); 1, or 0 when the summary does not decode to its full size or a
// record cannot be written. Built once; later calls give the same text.
int WriteSpecialPagesTicket(QJTF_TICKET_WRITER* writer, std::string* out, DWORD size,
                            const BYTE* summary);
// The ticket of a job's settings appended to the job-header text (what the
// job header's ticket slot calls); false when nothing was appended.
bool AppendSpecialPagesTicket(Qzpf::CDeviceModelMgr* manager, std::string& text,
                              const BYTE* summary, DWORD size);
// Fills the seven lookup maps from the description.
void BuildTicketMaps(QJTF_TICKET_WRITER* writer);

// XML writing: the indent is CR LF and one tab a level.
std::string TicketIndent(int level);
std::string EscapeXml(const std::string& text);
void WriteXmlDeclaration(std::string* out, const std::string& attributes);
void WriteOpenTag(std::string* out, const std::string& name, const std::string& indent);
void WriteSyntaxAttribute(std::string* out, const std::string& name, const std::string& syntax,
                          const std::string& indent);
void WriteCloseTag(std::string* out, const std::string& name, const std::string& indent);
void WriteLeafElement(std::string* out, const std::string& name, const std::string& syntax,
                      const std::string& value, const std::string& indent);
