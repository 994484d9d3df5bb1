/*
 * Makes a private folder for a test and deletes it with the object, writes files below it, and
 * lists the sample description files found through a source path fixed at build time.
 */
#include "testing/temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace qztest {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qztest-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl's own buffer, so the real folder name can only be read
    // from tmpl after this call.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p = path_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::filesystem::path sourceDir() {
    return QZ_SOURCE_DIR;
}

std::vector<std::string> sampleDescriptionFiles() {
    std::vector<std::string> names{"qzsample.dqd", "qzsample.dqdt", "qzsample.dqds"};
    std::vector<std::string> includes;
    for (const auto& entry :
         std::filesystem::directory_iterator(sourceDir() / "samples" / "qzsample"))
        if (entry.path().extension() == ".dqdi")
            includes.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the includes are sorted behind the three fixed
    // names.
    std::sort(includes.begin(), includes.end());
    names.insert(names.end(), includes.begin(), includes.end());
    return names;
}

}  // namespace qztest
