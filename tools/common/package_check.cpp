/*
 * Looks for damage in a package's files before they are installed and makes messages point at
 * those files. CheckPackageFiles walks one folder and hands INI text to CheckIniText and resource
 * scripts to their parser, stopping at the first problem. MissingLayoutFeature works on a built
 * description image instead, and takes the set that CoreFeatureNames can gather from a printer.
 * PackagePaths runs last, on a message that is already written. The checks answer with an empty
 * string when they find nothing, and no state is kept between calls.
 */
#include "tools/common/package_check.h"

#include <fstream>
#include <iterator>

#include "platform/base/text.h"
#include "platform/kernel/machine.h"
#include "platform/modules/module.h"
#include "platform/modules/resource_script.h"
#include "tools/common/printer_document.h"

namespace qztools {

namespace fs = std::filesystem;

namespace {

// A package file is far smaller; a larger one is not read here (the system's
// own readers have their limits).
constexpr std::uintmax_t kMaxCheckedBytes = 64u << 20;

std::string Where(const std::string& file, size_t line, const std::string& why) {
    return file + ", line " + std::to_string(line) + ": " + why;
}

}  // namespace

std::string CheckIniText(const std::string& file, std::string_view text) {
    size_t line = 1;
    size_t start = 0;
    // With "<=" an empty text, or one ending in a newline, still gives one final empty row, which
    // is accepted. For "x=1\n" the rows are "x=1" and "".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view row(text.data() + start, end - start);
        // Only one CR at the row's end belongs to the line end; any other CR is caught below as a
        // control byte.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        // The bytes must be unsigned: as a signed char, 0x80 and above would be negative, hence
        // below 0x20, and UTF-8 text would be refused.
        for (unsigned char c : row)
            if ((c < 0x20 && c != '\t') || c == 0x7F)
                return Where(file, line, "a control byte in an INI file (not text)");
        const size_t first = row.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            const std::string_view body = row.substr(first);
            // The bracket may close anywhere in the row, so text after "[A]" is accepted.
            const bool section = body.front() == '[' && body.find(']') != std::string_view::npos;
            const bool comment = body.front() == ';' || body.front() == '#';
            if (!section && !comment && body.find('=') == std::string_view::npos)
                return Where(file, line, "neither a [section], a key=value line nor a ; comment");
        }
        if (end == text.size()) break;
        start = end + 1;
        ++line;
    }
    return {};
}

std::string CheckPackageFiles(const fs::path& folder) {
    std::error_code ec;
    // Subfolders are not entered. A folder that cannot be opened gives no entries and so an empty
    // answer.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::string extension = entry.path().extension().string();
        for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (extension != ".cfg" && extension != ".rc") continue;
        // On an error file_size returns the largest value of its type, so a file whose size cannot
        // be read is skipped here too.
        if (entry.file_size(ec) > kMaxCheckedBytes) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
        if (extension == ".cfg") {
            if (std::string why = CheckIniText(entry.path().string(), text); !why.empty())
                return why;
            continue;
        }
        try {
            // The parsed script is dropped; what counts is whether parsing throws.
            qz::ResourceScript::Parse(text);
        } catch (const qz::ResourceScriptError& e) {
            return entry.path().string() + ", " + e.what();
        }
    }
    return {};
}

std::string MissingLayoutFeature(const Qzpf::BinaryDescription& image,
                                 const std::set<std::string>& coreFeatures) {
    // Two sets, compared only after every record is read, because the layout may name a feature
    // before its definition comes.
    std::set<std::string_view> defined, named;
    for (DWORD i = 0; i < image.RecordCount(); ++i) {
        const Qzpf::DqdRecord record = image.Record(i);
        // The terminator test comes first, so Keyword is not asked about such a record.
        if (record.IsTerminator() || image.Keyword(i) != "*Feature:") continue;
        // A definition has its block; the layout names a feature on one line.
        (record.firstChild != 0 ? defined : named).insert(image.Value(i));
    }
    // The set is sorted, so the feature reported is the first by name, not by position in the
    // files.
    for (std::string_view feature : named)
        if (!defined.count(feature) && !coreFeatures.count(std::string(feature)))
            return "the layout names the feature \"" + std::string(feature) +
                   "\", which no description file defines (is a description file cut short?)";
    return {};
}

std::set<std::string> CoreFeatureNames(HANDLE printer) {
    std::set<std::string> names;
    for (bool postScript : {false, true}) {
        CoreDriver core;
        std::string ignored;  // a core file that cannot be read is reported where it is used
        const PCSTR* features = nullptr;
        DWORD count = 0;
        // Helper is used only after Open succeeds. A core that fails adds nothing, and the names
        // are copied into strings because `core` ends with each pass.
        if (core.Open(printer, postScript, ignored) &&
            core.Helper()->EnumFeatures(&features, &count) == S_OK)
            for (DWORD i = 0; i < count; ++i) names.insert(features[i]);
    }
    return names;
}

std::string PackagePaths(std::string message, const fs::path& folder) {
    const std::string windows = qz::ToUtf8(qz::kDriverFolder);
    const std::string native = qz::NativePath(qz::kDriverFolder).string() + "/";
    for (const std::string& prefix : {windows, native}) {
        // Each pass moves `at` beyond the path it handled, so the search ends even if the
        // replacement contains the prefix itself.
        for (size_t at = message.find(prefix); at != std::string::npos;
             at = message.find(prefix, at)) {
            size_t end = at + prefix.size();
            while (end < message.size() && message[end] != ',' && message[end] != ':' &&
                   message[end] != ' ' && message[end] != '"' && message[end] != '\'' &&
                   message[end] != ')')
                ++end;
            const std::string name = message.substr(at + prefix.size(), end - at - prefix.size());
            std::error_code ec;
            // The empty name needs its own test: joined to the folder it would give the folder
            // itself, which exists.
            if (name.empty() || !fs::exists(folder / name, ec)) {
                at = end;
                continue;
            }
            const std::string replacement = (folder / name).string();
            message.replace(at, end - at, replacement);
            at += replacement.size();
        }
    }
    return message;
}

}  // namespace qztools
