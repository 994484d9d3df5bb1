// Screen, colour-processing and resolution codes of a job: a key built from
// the image settings (one bit per setting value) is searched in a constant
// table per imager type; the first row whose masks accept every key word
// gives the codes. A key word of 0 (a value the table does not know)
// matches no row, and then nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "framework/jobheader/pjl_command.h"

namespace Qzpf {

constexpr uint16_t kAnyValue = 255;

// At most ten words; `size` says how many a key of its kind has.
struct SelectionKey {
    std::array<uint16_t, 10> words{};
    size_t size = 0;
};

struct SelectionRow {
    std::array<uint16_t, 10> masks{};
    std::array<int32_t, 6> codes{};
};

// The first row that accepts the key, or null.
const SelectionRow* FindSelectionRow(std::span<const SelectionRow> table, const SelectionKey& key);

// The tables, by imager type (empty for an imager type without one).
std::span<const SelectionRow> ScreenTable(const std::string& imagerType);
std::span<const SelectionRow> ColorProcessingTable(const std::string& imagerType);
std::span<const SelectionRow> ResolutionTable(const std::string& imagerType);
std::span<const SelectionRow> RedTitleScreenTable();
std::span<const SelectionRow> RedTitleColorTable();

class CPjlCommand_Screen : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    void AppendScreenSet(std::string& out, std::span<const SelectionRow> table,
                         SelectionKey key) const;
};

class CPjlCommand_ColorProcessing : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    void AppendColorProcessingSet(std::string& out, std::span<const SelectionRow> table,
                                  SelectionKey key) const;
};

class CPjlCommand_Resolution : public CPjlCommand {
  public:
    using CPjlCommand::CPjlCommand;
    void AppendTo(std::string& out) override;
    void AppendResolutionSet(std::string& out, std::span<const SelectionRow> table,
                             SelectionKey key) const;
};

}  // namespace Qzpf
