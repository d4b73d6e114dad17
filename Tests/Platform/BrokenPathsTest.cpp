/*=============================================================================
	BrokenPathsTest.cpp: the break=PATH overrides of a driver profile. What
	each does to the pixels is seen by the device's driver-check tests.
=============================================================================*/

#include "PlatformControl.h"

#include <gtest/gtest.h>

#include <string>

using namespace Platform;

TEST(BrokenPathsTest, EveryKnownPathParsesAndAnUnknownOneIsRefused)
{
	for (const char* Name : BrokenPathNames)
	{
		DriverProfile P;
		std::string Error;
		ASSERT_TRUE(ParseDriverProfile(std::string("full,break=") + Name, P, Error)) << Name << ": " << Error;
		EXPECT_TRUE(P.Breaks(Name));
	}
	DriverProfile P;
	std::string Error;
	ASSERT_TRUE(ParseDriverProfile("mesa,break=vp,break=cva", P, Error)) << Error;
	EXPECT_TRUE(P.Breaks("vp"));
	EXPECT_TRUE(P.Breaks("cva"));
	EXPECT_FALSE(P.Breaks("fp"));
	for (const char* Bad : { "mesa,break=nothing", "mesa,break=", "mesa,break" })
	{
		EXPECT_FALSE(ParseDriverProfile(Bad, P, Error)) << Bad;
		EXPECT_EQ(Error, "bad driver override '" + std::string(Bad).substr(5) + "'") << Bad;
	}
}
