#include "tools/qzdescribe/describe_files.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "framework/description/dqd_outline.h"
#include "platform/base/text.h"
#include "platform/kernel/fileapi.h"
#include "tools/common/conventions.h"

namespace qzdescribe {

namespace {

using namespace qztools;

// A file the parser would read as a compiled image.
bool IsImageFile(const std::u16string& path) {
    // Folders and devices are left to the parser's message (a pipe would
    // block the probe's open).
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return false;
    try {
        Qzpf::CDqdTree probe;
        return probe.IsBinaryImageFile(path);
    } catch (const std::invalid_argument&) {
        return false;  // the parser says what is wrong when it loads the file
    }
}

}  // namespace

int DescribeFiles(const Options& options) {
    Qzpf::RegisterBinaryDescriptionLoader();
    std::vector<std::u16string> files;
    try {
        for (const auto& f : options.files) {
            std::string why;
            std::error_code folder;
            if (std::filesystem::is_directory(f, folder))
                return Fail(kTool, kExitBroken, f + " is a folder, not a description file");
            if (const int code = CheckPath(f, "description file", PathUse::InputFile, why)) {
                // A file not there is named as the parser names one.
                if (code == kExitNotFound) return Fail(kTool, code, f + " is not found");
                return Fail(kTool, code, why);
            }
            std::error_code ec;
            if (std::filesystem::file_size(f, ec) == 0 && !ec)
                return Fail(kTool, kExitBroken, f + " is empty: no description in it");
            files.push_back(qz::ToUtf16(f));
        }
    } catch (const std::exception& e) {
        return Fail(kTool, kExitBroken, e.what());
    }

    Qzpf::CDqdTree tree;
    // A lone compiled image is read as it is, without building a parse tree.
    const Qzpf::BinaryDescription* image = nullptr;
    Qzpf::BinaryDescription loadedImage;
    if (files.size() == 1 && IsImageFile(files[0])) {
        if (!loadedImage.LoadFromFile(files[0].c_str()))
            return Fail(kTool, kExitBroken,
                        qz::ToUtf8(files[0]) +
                            " is not a valid description image: " + loadedImage.LastError());
        image = &loadedImage;
    } else {
        for (const auto& file : files) {
            try {
                tree.Load(file);
            } catch (const std::invalid_argument& e) {
                return Fail(kTool, kExitBroken, e.what());
            }
        }
    }
    if (const int status = WriteImage(options, image, tree); status != kExitDone) return status;
    WriteDescription(options, "", files, image, tree);
    return kExitDone;
}

int WriteImage(const Options& options, const Qzpf::BinaryDescription* asIs,
               const Qzpf::CDqdTree& tree) {
    if (options.writeImage.empty()) return kExitDone;
    std::string why;
    if (const int code = CheckPath(options.writeImage, "image file", PathUse::OutputFile, why))
        return Fail(kTool, code, why);
    const std::u16string target = std::filesystem::absolute(options.writeImage).u16string();
    Qzpf::BinaryDescription built;
    const Qzpf::BinaryDescription* written = &built;
    bool ok;
    if (asIs) {
        written = asIs;
        ok = asIs->SaveToFile(target.c_str());
    } else {
        ok = built.BuildFromTree(tree) && built.SaveToFile(target.c_str());
    }
    if (!ok) {
        std::string why = WhyNotWritable(options.writeImage);
        if (why.empty()) why = written->LastError();
        return Fail(kTool, kExitBroken,
                    "the image cannot be written to " + options.writeImage +
                        (why.empty() ? "" : ": " + why));
    }
    return kExitDone;
}

void WriteDescription(const Options& options, const std::string& header,
                      const std::vector<std::u16string>& files,
                      const Qzpf::BinaryDescription* image, const Qzpf::CDqdTree& tree) {
    // The outline (megabytes for a large description) is written as it was
    // made, not copied into the rest of the text first; the summary is
    // written in pieces as it is made.
    std::string out = header + "Description files\n";
    for (const auto& file : files) out += "  " + qz::ToUtf8(file) + "\n";
    std::string described;
    if (options.raw) described = image ? Qzpf::DqdOutline(*image) : Qzpf::DqdOutline(tree);
    std::fputs(out.c_str(), stdout);
    if (options.raw) {
        std::fputs(described.c_str(), stdout);
        return;
    }
    const auto write = [](std::string_view piece) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    };
    if (image)
        Qzpf::DqdWriteSummary(*image, write);
    else
        Qzpf::DqdWriteSummary(tree, write);
}

}  // namespace qzdescribe
