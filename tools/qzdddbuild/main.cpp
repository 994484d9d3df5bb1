// qzdddbuild: compiles the text source of a device database into the binary
// ".ddd" file and its ".cdd" companion of a driver package.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "render/testing/ddd_builder.h"
#include "tools/common/conventions.h"

namespace {

// Compiles one text source into two binary files and reports any refusal as a message with an exit
// code. The steps run from cheap to costly: command line, both output paths, kind and size of the
// source, then parsing and building in memory. Output is first opened when both files are complete
// in memory, so a broken source touches neither of them.
constexpr const char* kTool = "qzdddbuild";
// A source larger than this is not one (the sample's is about 20 KiB).
constexpr std::uintmax_t kMaxSourceBytes = 16u << 20;

// The exit statuses listed here must agree with the codes main returns, and the program's test
// looks for the first usage line word for word.
const char kUsage[] =
    "usage: qzdddbuild SOURCE OUTPUT.ddd\n"
    "\n"
    "Reads the device database source SOURCE and writes OUTPUT.ddd and, beside it,\n"
    "the companion OUTPUT.cdd. Every number must fit its field, texts and lists\n"
    "their 16-bit lengths; record types are those the render plug-in reads, and a\n"
    "type and key are defined once. Errors name the file and line.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 done, 1 broken source or output not written, 2 bad usage,\n"
    "3 source not found.\n";

// Writes through a temporary file, so a failed build leaves no half file.
bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    // Lies beside the target, "out.ddd.new" for "out.ddd", so the rename stays within one folder
    // and puts the finished file in place in one step.
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out before the check, so a full disk is noticed here and not when
        // the stream closes. The block ends before the rename, which therefore works on a closed
        // file.
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    using namespace qztools;
    std::string source, output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (auto code = StandardOption(kTool, arg, kUsage)) return *code;
        // A lone "-" is not an option here and counts as a file name.
        if (arg.size() > 1 && arg[0] == '-')
            return UsageError(kTool, "unknown option " + std::string(arg), kUsage);
        // An empty string marks a place not yet filled: the first operand becomes the source, the
        // second the output, and a third is refused.
        if (source.empty())
            source = arg;
        else if (output.empty())
            output = arg;
        else
            return UsageError(kTool, "one SOURCE and one OUTPUT.ddd, not more", kUsage);
    }
    // This covers a missing SOURCE too, as the output is filled only after the source.
    if (output.empty()) return UsageError(kTool, "SOURCE and OUTPUT.ddd are needed", kUsage);
    const fs::path out = output;
    // The comparison is exact, so "out.DDD" is refused. It also ensures that the companion's name
    // differs from the output's.
    if (out.extension() != ".ddd") return UsageError(kTool, "the output must end in .ddd", kUsage);

    fs::path companionOut = out;
    companionOut.replace_extension(".cdd");
    // Both paths are checked before the source is read, so an unusable companion path is reported
    // without a build.
    for (const fs::path& written : {out, companionOut}) {
        std::string why;
        if (const int code = CheckPath(written.string(), "output file", PathUse::OutputFile, why))
            return Fail(kTool, code, why);
    }
    std::error_code ec;
    const fs::file_status status = fs::status(source, ec);
    // Existence is tested before the kind of file, so a missing source exits with 3 while a folder
    // or device exits with 1.
    if (!fs::exists(status)) return Fail(kTool, kExitNotFound, source + ": no such file");
    // Must come before the size and the read: a device such as /dev/zero has no end to read to.
    if (!fs::is_regular_file(status)) return Fail(kTool, kExitBroken, WhyNotAFile(source));
    const std::uintmax_t size = fs::file_size(source, ec);
    // The limit is inclusive: 16,777,216 bytes pass and one more is refused before any memory is
    // set aside for the text.
    if (ec || size > kMaxSourceBytes)
        return Fail(kTool, kExitBroken,
                    source + ": larger than a device database source may be (16 MiB)");
    std::ifstream in(source, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    // A read that ends early counts as a failure, so a file that shrank after its size was taken
    // is not built. An empty file passes here and is refused by the builder for defining no
    // record.
    if (!in.read(text.data(), static_cast<std::streamsize>(size)))
        return Fail(kTool, kExitBroken, source + ": cannot be read");

    dddbuild::Files files;
    try {
        files = dddbuild::Build(dddbuild::ParseSource(text));
    } catch (const dddbuild::SourceError& e) {
        const std::string what = e.what();
        // "SOURCE, line N: ..." for a line, "SOURCE: ..." for the whole source.
        return Fail(kTool, kExitBroken,
                    source + (what.rfind("line ", 0) == 0 ? ", " : ": ") + what);
    }
    fs::path companion = out;
    companion.replace_extension(".cdd");
    if (!WriteFile(out, files.ddd) || !WriteFile(companion, files.cdd)) {
        // Asks about the output first and the companion second; when neither gives a reason, the
        // message names just the two paths.
        std::string why = WhyNotWritable(out.string());
        if (why.empty()) why = WhyNotWritable(companion.string());
        return Fail(kTool, kExitBroken,
                    "cannot write " + out.string() + " and " + companion.string() +
                        (why.empty() ? "" : ": " + why));
    }
    std::printf("wrote %s (%zu bytes) and %s (%zu bytes)\n", out.string().c_str(), files.ddd.size(),
                companion.string().c_str(), files.cdd.size());
    return kExitDone;
}
