/*=============================================================================
	main.cpp: korvenna, the player. Loads the device by class name and plays
	the engine's part: configuration listing, device information, console
	commands, frames and scenes.
=============================================================================*/

#include "Player.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>

static void Usage()
{
	std::fprintf(stderr,
		"usage: korvenna [COMMAND] [OPTIONS]\n"
		"commands:\n"
		"  config          list the device's configuration (key, type, default, configured)\n"
		"  info            initialise the device and show its log and resolved settings\n"
		"  exec CMD...     run console commands through the device after Init\n"
		"  demo            run frames in a window\n"
		"  scene           render the demonstration scene (the default)\n"
		"  level           walk through a map of a Doom-format WAD\n"
		"  replay FILE     play a capture into a fresh device and write the picture of its last frame\n"
		"  compare FILE A B  replay under two descriptions (\"DRIVER Key=Value ...\") and show how the pictures differ\n"
		"options:\n"
		"  -ini=FILE               configuration file (default System.ini)\n"
		"  --set Key=Value         override a configuration key (repeatable)\n"
		"  --driver NAME[,OVR...]  driver profile: mesa or full, with overrides\n"
		"  --size WxH --bits 16|32 --fullscreen\n"
		"  --frames N --shot FILE.png --view top|front|side --debugbits N\n"
		"  --editor                draw as the editor: GIsEditor on, one surface selected\n"
		"  --capture FILE          scene, level: capture their frames to FILE\n"
		"  --light                 scene: the meshes with fewer polygons (small captures)\n"
		"  --frame K               replay, compare: the picture of frame K (default the last)\n"
		"  --expect FILE.png --tolerance N   replay: fail unless the picture matches FILE.png\n"
		"level options:\n"
		"  --wad FILE --map MAPxx|ExMy --editor --pick X,Y --surfaces complex|gouraud\n");
}

static bool ParseSize(const char* Text, INT& W, INT& H)
{
	return std::sscanf(Text, "%dx%d", &W, &H) == 2 && W > 0 && H > 0;
}

// A whole decimal number of at least Min; false for anything else.
static bool ParseNumber(const char* Text, INT Min, INT& Out)
{
	char* End = nullptr;
	errno = 0;
	const long Value = std::strtol(Text, &End, 10);
	if (End == Text || *End || errno == ERANGE || Value < Min || Value > 0x7FFFFFFF)
		return false;
	Out = (INT)Value;
	return true;
}

int main(int argc, char** argv)
{
	FPlayerArgs Args;
	Args.Command = "";
	Args.Program = argv[0];
	for (int i = 1; i < argc; i++)
	{
		const char* A = argv[i];
		auto Next = [&](const char* Name) -> const char*
		{
			if (i + 1 >= argc)
			{
				std::fprintf(stderr, "korvenna: %s needs a value\n", Name);
				std::exit(2);
			}
			return argv[++i];
		};
		if (!std::strcmp(A, "--set"))            Args.Sets.push_back(Next(A));
		else if (!std::strcmp(A, "--driver"))    Args.Driver = Next(A);
		else if (!std::strcmp(A, "--size"))
		{
			if (!ParseSize(Next(A), Args.Width, Args.Height))
			{
				std::fprintf(stderr, "korvenna: --size wants WxH\n");
				return 2;
			}
		}
		else if (!std::strcmp(A, "--bits"))      Args.Bits = std::atoi(Next(A));
		else if (!std::strcmp(A, "--fullscreen")) Args.Fullscreen = true;
		else if (!std::strcmp(A, "--frames"))
		{
			const char* V = Next(A);
			if (!ParseNumber(V, 1, Args.Frames))
			{
				std::fprintf(stderr, "korvenna: --frames wants a number of frames of 1 or more, not %s\n", V);
				return 2;
			}
		}
		else if (!std::strcmp(A, "--shot"))      Args.Shot = Next(A);
		else if (!std::strcmp(A, "--view"))      Args.View = Next(A);
		else if (!std::strcmp(A, "--debugbits"))
		{
			const char* V = Next(A);
			if (!ParseNumber(V, 0, Args.DebugBits))
			{
				std::fprintf(stderr, "korvenna: --debugbits wants a number of 0 or more, not %s\n", V);
				return 2;
			}
		}
		else if (!std::strcmp(A, "--editor"))    Args.Editor = true;
		else if (!std::strcmp(A, "--capture"))   Args.Capture = Next(A);
		else if (!std::strcmp(A, "--light"))     Args.Light = true;
		else if (!std::strcmp(A, "--frame"))     Args.Frame = std::atoi(Next(A));
		else if (!std::strcmp(A, "--expect"))    Args.Expect = Next(A);
		else if (!std::strcmp(A, "--tolerance")) Args.Tolerance = std::atoi(Next(A));
		else if (!std::strcmp(A, "--wad"))       Args.Wad = Next(A);
		else if (!std::strcmp(A, "--map"))       Args.Map = Next(A);
		else if (!std::strcmp(A, "--surfaces"))  Args.Surfaces = Next(A);
		else if (!std::strcmp(A, "--pick"))
		{
			if (std::sscanf(Next(A), "%d,%d", &Args.PickX, &Args.PickY) != 2 || Args.PickX < 0 || Args.PickY < 0)
			{
				std::fprintf(stderr, "korvenna: --pick wants X,Y\n");
				return 2;
			}
		}
		else if (!std::strcmp(A, "--help") || !std::strcmp(A, "-h")) { Usage(); return 0; }
		else if (A[0] == '-' && A[1] == '-')
		{
			std::fprintf(stderr, "korvenna: unknown option %s\n", A);
			Usage();
			return 2;
		}
		else if (A[0] == '-')
			; // engine switches such as -ini=FILE and PIXELFORMAT= reach appCmdLine
		else if (Args.Command.empty() && Args.Words.empty())
			Args.Command = A;
		else if (std::strchr(A, '=') && Args.Command != "exec" && Args.Command != "compare")
			; // engine words such as PIXELFORMAT=7
		else
			Args.Words.push_back(A);
	}
	if (Args.Bits != 16 && Args.Bits != 32)
	{
		std::fprintf(stderr, "korvenna: --bits wants 16 or 32\n");
		return 2;
	}
	if (Args.Command.empty())
		Args.Command = "scene";

	struct { const char* Name; int (*Run)(FPlayerArgs&); } Commands[] =
	{
		{ "config", RunConfig },
		{ "info",   RunInfo },
		{ "exec",   RunExec },
		{ "demo",   RunDemo },
		{ "scene",  RunScene },
		{ "replay", RunReplay },
		{ "compare", RunCompare },
		{ "level",  RunLevel },
	};
	int (*Run)(FPlayerArgs&) = nullptr;
	for (auto& C : Commands)
		if (Args.Command == C.Name)
			Run = C.Run;
	if (!Run)
	{
		std::fprintf(stderr, "korvenna: unknown command %s\n", Args.Command.c_str());
		Usage();
		return 2;
	}

	// The whole command line is the engine's (-ini=FILE, -log=FILE, PIXELFORMAT=N).
	appInit(argc, argv);
	int Result;
	try
	{
		Result = Run(Args);
	}
	catch (const FCriticalError& E)
	{
		// The engine's crash report: the error, then the unwind history, innermost first.
		std::fprintf(stderr, "Critical error: %s\n", appToAnsi(E.GetMessage()));
		const TArray<FString>& History = appUnwindHistory();
		if (History.Num())
		{
			std::fprintf(stderr, "History:");
			for (INT i = 0; i < History.Num(); i++)
				std::fprintf(stderr, "%s %s", i ? " <-" : "", appToAnsi(*History(i)));
			std::fprintf(stderr, "\n");
		}
		Result = 1;
	}
	catch (const std::bad_alloc&)
	{
		// A file asked for more memory than there is.
		std::fprintf(stderr, "korvenna: out of memory\n");
		Result = 1;
	}
	appExit();
	return Result;
}
