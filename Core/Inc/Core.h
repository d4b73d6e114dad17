/*=============================================================================
	Core.h: the engine's Core module.
=============================================================================*/
#pragma once

#include "CoreTypes.h"
#include "CoreTemplates.h"
#include "CoreApp.h"
#include "CoreLog.h"
#include "CoreConfig.h"
#include "CoreObject.h"
