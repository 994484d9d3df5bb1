/*
 * Checks that KeptDocumentPath turns plain, empty, dotted and separator-bearing printer names into
 * one file name directly inside the documents folder.
 */
#include "tools/common/printer_document.h"

#include <gtest/gtest.h>

namespace {

TEST(KeptDocument, AnyPrinterNameGivesAVisibleFileInTheDocumentsFolder) {
    // The row for ".." has three dots because "_", ".." and ".unidrv.devmode" are joined.
    const struct {
        const char16_t* printer;
        const char* file;
    } cases[] = {
        {u"QZ Sample 5500", "QZ Sample 5500.unidrv.devmode"},
        {u"", "_.unidrv.devmode"},
        {u".hidden", "_.hidden.unidrv.devmode"},
        {u"..", "_...unidrv.devmode"},
        {u"../up", "_.._up.unidrv.devmode"},
        {u"a\\b:c\td", "a_b_c_d.unidrv.devmode"},
    };
    for (const auto& c : cases) {
        const std::filesystem::path path = qztools::KeptDocumentPath(c.printer, false);
        EXPECT_EQ(path.filename().string(), c.file);
        EXPECT_EQ(path.parent_path().filename().string(), "documents");
    }
    // The core is part of the name, so one printer has two separate files.
    EXPECT_EQ(qztools::KeptDocumentPath(u"P", true).filename().string(), "P.postscript.devmode");
}

}  // namespace
