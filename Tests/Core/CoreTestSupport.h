/*=============================================================================
	CoreTestSupport.h: a fixture that starts the engine quietly for a test.
=============================================================================*/
#pragma once

#include "Core.h"

#include <gtest/gtest.h>
#include <ostream>

// Engine text in gtest messages.
inline void PrintTo(const FString& S, std::ostream* Os) { *Os << '"' << appToAnsi(*S) << '"'; }

class FEngineTest : public ::testing::Test
{
protected:
	void SetUp() override { appInit(TEXT("-nolog -silent")); }
	void TearDown() override { appExit(); }
};

#define EXPECT_TEXT_EQ(Expected, Actual) EXPECT_STREQ(appToAnsi(Expected), appToAnsi(Actual))
