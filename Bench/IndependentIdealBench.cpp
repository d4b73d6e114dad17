/*=============================================================================
	IndependentIdealBench.cpp: bench_independent_ideal. The device's frame
	against the ideal the layer's GL trace gives of it (IndependentIdeal.h),
	for each capture named: one interleaved run (device frame, ideal frame,
	ideal frame writing its vertices, each timed alone, medians), on Mesa's
	no-op driver by default (processor time a frame).

	bench_independent_ideal [--frame-driver=noop|llvmpipe] [--seconds=S]
	                        [--frame=N] NAME=CAPTURE ...
=============================================================================*/

#include "IndependentIdeal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Independent;

namespace
{


// Takes its samples by value, so the sort leaves the caller's vector in the order measured. An
// even count gives the upper of the two middle samples, not their mean: with 10 samples it is
// index 5, the sixth smallest. No samples give 0.
double Median(std::vector<double> V)
{
	std::sort(V.begin(), V.end());
	return V.empty() ? 0 : V[V.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
	std::string Driver = "noop";
	double Seconds = 2.0;
	INT Frame = 0;
	bool Lists = false;
	std::vector<std::pair<std::string, std::string>> Captures;
	// The order of the tests matters: the catch-all for "--" must stay after the flags known here,
	// or it would swallow them. Each strncmp length is that of its prefix, and A plus that length
	// is the value. Text that is no number reads as 0, so --seconds=x becomes 0.1 and --frame=x
	// the last frame.
	for (int i = 1; i < argc; i++)
	{
		const char* A = argv[i];
		if (!std::strncmp(A, "--frame-driver=", 15))
			Driver = A + 15;
		else if (!std::strncmp(A, "--seconds=", 10))
			Seconds = std::max(0.1, std::atof(A + 10));
		else if (!std::strncmp(A, "--frame=", 8))
			Frame = std::max(0, std::atoi(A + 8));
		else if (!std::strcmp(A, "--fans-as-lists"))
			Lists = true;
		else if (!std::strncmp(A, "--", 2))
			continue;   // the other benchmarks' flags, as ./run bench passes them on
		else
		{
			// Split at the first '=', so a path may hold more of them: a=b=c is name a, file b=c.
			// Without any '=' the argument serves as both name and file.
			const char* Eq = std::strchr(A, '=');
			Captures.push_back(Eq ? std::make_pair(std::string(A, Eq - A), std::string(Eq + 1)) : std::make_pair(std::string(A), std::string(A)));
		}
	}
	if (Driver != "noop" && Driver != "llvmpipe")
	{
		std::fprintf(stderr, "--frame-driver is noop or llvmpipe\n");
		return 2;
	}
	if (Captures.empty())
	{
		std::fprintf(stderr, "usage: bench_independent_ideal [--frame-driver=noop|llvmpipe] [--seconds=S] [--frame=N] [--fans-as-lists] NAME=CAPTURE ...\n");
		return 2;
	}
	// Mesa reads this when the first display opens, after this point.
	if (Driver == "noop")
		setenv("GALLIUM_NOOP", "1", 1);
	else
		unsetenv("GALLIUM_NOOP");
	Platform::ResetForTest();
	Platform::DriverProfile Profile;
	std::string Error;
	Platform::ParseDriverProfile("mesa", Profile, Error);
	Platform::SetDriverProfile(Profile);
	appInit(TEXT("-nolog -silent"));

	std::printf("The device's frame against the ideal of its GL trace, on %s; one interleaved run of %.1f s each, medians\n",
	            Driver == "noop" ? "the no-op driver (GALLIUM_NOOP=1): time is CPU" : "llvmpipe", Seconds);
	// A capture that fails is reported and the next one still runs; the exit status is then 1,
	// while a bad command line gives 2.
	int Failed = 0;
	for (const auto& Capture : Captures)
	{
		// The traced frame lives only as long as this call, so all measuring and printing is done
		// inside the callback.
		const bool Ok = WithTracedFrame(Capture.second, Frame, 3, [&](FTracedFrame& T)
		{
			// The pictures first, on llvmpipe (the no-op driver draws none).
			std::string Pictures;
			if (Driver == "llvmpipe")
			{
				// A separate ideal, as the timed one presents its frame. If it cannot be built,
				// Pictures stays empty and the result line simply leaves that part out.
				FTraceIdeal NoSwap;
				if (T.BuildWithoutSwap(NoSwap))
				{
					const FTracedFrame::FPictures P = T.ComparePictures(NoSwap);
					char Text[128];
					std::snprintf(Text, sizeof(Text), "; pictures: %ld of %zu channels differ, by at most %d", P.Differ, P.Device.size(), P.Max);
					Pictures = Text;
				}
			}
			typedef std::chrono::steady_clock FClock;
			auto Micro = [](FClock::time_point A, FClock::time_point B) { return std::chrono::duration<double, std::micro>(B - A).count(); };
			std::vector<double> Device, Ideal, Writing;
			const FClock::time_point End = FClock::now() + std::chrono::duration_cast<FClock::duration>(std::chrono::duration<double>(Seconds));
			// At least 10 rounds run however long they take: at half a second a round, 2 s of
			// --seconds become about 5 s. Each round times all three forms, so a drift in machine
			// speed touches them alike.
			while (FClock::now() < End || Device.size() < 10)
			{
				// The context is switched before the clock is read, here and for the ideal, so the
				// switch is not counted in either time.
				T.UseDevice();
				FClock::time_point T0 = FClock::now();
				T.DeviceFrame();
				FClock::time_point T1 = FClock::now();
				Device.push_back(Micro(T0, T1));
				T.UseIdeal();
				// Pass 0 draws from the arrays filled once, pass 1 writes each draw's vertices
				// first.
				for (INT Write = 0; Write < 2; Write++)
				{
					T0 = FClock::now();
					T.IdealFrame(Write != 0);
					T1 = FClock::now();
					(Write ? Writing : Ideal).push_back(Micro(T0, T1));
				}
			}
			// The loop leaves the ideal's context current, so the device's is put back before the
			// callback returns.
			T.UseDevice();
			const double D = Median(Device), I = Median(Ideal), Wr = Median(Writing);
			std::printf("%s (%s): device %ld GL calls, %ld draws; trace ideal%s %ld GL calls, %ld draws, %ld vertices (%ld redundant state calls, %ld uploads left out)%s\n",
			            Capture.first.c_str(), Capture.second.c_str(), T.DeviceCalls, T.DeviceDraws, Lists ? " (fans as lists)" : "", T.Ideal.Calls,
			            T.Ideal.Draws, T.Ideal.Vertices, T.Ideal.Dropped, T.Ideal.Uploads, Pictures.c_str());
			for (const auto& KV : T.Builder.Unknown)
				std::printf("  kept as it came (not known as state): %s %ld\n", KV.first.c_str(), KV.second);
			// A ratio above 1 means the device took longer: 300 us against 200 us prints 1.50.
			std::printf("%s: %zu rounds: device %.1f us, trace ideal %.1f us, trace ideal writing its vertices %.1f us: "
			            "device / ideal %.2f, device / ideal writing %.2f\n",
			            Capture.first.c_str(), Device.size(), D, I, Wr, D / I, D / Wr);
		}, Error, Lists);
		if (!Ok)
		{
			std::printf("%s (%s): %s\n", Capture.first.c_str(), Capture.second.c_str(), Error.c_str());
			Failed = 1;
		}
		// Error is shared by all captures, so it is emptied before the next one.
		Error.clear();
	}
	return Failed;
}
