/*=============================================================================
	IndependentIdealTest.cpp: the ideal that bench_independent_ideal builds
	from the layer's GL trace alone draws the device's picture.

	Each kept regression capture is played on a fresh device with the trace
	on; the ideal of its steady frame (redundant state left out, selectors
	only where needed, the vertices from the ideal's own arrays) is drawn in
	a second context that shares the device's textures, and both pictures
	are read back before any swap. A state call dropped that was not
	redundant, a selector missing, a value or vertex not carried through the
	trace shows as pixels that differ.
=============================================================================*/

#include "IndependentIdeal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace Independent;


TEST(IndependentIdealTest, TheTraceIdealDrawsTheDevicesPicture)
{
	unsetenv("GALLIUM_NOOP");
	Platform::ResetForTest();
	Platform::DriverProfile Profile;
	std::string Error;
	ASSERT_TRUE(Platform::ParseDriverProfile("mesa", Profile, Error)) << Error;
	Platform::SetDriverProfile(Profile);
	appInit(TEXT("-nolog -silent"));

	// The scene's lines and points differ by one step on a few pixels: the
	// device sends their colour again before each one it draws between
	// glBegin and glEnd, the ideal drops that as the colour in force, and
	// llvmpipe then takes the colour as a constant instead of a vertex
	// attribute, which rounds the blue of a few fragments otherwise (with
	// those calls kept the pictures are the same). All else matches exactly.
	const struct { const char* Capture; double Share; INT Step; } Cases[] = {
		{ "level.kvc.gz", 0, 0 },
		{ "scene-top.kvc.gz", 0, 0 },
		{ "scene.kvc.gz", 0.005, 1 },
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Capture);
		bool Compared = false;
		const std::string File = std::string(KV_SOURCE_DIR) + "/Tests/Pictures/" + Case.Capture;
		ASSERT_TRUE(WithTracedFrame(File, 0, 3, [&](FTracedFrame& T)
		{
			FTraceIdeal NoSwap;
			ASSERT_TRUE(T.BuildWithoutSwap(NoSwap)) << T.Error;
			EXPECT_EQ(T.Ideal.Draws, T.DeviceDraws);
			EXPECT_LT(T.Ideal.Calls, T.DeviceCalls);
			const FTracedFrame::FPictures P = T.ComparePictures(NoSwap);
			const std::vector<uint8_t>& A = P.Device;
			EXPECT_LE(P.Max, Case.Step);
			EXPECT_LE(P.Differ, (long)(Case.Share * A.size()));
			// Not an empty frame drawn twice.
			long Lit = 0;
			for (size_t i = 0; i < A.size(); i += 4)
				Lit += A[i] + A[i + 1] + A[i + 2] > 0;
			EXPECT_GT(Lit, (long)(A.size() / 8));
			Compared = true;
		}, Error)) << Error;
		EXPECT_TRUE(Compared);
	}
}

} // namespace
