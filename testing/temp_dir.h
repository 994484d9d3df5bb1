// A temporary folder for one test, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qztest {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to a file below the folder (creating folders) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

  private:
    std::filesystem::path path_;
};

// The folder of the project's sources (samples, fixtures).
std::filesystem::path sourceDir();

// The sample package's description files: "qzsample.dqd", ".dqdt", ".dqds" and
// every include file ("*.dqdi") of samples/qzsample, in name order.
std::vector<std::string> sampleDescriptionFiles();

}  // namespace qztest
