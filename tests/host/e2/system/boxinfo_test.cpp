/*
 * Checks how the box's identity is read from /etc/boxinfo.conf under the test root, first through
 * the C++ functions and then through the Python modules that pass on the same values. A missing
 * file or key has a fixed fallback.
 */
#include "e2/base/boxinfo.hpp"

#include <gtest/gtest.h>

#include "boxtest.hpp"
#include "e2/python/interpreter.hpp"

namespace {

using kelvo::test::BoxTest;

class BoxInfoTest : public BoxTest {};

TEST_F(BoxInfoTest, MissingOrOversizedFileGivesUnknownBox) {
  // The first pass has no file. The second has one 16 bytes over the limit, whose valid first line
  // must still not count, so a too large file is refused whole and not cut off.
  for (const bool written : {false, true}) {
    // A file past the bound is not read.
    if (written) writeBoxFile("/etc/boxinfo.conf", "device_name=kb2\n" + std::string(e2::boxinfo::kInfoFileMax, '#'));
    auto id = e2::boxinfo::identity();
    EXPECT_EQ(id.deviceName, "unknown");
    EXPECT_EQ(id.hardwareType, "unknown");
    EXPECT_EQ(id.machineName, "");
    EXPECT_EQ(id.machineBrand, "");
    EXPECT_EQ(id.machineMake, "");
  }
}

TEST_F(BoxInfoTest, ReadsKeysFromTheBoxRoot) {
  // Spaces around key and value are trimmed, but those inside a value stay, as in "ET 9x00".
  writeBoxFile("/etc/boxinfo.conf",
               "# comment=ignored\r\n"
               "  device_name = et9x00 \n"
               "hardware_type=ET 9x00\n"
               "machine_name=ET9000\n"
               "no equals sign\n"
               "machine_brand=Xtrend\n"
               "machine_brand=Xtrend = Clarke\n"  // the last line of a key wins; '=' may follow
               "\n");
  EXPECT_EQ(e2::boxinfo::deviceName(), "et9x00");
  EXPECT_EQ(e2::boxinfo::hardwareType(), "ET 9x00");
  EXPECT_EQ(e2::boxinfo::machineName(), "ET9000");
  EXPECT_EQ(e2::boxinfo::machineBrand(), "Xtrend = Clarke");
  EXPECT_EQ(e2::boxinfo::machineMake(), "");
}

TEST_F(BoxInfoTest, PythonModules) {
  // The interpreter starts before the file exists, so the modules must read it later than that.
  python();
  writeBoxFile("/etc/boxinfo.conf",
               "device_name=duo4k\nhardware_type=Duo 4K\nmachine_name=Duo4K\nmachine_brand=Vu+\nmachine_make=vuduo4k\n");
  e2::python::exec(R"PY(
from Components.About import about
from Tools.HardwareInfo import HardwareInfo
from boxbranding import getMachineName, getMachineBrand, getMachineMake
assert HardwareInfo().get_device_name() == 'duo4k'
assert about.getHardwareTypeString() == 'Duo 4K'
assert (getMachineName(), getMachineBrand(), getMachineMake()) == ('Duo4K', 'Vu+', 'vuduo4k')
)PY");
}

}  // namespace
