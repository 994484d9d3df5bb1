// Where the print-time watermark drawings (GDI pages of the Unidrv core,
// PostScript page code of the PostScript core) take the watermark from: is
// one selected, and its settings block. The print-time code reads it through
// this interface so that a test can hand it a watermark without a settings
// model; the driver's own source reads the job's settings model.
#pragma once

#include "framework/devmode/watermark_info.h"

namespace Qzpf {

class IDeviceModelMgr;

class IWatermarkSource {
  public:
    virtual ~IWatermarkSource() = default;
    // True when a watermark is selected for the job ("wmName" not empty).
    virtual bool IsSelected() = 0;
    // The selected watermark's settings block; false (out untouched) when it
    // cannot be read.
    virtual bool GetDefinition(WatermarkSettingsBlock& out) = 0;
};

// The job's own watermark: the settings of a device-model manager (not owned).
class CModelWatermarkSource final : public IWatermarkSource {
  public:
    explicit CModelWatermarkSource(IDeviceModelMgr* model) : model_(model) {}
    bool IsSelected() override;
    bool GetDefinition(WatermarkSettingsBlock& out) override;

  private:
    IDeviceModelMgr* model_;
};

}  // namespace Qzpf
