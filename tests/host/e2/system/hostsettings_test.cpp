// Settings the host defines for plug-ins: at boot, and when a module that owns them is imported.
#include <gtest/gtest.h>

#include "boxtest.hpp"
#include "e2/python/python.hpp"
#include "e2/screens/infobar.hpp"

namespace {

using kelvo::test::BoxTest;

class HostSettingsTest : public BoxTest {
 protected:
  // The base class sets up first, so the box it prepares is in place before python() is called. An
  // override that left out BoxTest::SetUp() would skip that work for each test here.
  void SetUp() override {
    BoxTest::SetUp();
    python();
  }
};

TEST_F(HostSettingsTest, MultibouquetIsDefinedWithTheOtherUsageSettings) {
  // Runs before the script because the script imports only Components.config and expects the
  // setting to exist already. The value is compared with `is True`, so a 1 or the string "true"
  // would not pass.
  e2::defineInfoBarSettings();  // what Host::boot calls
  e2::python::exec(R"PY(
from Components.config import config, ConfigYesNo
assert isinstance(config.usage.multibouquet, ConfigYesNo)
assert config.usage.multibouquet.value is True
)PY");
}

TEST_F(HostSettingsTest, ImportDefinesEnabledWithItsStoredValue) {
  // The file must be written before configfile.load() reads it. Loading alone defines nothing:
  // hasattr stays false until the import, which then picks up the stored value.
  writeBoxFile("/etc/enigma2/settings", "config.hdmicec.enabled=true\n");
  // Deleting the sys.modules entry makes the second import run the module body again. The value
  // was changed to False, unlike the stored true, so a second definition that took the stored
  // value again would fail the last assert.
  e2::python::exec(R"PY(
import sys
from Components.config import config, configfile, ConfigYesNo
configfile.load()
assert not hasattr(config, 'hdmicec')
import Components.HdmiCec
assert isinstance(config.hdmicec.enabled, ConfigYesNo)
assert config.hdmicec.enabled.value is True
config.hdmicec.enabled.value = False
# Imported again (as in a new process): what is defined stays, value and all.
del sys.modules['Components.HdmiCec']
import Components.HdmiCec
assert config.hdmicec.enabled.value is False
)PY");
}

TEST_F(HostSettingsTest, WhatAnotherPartyDefinedFirstStays) {
  // `is mine` checks that the very same object survives the import, where a new ConfigYesNo
  // holding an equal value would not.
  e2::python::exec(R"PY(
from Components.config import config, ConfigSubsection, ConfigYesNo, ConfigText
config.hdmicec = ConfigSubsection()
config.hdmicec.enabled = ConfigYesNo(default=True)
config.hdmicec.name = ConfigText(default='tv')
mine = config.hdmicec.enabled
import Components.HdmiCec
assert config.hdmicec.enabled is mine and mine.value is True
assert config.hdmicec.name.value == 'tv'
)PY");
}

}  // namespace
