#pragma once
// A box laid for the main plug-in module: the files the suite ships, a Vu+ receiver, the sample
// skin as the active skin, and the suite's modules published. PluginBoxTest for tests without a
// session, PluginSessionTest for screens driven by keys.
#include "Plugins/suite.hpp"
#include "boxtest.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "sessiontest.hpp"

namespace kelvo::test {

template <typename Base>
class PluginBox : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    this->installStage();
    this->writeBoxFile("/etc/boxinfo.conf", "machine_brand=Vu+\nmachine_name=Duo4K\nmachine_make=vuduo4k\n");
    e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "kelvoHD/skin.xml");
    e2::setCurrentSkin("kelvoHD/skin.xml");
    kelvo::registerSuite();
  }
};

class PluginBoxTest : public PluginBox<BoxTest> {};
class PluginSessionTest : public PluginBox<SessionTest> {};

}  // namespace kelvo::test
