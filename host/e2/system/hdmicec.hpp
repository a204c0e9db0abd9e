#pragma once
// HDMI-CEC as plug-ins see it: only its settings so far. The receiver's own CEC handling is not
// simulated; plug-ins read config.hdmicec.enabled to decide whether to wake or sleep the TV.
namespace e2 {

// Defines config.hdmicec.enabled (a ConfigYesNo, False) where it is missing; what another
// party already put in config.hdmicec stays.
void defineHdmiCecSettings();

}  // namespace e2
