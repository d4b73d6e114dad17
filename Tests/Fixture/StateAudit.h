/*=============================================================================
	StateAudit.h: compares every piece of GL state the device records with
	what the driver reports.

	The fixture calls it after each device operation while AuditState is on
	(through GStateAudit, which StateAudit.cpp installs when it is linked).
	Tests may call AuditDeviceState directly. The queries go to the driver's
	own functions with the trace paused, and the active units are restored,
	so the audit leaves no mark on what a test observes.
=============================================================================*/

#pragma once

#include "OpenGLRenderDevice.h"

#include <string>

// One line per difference ("" when the records agree with GL). Empty as
// well when the device has no context or its context is not current.
std::string AuditDeviceState(UOpenGLRenderDevice* Device);
