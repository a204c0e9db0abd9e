#pragma once
// A session on a box laid for the main plug-in module: the files the suite ships, a Vu+
// receiver, the sample skin as the active skin, and the suite's modules published.
#include "Plugins/suite.hpp"
#include "e2/base/directories.hpp"
#include "e2/config/config.hpp"
#include "sessiontest.hpp"

namespace kelvo::test {

class PluginSessionTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    installStage();
    writeBoxFile("/etc/boxinfo.conf", "machine_brand=Vu+\nmachine_name=Duo4K\nmachine_make=vuduo4k\n");
    e2::config().emplace<e2::ConfigSubsection>("skin").emplace<e2::ConfigText>("primary_skin", "kelvoHD/skin.xml");
    e2::setCurrentSkin("kelvoHD/skin.xml");
    kelvo::registerSuite();
  }
};

}  // namespace kelvo::test
