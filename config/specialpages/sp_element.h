// One special page of a job: a front or back cover, a run of inserted sheets
// after a page, or an exception page range printed on other paper. The
// settings are option keywords of the special-page features and a few
// numbers; the element also makes the texts the special-pages list shows.
#pragma once

#include <memory>
#include <string>

#include "platform/base/wintypes.h"

namespace Qzpf {

class IDataMgr;

// Element kinds.
inline constexpr LONG kSPFrontCover = 1;
inline constexpr LONG kSPBackCover = 2;
inline constexpr LONG kSPInsert = 3;
inline constexpr LONG kSPException = 4;
// The list-view state of a selected row.
inline constexpr LONG kSPSelected = 2;
// The paper size keyword of a custom size.
inline constexpr char kSPCustomSize[] = "SpecifySize";

// Resource strings of the default string DLL the texts use.
inline constexpr UINT kStringFrontCoverPosition = 54435;
inline constexpr UINT kStringBackCoverPosition = 54436;
inline constexpr UINT kStringCoverKind = 54437;
inline constexpr UINT kStringInsertSheets = 54438;
inline constexpr UINT kStringInsertKind = 54439;
inline constexpr UINT kStringExceptionKind = 54440;
inline constexpr UINT kStringCustomColor = 54444;
inline constexpr UINT kStringCustomType = 54445;

// True for the paper types of index tabs ("Tab1" to "Tab4", "Tab1Exception",
// "Tab2Exception"), whose paper text carries the number in sequence.
bool IsTabPaperType(const std::string& type);

// The paper every kind carries: option keywords of "SPPaperSize",
// "SPPaperColor", "SPPaperType" and "Units", and a custom size in tenths of
// a millimetre.
struct SPPaper {
    std::string size;
    std::string color;
    std::string type;
    std::string units;
    LONG customLength = 0;
    LONG customWidth = 0;
};

class CSPElement {
  public:
    CSPElement(LONG kind, SPPaper paper, LONG listState)
        : kind_(kind), paper_(std::move(paper)), listState_(listState) {}
    virtual ~CSPElement() = default;

    virtual LONG GetKind() const { return kind_; }
    virtual std::string GetCoverOption() const { return {}; }
    virtual std::string GetPaperSize() const { return paper_.size; }
    virtual std::string GetPaperColor() const { return paper_.color; }
    virtual std::string GetPaperType() const { return paper_.type; }
    virtual std::string GetPrintingOption() const { return {}; }
    virtual std::string GetInsertOption() const { return {}; }
    virtual std::string GetDuplexOption() const { return {}; }
    virtual std::string GetTray8Inserter() const { return {}; }
    virtual LONG GetCustomLength() const { return paper_.customLength; }
    virtual LONG GetCustomWidth() const { return paper_.customWidth; }
    virtual std::string GetUnits() const { return paper_.units; }
    virtual LONG GetQuantity() const { return -1; }
    virtual LONG GetPage() const { return -1; }
    virtual LONG GetFirstPage() const { return -1; }
    virtual LONG GetLastPage() const { return -1; }
    // The position column: which cover, the page after which sheets go, or
    // the page range.
    virtual std::u16string GetPositionText(IDataMgr* data) const = 0;
    virtual std::u16string GetKindText(IDataMgr* data) const = 0;
    // The paper column; two exceptions with equal descriptions have the same paper.
    virtual std::u16string GetPaperDescription(IDataMgr* data) const = 0;
    virtual LONG GetListState() const { return listState_; }
    virtual void SetListState(LONG state) { listState_ = state; }
    virtual void SetFirstPage(LONG) {}
    virtual void SetLastPage(LONG) {}
    virtual void SetPage(LONG) {}
    virtual void SetQuantity(LONG) {}
    virtual void SetPaperSize(const std::string& v) { paper_.size = v; }
    virtual void SetPaperColor(const std::string& v) { paper_.color = v; }
    virtual void SetPaperType(const std::string& v) { paper_.type = v; }
    virtual void SetDuplexOption(const std::string&) {}
    virtual void SetPrintingOption(const std::string&) {}
    virtual void SetInsertOption(const std::string&) {}
    virtual void SetTray8Inserter(const std::string&) {}
    virtual void SetCustomLength(LONG v) { paper_.customLength = v; }
    virtual void SetCustomWidth(LONG v) { paper_.customWidth = v; }
    // True when `other` is null, of another kind, or differs in a setting
    // (the list state is not compared).
    virtual bool Differs(const CSPElement* other) const;
    virtual std::unique_ptr<CSPElement> Clone() const = 0;

    bool IsCover() const { return kind_ == kSPFrontCover || kind_ == kSPBackCover; }
    bool IsSelected() const { return listState_ == kSPSelected; }
    const SPPaper& Paper() const { return paper_; }

  protected:
    // The size, colour and type part of the paper description.
    std::u16string DescribePaper(IDataMgr* data) const;
    bool PaperDiffers(const CSPElement& other) const;

  private:
    LONG kind_;
    SPPaper paper_;
    LONG listState_;
};

class CSP_CoverElement : public CSPElement {
  public:
    CSP_CoverElement(LONG kind, std::string coverOption, SPPaper paper, std::string printingOption,
                     std::string tray8Inserter, LONG listState = 0)
        : CSPElement(kind, std::move(paper), listState),
          coverOption_(std::move(coverOption)),
          printingOption_(std::move(printingOption)),
          tray8_(std::move(tray8Inserter)) {}

    std::string GetCoverOption() const override { return coverOption_; }
    std::string GetPrintingOption() const override { return printingOption_; }
    std::string GetTray8Inserter() const override { return tray8_; }
    std::u16string GetPositionText(IDataMgr* data) const override;
    std::u16string GetKindText(IDataMgr* data) const override;
    std::u16string GetPaperDescription(IDataMgr* data) const override;
    void SetPrintingOption(const std::string& v) override { printingOption_ = v; }
    void SetTray8Inserter(const std::string& v) override { tray8_ = v; }
    bool Differs(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;
    virtual void SetCoverOption(const std::string& v) { coverOption_ = v; }

  private:
    std::string coverOption_;
    std::string printingOption_;
    std::string tray8_;
};

class CSP_InsertElement : public CSPElement {
  public:
    CSP_InsertElement(std::string insertOption, SPPaper paper, std::string tray8Inserter,
                      LONG quantity, LONG page, LONG listState = 0)
        : CSPElement(kSPInsert, std::move(paper), listState),
          insertOption_(std::move(insertOption)),
          tray8_(std::move(tray8Inserter)),
          quantity_(quantity),
          page_(page) {}

    std::string GetInsertOption() const override { return insertOption_; }
    std::string GetTray8Inserter() const override { return tray8_; }
    LONG GetQuantity() const override { return quantity_; }
    LONG GetPage() const override { return page_; }
    LONG GetFirstPage() const override { return page_; }
    std::u16string GetPositionText(IDataMgr* data) const override;
    std::u16string GetKindText(IDataMgr* data) const override;
    std::u16string GetPaperDescription(IDataMgr* data) const override;
    void SetPage(LONG v) override { page_ = v; }
    void SetQuantity(LONG v) override { quantity_ = v; }
    void SetInsertOption(const std::string& v) override { insertOption_ = v; }
    void SetTray8Inserter(const std::string& v) override { tray8_ = v; }
    bool Differs(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;

  private:
    std::string insertOption_;
    std::string tray8_;
    LONG quantity_;
    LONG page_;
};

class CSP_ExceptionElement : public CSPElement {
  public:
    CSP_ExceptionElement(SPPaper paper, std::string duplexOption, LONG firstPage, LONG lastPage,
                         LONG listState = 0)
        : CSPElement(kSPException, std::move(paper), listState),
          duplex_(std::move(duplexOption)),
          first_(firstPage),
          last_(lastPage) {}

    std::string GetDuplexOption() const override { return duplex_; }
    LONG GetFirstPage() const override { return first_; }
    LONG GetLastPage() const override { return last_; }
    std::u16string GetPositionText(IDataMgr* data) const override;
    std::u16string GetKindText(IDataMgr* data) const override;
    std::u16string GetPaperDescription(IDataMgr* data) const override;
    void SetFirstPage(LONG v) override { first_ = v; }
    void SetLastPage(LONG v) override { last_ = v; }
    void SetDuplexOption(const std::string& v) override { duplex_ = v; }
    bool Differs(const CSPElement* other) const override;
    std::unique_ptr<CSPElement> Clone() const override;

  private:
    std::string duplex_;
    LONG first_;
    LONG last_;
};

// The custom size as the paper column shows it ("210,0 x 297,0 mm"), width
// first, in the units the keyword names; empty for an unknown keyword.
std::u16string FormatSPCustomSize(IDataMgr* data, const std::string& units, LONG width,
                                  LONG length);

}  // namespace Qzpf
