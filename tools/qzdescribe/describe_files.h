// What a qzdescribe run prints of a description, and its `--files` run whole:
// the files read as one description (or a lone compiled image as it is) and
// printed as a summary or, with --raw, as the full outline.
#pragma once

#include <string>
#include <vector>

#include "framework/description/binary_description.h"
#include "framework/description/dqd_tree.h"
#include "tools/qzdescribe/command_line.h"

namespace qzdescribe {

// The `--files` run: reads the files and prints them; answers the exit status.
int DescribeFiles(const Options& options);

// With --write-image, writes the compiled image: `asIs` as it is when given,
// else one built from `tree`. Answers the exit status (kExitDone when written
// or not asked for; a failure is printed).
int WriteImage(const Options& options, const Qzpf::BinaryDescription* asIs,
               const Qzpf::CDqdTree& tree);

// Prints `header`, the description files and the summary of `image` (when
// given) or of `tree`, or with --raw their full outline.
void WriteDescription(const Options& options, const std::string& header,
                      const std::vector<std::u16string>& files,
                      const Qzpf::BinaryDescription* image, const Qzpf::CDqdTree& tree);

}  // namespace qzdescribe
