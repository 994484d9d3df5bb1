// The UI commands that open a dialog so that Cancel undoes every change made
// inside it: a snapshot of the settings is taken before the dialog opens and
// put back when the user cancels. Commands are made on the stack by the
// control that runs them, executed once and destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/model/data_mgr.h"
#include "platform/base/wintypes.h"

namespace Qzpf {

class CDspDlg;
class CDspPropSheet;

class CUICommand {
  public:
    virtual ~CUICommand() = default;
    virtual INT_PTR Execute() = 0;
};

// A snapshot of every feature's current option.
class CUICmd_SettingsBackup : public CUICommand {
  public:
    explicit CUICmd_SettingsBackup(IDataMgr* data) : data_(data) {}

    // Takes the snapshot; 1.
    INT_PTR Execute() override;
    // Puts the snapshot back (features whose option differs); 1.
    virtual INT_PTR Restore();
    // Drops the snapshot.
    void Clear() { snapshot_.reset(); }
    bool HasSnapshot() const { return snapshot_ != nullptr; }

  private:
    IDataMgr* data_;
    std::unique_ptr<SettingsMap> snapshot_;
};

// Opens a dialog modally; Cancel restores the settings of before.
class CUICmd_OpenDlg : public CUICommand {
  public:
    CUICmd_OpenDlg(CDspDlg* dialog, IDataMgr* data) : dialog_(dialog), backup_(data), data_(data) {}

    // The dialog's result (IDOK, IDCANCEL); 0 without a dialog.
    INT_PTR Execute() override;

  protected:
    // What a cancelled dialog does after the settings are restored.
    virtual void OnCancelled() {}

    CDspDlg* dialog_;
    CUICmd_SettingsBackup backup_;
    IDataMgr* data_;
};

// The job-type dialogs: a cancelled dialog without the identity it asks for
// falls back to normal printing.
class CUICmd_OpenDlg_JobType : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_JobType(CDspDlg* dialog, IDataMgr* data, std::string dialogName)
        : CUICmd_OpenDlg(dialog, data), dialogName_(std::move(dialogName)) {}

  protected:
    void OnCancelled() override;

  private:
    std::string dialogName_;
};

// The custom paper-size dialogs: a cancelled dialog runs the paper sizes
// through the constraints again, with their messages owned by `owner`.
class CUICmd_OpenDlg_CustomPaperSize : public CUICmd_OpenDlg {
  public:
    CUICmd_OpenDlg_CustomPaperSize(CDspDlg* dialog, IDataMgr* data, HWND owner)
        : CUICmd_OpenDlg(dialog, data), owner_(owner) {}

  protected:
    void OnCancelled() override;

  private:
    HWND owner_;
};

// The e-mail job confirmation: a cancelled dialog without an address turns
// the mail notification off with what the constraints ask along with it.
class CUICmd_OpenDlg_EmailJobConfirmation : public CUICmd_OpenDlg {
  public:
    using CUICmd_OpenDlg::CUICmd_OpenDlg;

  protected:
    void OnCancelled() override;
};

// Opens a nested property sheet modally at the page its feature's
// three-value "*Action:" names; Cancel restores the settings of before.
class CUICmd_OpenPropSheet : public CUICommand {
  public:
    CUICmd_OpenPropSheet(CDspPropSheet* sheet, IDataMgr* data, std::string feature)
        : sheet_(sheet), backup_(data), data_(data), feature_(std::move(feature)) {}

    // The sheet's result (IDOK, IDCANCEL); 0 without a sheet.
    INT_PTR Execute() override;

  private:
    CDspPropSheet* sheet_;
    CUICmd_SettingsBackup backup_;
    IDataMgr* data_;
    std::string feature_;
};

using FeatureList = std::vector<std::string>;

// What the defaults commands share: the filters of a feature list and the
// resets. UI kind 1 is the document-properties sheet, any other value the
// printer-properties sheet.
class CUICmd_DefaultBase : public CUICommand {
  public:
    CUICmd_DefaultBase(IDataMgr* data, int uiKind) : data_(data), uiKind_(uiKind) {}

    // Filters: each removes entries of `list` in place, keeping the order.
    virtual void RemoveInvocationFeatures(FeatureList& list);
    virtual void KeepStoredFeatures(FeatureList& list);
    virtual void KeepResettableFeatures(FeatureList& list);
    virtual bool IsResettableFeature(const std::string& feature);
    // Each feature back to its "DefaultOption": through the constraint engine
    // with `tryChange`, else set as it is.
    virtual void ResetFeatures(const FeatureList& list, bool tryChange);
    virtual bool IsStringFeature(const std::string& feature);
    virtual bool IsByteArrayFeature(const std::string& feature);
    virtual void ResetStringFeature(const std::string& feature);
    virtual void ResetFeature(const std::string& feature, bool tryChange);
    virtual bool HasStoredData(const std::string& feature);
    virtual bool IsInvocationFeature(const std::string& feature);

    // Printer features stay only on the printer sheet, the others only on
    // the document sheet.
    void FilterByUIKind(FeatureList& list);
    void RemoveExternalFeatures(FeatureList& list);
    // The header and footer features, when "IsEnableChangeHF" is "True".
    void RemoveHeaderFooterFeatures(FeatureList& list);

  protected:
    // True when the feature has the attribute; its values in `values`.
    bool Attribute(const std::string& feature, const char* keyword,
                   std::vector<std::string>& values);
    // The feature's "DefaultOption"; false when it has none.
    bool DefaultOf(const std::string& feature, std::string& option);
    // The first word of the feature's "*DataType:" is `kind` and a length follows.
    bool HasDataTypeWithLength(const std::string& feature, const char* kind);
    void ResetSpecialPagesSummary();

    IDataMgr* data_;
    int uiKind_;
};

// Restores the defaults of a tab, dialog or page: every feature of its layout
// (a tab's with every element below it), in up to two passes through the
// constraint engine.
class CUICmd_Default : public CUICmd_DefaultBase {
  public:
    CUICmd_Default(IDataMgr* data, std::string target, int uiKind)
        : CUICmd_DefaultBase(data, uiKind), target_(std::move(target)) {}

    INT_PTR Execute() override;
    // The layout names whose features are reset.
    virtual void CollectTargets(const std::string& name, std::vector<std::string>& targets);
    // The features of the element's children (menus and trees descended
    // into) and the extra features of the element.
    virtual void CollectFeatures(const std::string& name, FeatureList& list);
    // The features of `list` that differ from their defaults; their count.
    virtual int CollectChangedFeatures(const FeatureList& list, FeatureList& changed);
    virtual FeatureList BuildFeatureList();

    const std::string& GetTarget() const { return target_; }

  private:
    std::string target_;
};

// The print-position defaults: all but the position picture.
class CUICmd_Default_PrintPosition : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    FeatureList BuildFeatureList() override;
};

// The defaults of a button of the function-ID kind: no outside features.
class CUICmd_Default_FuncID1646 : public CUICmd_Default {
  public:
    using CUICmd_Default::CUICmd_Default;
    FeatureList BuildFeatureList() override;
};

// Restores the defaults of every stored feature of the sheet's kind.
class CUICmd_DefaultAll : public CUICmd_DefaultBase {
  public:
    using CUICmd_DefaultBase::CUICmd_DefaultBase;

    INT_PTR Execute() override;
    virtual FeatureList BuildFeatureList();
    // The document sheet's opening rules after the reset.
    virtual void ApplyOpenConstraints();
    void ResetSpecialFeatures();
};

// The tab elements of both sheets of the printer model `data` serves, made
// once per model under a lock.
const std::vector<std::string>& SheetTabNames(IDataMgr* data);

}  // namespace Qzpf
