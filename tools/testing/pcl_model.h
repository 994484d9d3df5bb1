// A PCL model of the sample printer: the sample package copied with its page
// language ("PDLKind") made "PCL".
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "testing/temp_dir.h"

namespace qztest {

// Copies the sample package into `dir` (made when missing) with "PCL" as the
// default of "PDLKind".
inline testing::AssertionResult MakePclModelOfTheSample(const std::filesystem::path& dir) {
    const std::filesystem::path sample = sourceDir() / "samples" / "qzsample";
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(sample))
        if (entry.is_regular_file())
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
    std::ifstream in(dir / "qzsample.dqd", std::ios::binary);
    std::string dqd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::regex language(
        "(\\*Feature: PDLKind\\r?\\n\\{\\r?\\n(?:[^\\n]*\\n)*?    \\*DefaultOption: )RXPL");
    std::smatch m;
    if (!std::regex_search(dqd, m, language))
        return testing::AssertionFailure() << "the sample's PDLKind default is not RXPL";
    dqd = m.prefix().str() + m[1].str() + "PCL" + m.suffix().str();
    std::ofstream(dir / "qzsample.dqd", std::ios::binary | std::ios::trunc) << dqd;
    return testing::AssertionSuccess();
}

}  // namespace qztest
