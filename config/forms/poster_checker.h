// The poster check of the vector command set's models: whether the page,
// enlarged by the application zoom, fits the poster the chosen poster mode
// cuts it into. It runs when the document properties open, after a change
// through the controls that carry the poster constraint handler, and after a
// typed zoom; it only warns, never changes a setting.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/constraints/cst_actions.h"
#include "framework/constraints/cst_engine.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

class CCstPosterChecker {
  public:
    // Evaluate's verdicts.
    static constexpr int kFits = 1;      // no poster, or the page fits
    static constexpr int kUnknown = 2;   // a value or a size could not be read
    static constexpr int kTooLarge = 3;  // the zoomed page is larger than the poster
    static constexpr int kTooSmall = 4;  // it would fit on fewer sheets
    // The poster mode number of the two-sheet poster.
    static constexpr LONG kTwoSheets = 0x102;

    CCstPosterChecker(IDataMgr* data, HWND owner) : data_(data), owner_(owner) {}
    virtual ~CCstPosterChecker() = default;

    // Collects the six values, `feature` taking `option` ("DocProp" with
    // "OPEN" is the opening of the document properties); false when one
    // cannot be read. Models of other languages collect nothing and pass.
    bool CollectValues(const std::string& feature, const std::string& option);
    int Evaluate();
    // The message of the verdict; the settings it lists leave out the page
    // layout and the changed feature.
    void ShowConflictMessage(const std::string& feature, const std::string& option);
    // The collected value; empty when it was not collected.
    std::string ValueOf(const std::string& feature) const;
    // The imageable extents of a paper size (thousandths of a millimetre).
    virtual bool GetImageableSize(const std::string& paperSize, LONG& width, LONG& length);

    bool IsOpening() const { return opening_; }

    // The verdict for a poster mode number (low byte: sheets across, next
    // byte: sheets down), the paper's and the output paper's imageable
    // extents and the zoom in percent; every product in 64 bits.
    static int Verdict(LONG mode, LONG width, LONG length, LONG outputWidth, LONG outputLength,
                       int64_t zoom);
    // A zoom in percent: decimal digits only; false for any other text.
    static bool ParseZoom(const std::string& text, int64_t& zoom);

  private:
    IDataMgr* data_;
    bool opening_ = false;
    std::vector<std::pair<std::string, std::string>> entries_;
    HWND owner_;
};

// The poster constraint handler of the paper-size and poster-mode controls:
// a change goes through the usual action for its verdict, then the poster
// check runs on the new value.
class CCstHandler_Poster : public CCstHandler_Override {
  public:
    CCstHandler_Poster(ICstHandler* inner, IDataMgr* data, HWND owner);

    CConstraintAction* CreateConstraintActionFor(const char* feature, const char* option,
                                                 CWhyCstInfo& why) override;
    // CollectValues, and the message when that worked; CollectValues' answer.
    virtual bool AfterChange(const std::string& feature, const std::string& option);

  private:
    IDataMgr* data_;
    HWND owner_;
};

class CConstraintAction_Poster : public CConstraintAction_SelectionChange {
  public:
    explicit CConstraintAction_Poster(LONG kind) : CConstraintAction_SelectionChange(kind) {}
    bool Execute(const char* feature, const char* option, IDeviceModelMgr* target, CWhyCstInfo& why,
                 ICstHandler* handler, CCstMessageCreator* creator) override;
};

}  // namespace Qzpf
