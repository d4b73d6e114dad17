/*=============================================================================
	Engine.h: the engine's Engine module.
=============================================================================*/
#pragma once

#include "Core.h"
#include "EngineRecords.h"
#include "EngineViewport.h"
#include "EngineRenderDevice.h"
