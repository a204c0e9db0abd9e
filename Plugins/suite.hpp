#pragma once
// The suite's entry point for the host: publishes every deliverable's Python modules and
// registers its plug-ins. Called once before the host boots.
namespace kelvo {
void registerSuite();
}
