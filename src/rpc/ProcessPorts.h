#pragma once

#include "base/PortLinks.h"

// The process-wide ports (CommPort, KespPort) as the models and links reach
// them; the server's answer is the gate of KespPort::sendToKesp. The ports
// are made on first use, not by this call.
PortLinks processPorts();
