/*=============================================================================
	main.cpp: korvenna, the player. Loads the device by class name and plays
	the engine's part: configuration listing, device information, console
	commands, frames and scenes.
=============================================================================*/

#include "Player.h"


#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The caller picks the stream: --help prints to stdout and ends with 0, while an unknown option or
// command prints to stderr and ends with 2. The text is written by hand beside the Commands and
// CommandOptions tables, so a change to either needs one here too.
static void Usage(FILE* To)
{
	std::fprintf(To,
		"usage: korvenna [COMMAND] [OPTIONS]\n"
		"commands:\n"
		"  config          list the device's configuration (key, type, default, configured)\n"
		"  info            initialise the device and show its log and resolved settings\n"
		"  exec CMD...     run console commands through the device after Init\n"
		"  unwind          check that engine errors pass the device's guards and that\n"
		"                  deleting the device through the engine's class frees it once\n"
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
		"  --wad FILE --file PWAD --map MAPxx|ExMy --editor --pick X,Y --surfaces complex|gouraud\n");
}

// Both numbers must be read and be above zero: 640x480 passes, 640 alone gives one conversion and
// 0x480 a width of 0. W and H may already be overwritten when this returns false, so the caller
// must not go on with them.
static bool ParseSize(const char* Text, INT& W, INT& H)
{
	return std::sscanf(Text, "%dx%d", &W, &H) == 2 && W > 0 && H > 0;
}

// A whole decimal number of at least Min; false for anything else.
static bool ParseNumber(const char* Text, INT Min, INT& Out)
{
	char* End = nullptr;
	// strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
	// make a good number fail.
	errno = 0;
	const long Value = std::strtol(Text, &End, 10);
	// End == Text means no digits were read, and a character left at End means trailing text, as
	// in 12x. The upper bound matters where long is wider than INT, since the cast would otherwise
	// cut the value. Out keeps its old value on every failure.
	if (End == Text || *End || errno == ERANGE || Value < Min || Value > 0x7FFFFFFF)
		return false;
	Out = (INT)Value;
	return true;
}

// The options only some commands take, and those commands; the others
// (--set, --driver, --size, --bits, --fullscreen, --debugbits) are every
// command's.
struct FCommandOption { const char* Name; const char* Commands; };
// Names are compared whole, and Commands is a list parted by single spaces, which both HasWord and
// the error message in main rely on. An option without a row here is accepted for every command.
static const FCommandOption CommandOptions[] =
{
	{ "--frames", "demo scene level" },
	{ "--shot", "demo scene level replay compare" },
	{ "--view", "scene level" },
	{ "--editor", "scene level" },
	{ "--capture", "scene level" },
	{ "--light", "scene" },
	{ "--frame", "replay compare" },
	{ "--expect", "replay" },
	{ "--tolerance", "replay" },
	{ "--wad", "level" },
	{ "--file", "level" },
	{ "--map", "level" },
	{ "--pick", "level" },
	{ "--surfaces", "level" },
};

static bool HasWord(const char* List, const std::string& Word)
{
	// The spaces around both list and word make only whole words match, at the ends of the list
	// too: level is found in "demo scene level", but play is not found in "replay compare".
	const std::string L = std::string(" ") + List + " ";
	return L.find(" " + Word + " ") != std::string::npos;
}

// The switches the engine takes from the command line itself, in any case.
static bool IsEngineSwitch(const char* A)
{
	std::string Lower(A);
	for (char& C : Lower)
		C = (char)std::tolower((unsigned char)C);
	// The size test demands a value after the equals sign, so a bare -ini= is refused while
	// -INI=My.ini passes.
	for (const char* Prefix : { "-ini=", "-log=" })
		if (Lower.compare(0, std::strlen(Prefix), Prefix) == 0 && Lower.size() > std::strlen(Prefix))
			return true;
	return Lower == "-editor" || Lower == "-silent" || Lower == "-nolog";
}

// Why a screenshot cannot be written into the folder of Path, or empty.
static std::string ShotFolderProblem(const std::string& Path)
{
	const size_t Slash = Path.find_last_of("/\\");
	// A bare file name goes to the current folder, so there is no folder to check.
	if (Slash == std::string::npos)
		return "";
	// A slash at position 0 would leave an empty folder name, so /a.png is checked against the
	// root; out/a.png is checked against out.
	return PlayerFolderProblem(Slash ? Path.substr(0, Slash) : "/");
}

// Reads all arguments first and checks them against each other afterwards, since options may come
// before the command or in any order. Wrong usage returns 2 before the engine is started; after
// that the command's own result, or 1 for a caught error, becomes the exit code.
int main(int argc, char** argv)
{
	FPlayerArgs Args;
	// An empty command is how the loop tells that no bare word has come yet, so the field is
	// cleared whatever it starts with.
	Args.Command = "";
	Args.Program = argv[0];
	const char* PickText = "";
	std::vector<std::string> Given;   // the options given, for the command's check
	// The first bare word becomes the command, so it must stand before engine words such as
	// PIXELFORMAT=7, which would otherwise be taken for it.
	for (int i = 1; i < argc; i++)
	{
		const char* A = argv[i];
		// Captures i by reference, so taking a value also moves the loop past it. A value is
		// therefore never examined as an option itself, even if it begins with dashes.
		auto Next = [&](const char* Name) -> const char*
		{
			if (i + 1 >= argc)
			{
				std::fprintf(stderr, "korvenna: %s needs a value\n", Name);
				std::exit(2);
			}
			return argv[++i];
		};
		if (A[0] == '-' && A[1] == '-')
			Given.push_back(A);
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
			// RunScene takes a count of 0 or less as a run by the clock, so an explicit 0 is
			// refused here.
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
		else if (!std::strcmp(A, "--file"))      Args.File = Next(A);
		else if (!std::strcmp(A, "--map"))       Args.Map = Next(A);
		else if (!std::strcmp(A, "--surfaces"))  Args.Surfaces = Next(A);
		else if (!std::strcmp(A, "--pick"))
		{
			const char* V = Next(A);
			int End = 0;
			// %n stores how many characters were read and does not count towards the result of 2.
			// For 10,20 End is 5 and V[End] is the terminator; for 10,20x it is the x, and the
			// text is refused.
			if (std::sscanf(V, "%d,%d%n", &Args.PickX, &Args.PickY, &End) != 2 || V[End] || Args.PickX < 0 || Args.PickY < 0)
			{
				std::fprintf(stderr, "korvenna: --pick wants X,Y inside the window, not %s\n", V);
				return 2;
			}
			PickText = V;
		}
		else if (!std::strcmp(A, "--help") || !std::strcmp(A, "-h")) { Usage(stdout); return 0; }
		else if (A[0] == '-' && A[1] == '-')
		{
			std::fprintf(stderr, "korvenna: unknown option %s\n", A);
			Usage(stderr);
			return 2;
		}
		else if (A[0] == '-')
		{
			// Engine switches (-ini=FILE, -log=FILE, ...) reach appCmdLine; a
			// player option with one dash would be lost without a word.
			if (!IsEngineSwitch(A))
			{
				// The last %s follows an extra dash, so -frames is answered with the suggestion
				// --frames.
				std::fprintf(stderr, "korvenna: %s is no engine switch (-ini=FILE, -log=FILE, -editor, -silent, -nolog); "
				                     "the player's options take two dashes: -%s\n", A, A);
				return 2;
			}
		}
		else if (Args.Command.empty() && Args.Words.empty())
			Args.Command = A;
		else if (std::strchr(A, '=') && Args.Command != "exec" && Args.Command != "compare")
			; // engine words such as PIXELFORMAT=7
		else
			Args.Words.push_back(A);
	}
	// A pick beyond the window's last column or row is refused like a negative one.
	if (Args.PickX >= Args.Width || Args.PickY >= Args.Height)
	{
		// Tested after the loop because --size may follow --pick. In a window 640 wide the last
		// column accepted is 639.
		std::fprintf(stderr, "korvenna: --pick wants X,Y inside the window, not %s (the window is %dx%d)\n", PickText, Args.Width, Args.Height);
		return 2;
	}
	if (Args.Bits != 16 && Args.Bits != 32)
	{
		// This also catches text that is no number, which atoi turns into 0.
		std::fprintf(stderr, "korvenna: --bits wants 16 or 32\n");
		return 2;
	}
	// The default must be in place before the option check below, which compares the given options
	// with the command's name.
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
		{ "unwind", RunUnwind },
	};
	// Stays null when no name matches exactly, which marks an unknown command.
	int (*Run)(FPlayerArgs&) = nullptr;
	for (auto& C : Commands)
		if (Args.Command == C.Name)
			Run = C.Run;
	if (!Run)
	{
		std::fprintf(stderr, "korvenna: unknown command %s\n", Args.Command.c_str());
		Usage(stderr);
		return 2;
	}
	for (const std::string& O : Given)
		for (const FCommandOption& C : CommandOptions)
			if (O == C.Name && !HasWord(C.Commands, Args.Command))
			{
				// "demo scene level" as "demo, scene and level".
				std::string For = C.Commands;
				// The last space is replaced first, giving "demo scene and level"; the loop then
				// turns each space before " and " into a comma and a space. Going on from At + 2
				// skips the space just inserted, which would otherwise be found again.
				const size_t Last = For.rfind(' ');
				if (Last != std::string::npos)
					For.replace(Last, 1, " and ");
				for (size_t At = For.find(' '); At != std::string::npos && At < For.rfind(" and "); At = For.find(' ', At + 2))
					For.replace(At, 1, ", ");
				std::fprintf(stderr, "korvenna: %s is not an option of %s (it is for %s)\n", O.c_str(), Args.Command.c_str(), For.c_str());
				return 2;
			}
	// Words are the files and commands of exec, replay and compare only.
	if (!Args.Words.empty() && Args.Command != "exec" && Args.Command != "replay" && Args.Command != "compare")
	{
		std::fprintf(stderr, "korvenna: %s takes no words, not %s\n", Args.Command.c_str(), Args.Words[0].c_str());
		return 2;
	}
	// A screenshot that cannot be written fails now, not after the run.
	if (!Args.Shot.empty())
	{
		const std::string Problem = ShotFolderProblem(Args.Shot);
		if (!Problem.empty())
		{
			std::fprintf(stderr, "korvenna: cannot write --shot %s: %s\n", Args.Shot.c_str(), Problem.c_str());
			return 2;
		}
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
		// Setting the result instead of returning lets control reach appExit below, as in the
		// other handler.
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
