// Test fixture of the render core's settings code: a fresh machine with the
// sample printer, a settings session over it with the function-ID manager
// (as EnablePDEV sets one up), a PDEV object whose manager is the session's,
// and a render device record linked to that PDEV object.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/adapters/device_model_mgr_ddm.h"
#include "framework/description/resource_access.h"
#include "framework/model/testing/settings_session.h"
#include "framework/storage/testing/store_fixture.h"
#include "render/host/render_pdev.h"
#include "render/settings/oem_pdev.h"

namespace rendertest {

// A PDEV object over a manager it does not own.
class SessionPdev : public COemPDEV {
  public:
    Qzpf::CDeviceModelMgrDdm* GetDeviceModelMgr() override { return manager; }
    Qzpf::CDeviceModelMgrDdm* manager = nullptr;
};

class RenderSettingsTest : public Qzpf::storetest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        Qzpf::CResourceAccess::Instance().Reset();
        session_ = std::make_unique<qztest::SettingsSession>(
            [] { return std::make_unique<Qzpf::CDeviceModelMgrDdm>(); });
        std::string error;
        ASSERT_TRUE(session_->Open(printer_, description_, qztest::SessionCore::Unidrv, &error))
            << error;
        manager_ = dynamic_cast<Qzpf::CDeviceModelMgrDdm*>(&session_->Manager());
        ASSERT_NE(manager_, nullptr);
        pdev_.manager = manager_;
        pdev_.description = description_;
        pdev_.printer = printer_;
        record_ = std::make_unique<RENDER_PDEV>();
        record_->pdevObject = &pdev_;
        record_->colourDeviceType = 2;
        pdev_.renderPdev = record_.get();
    }
    void TearDown() override {
        pdev_.renderPdev = nullptr;
        record_.reset();
        session_.reset();
        Qzpf::CResourceAccess::Instance().Reset();
        StoreTest::TearDown();
    }

    // Sets a setting by name; fails the test when the manager refuses it.
    void Set(const std::string& feature, const std::string& option) {
        ASSERT_EQ(manager_->SetOption(feature, option), S_OK) << feature << "=" << option;
    }
    std::string Get(const std::string& feature) {
        std::string option;
        return manager_->GetOption(feature, option) == S_OK ? option : "<E_FAIL>";
    }

    std::unique_ptr<qztest::SettingsSession> session_;
    Qzpf::CDeviceModelMgrDdm* manager_ = nullptr;
    SessionPdev pdev_;
    std::unique_ptr<RENDER_PDEV> record_;
};

}  // namespace rendertest
