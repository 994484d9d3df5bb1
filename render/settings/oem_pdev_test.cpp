// The PDEV object made in this process over a DEVMODE the plug-in built: the
// per-application overrides, the print-host rules, the private DEVMODE copy
// and the hand-over of a document at ResetPDEV.
#include "render/settings/oem_pdev.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/model/core_kind.h"
#include "platform/spooler/winspool.h"
#include "render/device/ddi_hooks.h"
#include "render/testing/plugin_fixture.h"

namespace qztest {
namespace {

// A PDEV object made by the EnablePDEV body, and its core-side structures.
struct Device {
    DEVOBJ devobj{};
    GDIINFO gdi{};
    DEVINFO dev{};
    std::vector<BYTE> devmode;
    std::unique_ptr<COemPDEV> pdev;
    // The record is freed here while the PDEV object that points to it still exists. The members
    // then go in reverse order, so the PDEV object is destroyed before the DEVMODE bytes its
    // manager is bound to.
    ~Device() {
        if (pdev) DrvDisablePDEV(pdev->renderPdev);
    }
    // An option the manager does not supply comes back as an empty string, which is how the tests
    // expect "no such setting".
    std::string Option(const char* feature) {
        std::string option;
        pdev->GetDeviceModelMgr()->GetOption(feature, option);
        return option;
    }
};

class PdevObjectTest : public RenderPluginTest {
  protected:
    // The core kind is process-wide, so a kind set by one test would carry over into the next one
    // if it were not cleared here.
    void TearDown() override {
        Qzpf::SetProcessCoreKind(Qzpf::kCoreKindNone);
        RenderPluginTest::TearDown();
    }
    // Builds a DEVMODE from the core, points the DEVOBJ into it and runs the EnablePDEV body over
    // it. The result uses the core's printer handle, so tests declare the core before the device
    // and it is destroyed after it. Passing false for the helper stands for a process in which no
    // Unidrv helper was published.
    std::unique_ptr<Device> Make(qz::unidrv::UnidrvCore& core, bool withHelper = true) {
        auto d = std::make_unique<Device>();
        EXPECT_EQ(core.BuildDevmode(d->devmode), S_OK);
        d->devobj.dwSize = sizeof(DEVOBJ);
        d->devobj.hPrinter = core.Printer();
        d->devobj.hEngine = reinterpret_cast<HANDLE>(0x77);
        d->devobj.pPublicDM = reinterpret_cast<DEVMODEW*>(d->devmode.data());
        // The private part is the tail of the block: with 1000 bytes in all and 300 private ones,
        // it starts at byte 700.
        d->devobj.pOEMDM = d->devmode.data() + d->devmode.size() - core.PrivateSize();
        d->pdev.reset(CreatePdevObject(&d->devobj, nullptr, 0, nullptr, sizeof d->gdi, &d->gdi,
                                       sizeof d->dev, &d->dev, nullptr,
                                       withHelper ? core.Helper() : nullptr, nullptr));
        EXPECT_NE(d->pdev, nullptr);
        // The body only returns the object. The caller has to store it here, as ResetPdevObject
        // finds both PDEV objects through their PDEVOBJ.
        d->devobj.pdevOEM = d->pdev.get();
        return d;
    }
};

// The application is recognised from the process command line, whatever its case and with or
// without quotes and arguments. Each host gets its own TrueTypeFont and TTOption result, and an
// empty text means that the option is not set.
TEST_F(PdevObjectTest, ApplicationOverridesOnTheUnidrvCore) {
    struct Case {
        const char16_t* commandLine;
        int coreKind;
        const char* trueType;
        const char* option;
    };
    const Case cases[] = {
        {u"\"C:\\Program Files\\FM\\FRAMEMAKER.EXE\" book.fm", Qzpf::kCoreKindUnidrv,
         "UseTrueTypeFont", "Bitmap"},
        // No Unidrv core helper was published: the overrides are not for this
        // core (and the manager offers no setting without the core's model).
        {u"C:\\FM\\FrameMaker.exe", Qzpf::kCoreKindNone, "", ""},
        {u"C:\\Office\\winword.exe", Qzpf::kCoreKindUnidrv, "UseTrueTypeFontReplacePrinterFont",
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.commandLine));
        setProcess(u"C:\\app.exe", c.commandLine);
        Qzpf::SetProcessCoreKind(c.coreKind);
        // A printer of its own for each host, so no setting is carried between them.
        const std::string name = "qzhost" + std::to_string(++n);
        InstallVariant(qz::ToUtf16(name), name, {});
        auto core = OpenCore(qz::ToUtf16(name));
        // The helper and the core kind have to agree, so the case without a Unidrv core also
        // passes no helper. The record must be valid even then.
        auto device = Make(*core, c.coreKind == Qzpf::kCoreKindUnidrv);
        ASSERT_TRUE(IsValidRenderPdev(device->pdev->renderPdev));
        EXPECT_EQ(device->Option("TrueTypeFont"), c.trueType);
        EXPECT_EQ(device->Option("TTOption"), c.option);
    }
}

// The host is matched by image name without regard to case, with or without ".exe". Veritaging
// goes from On to Off only in that host and only for a printer that is not raw-only, while
// MetafileSpool is False in all four cases.
TEST_F(PdevObjectTest, PrintHostRules) {
    InstallVariant(u"QZ Zlt", "qzzlt", {{"PDLKind", "ZLT"}, {"Veritaging", "On"}});
    struct Case {
        const char16_t* image;
        DWORD attributes;
        const char* marking;
    };
    const Case cases[] = {
        // The marking plug-in cannot be used here: the print host switches it off.
        {u"C:\\Windows\\splwow64.exe", PRINTER_ATTRIBUTE_LOCAL, "Off"},
        {u"C:\\Windows\\SPLWOW64", PRINTER_ATTRIBUTE_LOCAL, "Off"},
        {u"C:\\Windows\\System32\\spoolsv.exe", PRINTER_ATTRIBUTE_LOCAL, "On"},
        {u"C:\\Windows\\splwow64.exe", PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_RAW_ONLY, "On"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.image));
        setProcess(c.image, c.image);
        // The attributes are set before the PDEV object is made, because the raw-only flag takes
        // part in the decision made during its set-up.
        ASSERT_TRUE(qz::SetPrinterAttributes(u"QZ Zlt", c.attributes));
        auto core = OpenCore(u"QZ Zlt");
        auto device = Make(*core);
        EXPECT_EQ(device->Option("Veritaging"), c.marking);
        EXPECT_EQ(device->Option("MetafileSpool"), "False");
        EXPECT_EQ(IsRawOnlyPrinter(core->Printer()),
                  (c.attributes & PRINTER_ATTRIBUTE_RAW_ONLY) != 0);
    }
}

// Store and update both refuse a block that is too short, and a refused call must leave the held
// copy as it was.
TEST_F(PdevObjectTest, PrivateCopyIsBoundedAndChecked) {
    auto core = OpenCore();
    auto device = Make(*core);
    COemPDEV& pdev = *device->pdev;
    const size_t size = core->PrivateSize();
    ASSERT_EQ(pdev.GetPrivateDevmode().size(), size);
    const BYTE* block = static_cast<const BYTE*>(device->devobj.pOEMDM);
    // One byte less than the private size is already refused; the exact size is accepted below.
    EXPECT_FALSE(pdev.StorePrivateDevmodeBounded(block, size - 1));
    EXPECT_FALSE(pdev.StorePrivateDevmode(nullptr));
    EXPECT_EQ(pdev.GetPrivateDevmode().size(), size);  // the old copy stays
    EXPECT_TRUE(pdev.StorePrivateDevmodeBounded(block, size));

    std::vector<BYTE> changed(block, block + size);
    // Flipping the last byte proves that the update copies the block to its very end and not just
    // its header.
    changed[size - 1] ^= 0xFF;
    EXPECT_TRUE(pdev.UpdatePrivateDevmodeBounded(changed.data(), changed.size()));
    EXPECT_EQ(pdev.GetPrivateDevmode()[size - 1], changed[size - 1]);
    // A block of the right size but with foreign contents is refused too, so the update checks
    // more than the length. The first byte shows that nothing was copied.
    std::vector<BYTE> foreign(size, 0x11);
    EXPECT_FALSE(pdev.UpdatePrivateDevmode(foreign.data()));
    EXPECT_EQ(pdev.GetPrivateDevmode()[0], block[0]);
    EXPECT_FALSE(pdev.UpdatePrivateDevmodeBounded(changed.data(), 8));
}

TEST_F(PdevObjectTest, ResetHandsTheDocumentOver) {
    auto core = OpenCore();
    auto oldDevice = Make(*core);
    auto newDevice = Make(*core);
    // These two public DEVMODE fields reach the new PDEV even when there is no job to hand over,
    // so they are checked after the first reset.
    oldDevice->devobj.pPublicDM->dmTTOption = 3;
    oldDevice->devobj.pPublicDM->dmICMMethod = 2;

    // Without a job on the old PDEV nothing of the new one changes.
    auto ownJob = std::make_unique<COemJob>();
    COemJob* own = ownJob.get();
    newDevice->pdev->SetJob(std::move(ownJob));
    newDevice->pdev->state = kPdevStateStartedAlone;
    EXPECT_TRUE(ResetPdevObject(&oldDevice->devobj, &newDevice->devobj));
    EXPECT_EQ(newDevice->pdev->GetJob(), own);
    EXPECT_EQ(newDevice->pdev->state, kPdevStateStartedAlone);
    EXPECT_EQ(newDevice->devobj.pPublicDM->dmTTOption, 3);
    EXPECT_EQ(newDevice->devobj.pPublicDM->dmICMMethod, 2u);

    auto job = std::make_unique<COemJob>();
    // sizeof counts the literal's own terminator as well: 7 + 1 + 3 + 1 characters and one more
    // NUL make 13 bytes, so an empty name follows the single pair.
    const char settings[] = "PDLKind\0PCL\0";
    job->settingsBuffer.assign(settings, settings + sizeof settings);
    // The raw pointer is kept to show that the same job object changes owner and is not copied.
    COemJob* moved = job.get();
    oldDevice->pdev->SetJob(std::move(job));
    oldDevice->pdev->state = kPdevStateAnnounced;
    oldDevice->pdev->dataCarrier = 1;
    newDevice->pdev->applicationColour = "Color";
    // With a job on the old PDEV, its job, state and data-carrier flag replace those of the new
    // one. The job's kept settings are applied to the new manager, and so is the application
    // colour, as no page has started yet.
    EXPECT_TRUE(ResetPdevObject(&oldDevice->devobj, &newDevice->devobj));
    EXPECT_EQ(newDevice->pdev->GetJob(), moved);
    EXPECT_EQ(oldDevice->pdev->GetJob(), nullptr);
    EXPECT_EQ(newDevice->pdev->state, kPdevStateAnnounced);
    EXPECT_EQ(newDevice->pdev->dataCarrier, 1u);
    EXPECT_EQ(newDevice->Option("PDLKind"), "PCL");
    EXPECT_EQ(newDevice->Option("OutputColor"), "Color");

    // After the first page the application colour is not applied again.
    moved->pageStarted = true;
    newDevice->pdev->GetDeviceModelMgr()->SetOption("OutputColor", "Gray");
    auto third = Make(*core);
    third->pdev->applicationColour = "Color";
    // The job is passed on to a third PDEV so that it can come back to newDevice, whose manager
    // now holds Gray. Color in its place would mean that the colour was applied again.
    third->pdev->SetJob(newDevice->pdev->ReleaseJob());
    EXPECT_TRUE(ResetPdevObject(&third->devobj, &newDevice->devobj));
    EXPECT_EQ(newDevice->Option("OutputColor"), "Gray");
    EXPECT_TRUE(ResetPdevObject(nullptr, &newDevice->devobj));  // nothing to hand over
}

// TakeOver moves the job before it rebinds the manager, so a failure does not give the job back:
// the new object owns it from then on. A null old object counts as success, since there is nothing
// to take.
TEST_F(PdevObjectTest, AHandOverThatCannotRebindFails) {
    auto core = OpenCore();
    auto oldDevice = Make(*core);
    oldDevice->pdev->SetJob(std::make_unique<COemJob>());
    COemPDEV fresh;  // no device model manager to rebind
    EXPECT_FALSE(fresh.TakeOver(oldDevice->pdev.get()));
    EXPECT_NE(fresh.GetJob(), nullptr);  // the job has moved all the same
    EXPECT_EQ(oldDevice->pdev->GetJob(), nullptr);
    EXPECT_TRUE(fresh.TakeOver(nullptr));
}

TEST_F(PdevObjectTest, PaperRecordsOfTheInputAndOutputPaper) {
    struct Case {
        const char16_t* printer;
        int16_t outputWidth;
        const char* outputOption;
    };
    // "SameAsPaperSize", the default output paper, is the input paper again.
    const Case cases[] = {{kPrinter, 2100, "A4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(qz::ToUtf8(c.printer));
        auto core = OpenCore(c.printer);
        auto device = Make(*core);
        const RENDER_PDEV* pdev = device->pdev->renderPdev;
        ASSERT_TRUE(IsValidRenderPdev(pdev));
        EXPECT_STREQ(pdev->inputPaper.optionName, "A4");
        EXPECT_EQ(pdev->inputPaper.sizeTenthMm[0], 2100);
        // 210 / 25.4 * 18432 is 152390.55, and the fraction is dropped.
        EXPECT_EQ(pdev->inputPaper.width, 152390);  // 210 mm in 1/18432 inch
        // 3047 units are about 4.2 mm.
        EXPECT_EQ(pdev->inputPaper.imageableLeft, 3047);
        EXPECT_NE(pdev->inputPaper.paperRecord, nullptr);
        EXPECT_EQ(pdev->outputPaper.sizeTenthMm[0], c.outputWidth);
        EXPECT_STREQ(pdev->outputPaper.optionName, c.outputOption);
        // Each paper owns its own database record.
        EXPECT_NE(pdev->outputPaper.paperRecord, pdev->inputPaper.paperRecord);
        EXPECT_EQ(pdev->logicalResolution, 600);
        EXPECT_EQ(pdev->copyCount, 1u);
    }
}

// The colour captured is the OutputColor in force when the PDEV object is made. A printer without
// the setting keeps it empty.
TEST_F(PdevObjectTest, ApplicationColourIsCapturedWhenTheSettingAsks) {
    InstallVariant(u"QZ Colour", "qzcolour", {{"ApplicationSpecifyDmColor", "On"}});
    auto core = OpenCore(u"QZ Colour");
    auto device = Make(*core);
    EXPECT_EQ(device->pdev->applicationColour, device->Option("OutputColor"));
    // Without this check, two empty texts would also pass the comparison above.
    EXPECT_FALSE(device->pdev->applicationColour.empty());
    auto plain = OpenCore();
    auto other = Make(*plain);
    EXPECT_TRUE(other->pdev->applicationColour.empty());
}

}  // namespace
}  // namespace qztest
