# The image's HDMI-CEC component file. The host publishes Components.HdmiCec itself (its import
# defines config.hdmicec), so this file is never imported: like the image's own file on a
# receiver, it only shows that the component is installed.
