// A registry dump of the watermark tests against a golden file under
// config/watermarks/testdata; QZ_UPDATE_GOLDEN=1 writes it anew (with its
// explaining lines, which start with ';', kept).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qztest {

inline void ExpectWatermarkGolden(const std::string& dump, const std::string& name,
                                  const std::string& about) {
    const std::filesystem::path file =
        std::filesystem::path(QZ_SOURCE_DIR) / "config/watermarks/testdata" / name;
    if (const char* update = std::getenv("QZ_UPDATE_GOLDEN"); update && std::string(update) == "1")
        std::ofstream(file, std::ios::binary | std::ios::trunc) << about << dump;
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected, line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line))
        if (line.empty() || line[0] != ';') expected += line + "\n";
    EXPECT_EQ(dump, expected) << "golden file " << file;
}

}  // namespace qztest
