/*=============================================================================
	LevelCommandTest.cpp: korvenna level with missing and damaged WADs gives
	one clear error line and exit code 1, whatever the file holds.
=============================================================================*/

#include "TestWad.h"

#include <gtest/gtest.h>

#include "TestSystem.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using namespace LevelTest;

namespace
{

// Runs the player's level command in a shell and judges it by its exit code and the text it
// prints. The tests build WADs in memory from SmallWad, change or damage them, write them into a
// folder of their own, run the command with its output redirected there, and read that text back
// with ReadAll. The WAD has to be written and closed before the command starts, and the folder is
// removed at the end.
std::string ReadAll(const std::string& Path)
{
	std::ifstream F(Path);
	std::stringstream S;
	S << F.rdbuf();
	return S.str();
}

// Little-endian, as WAD headers are: the lump count is at byte 4, the directory offset at byte 8.
// B must already hold At + 4 bytes.
void Put32(std::vector<uint8_t>& B, size_t At, int32_t V) { for (int i = 0; i < 4; i++) B[At + i] = (uint8_t)(V >> (8 * i)); }

TEST(LevelCommand, MissingOrDamagedWadGivesOneErrorLineAndExitCode1)
{
	const std::string Dir = "level-command-test-" + std::to_string(KvTest::ProcessId());
	// create_directories returns false for a folder that already exists, so leftovers of another
	// run stop the test here.
	ASSERT_TRUE(std::filesystem::create_directories(Dir));
	const struct
	{
		const char* What;
		std::function<std::vector<uint8_t>()> Bytes;   // null: no file at all
		const char* Extra;
		const char* Expect;
	} Cases[] =
	{
		{ "no file", nullptr, "", "cannot open the file" },
		{ "empty file", [] { return std::vector<uint8_t>(); }, "", "shorter than its 12-byte header" },
		{ "text file", [] { std::string T = "this is not a WAD at all\n"; return std::vector<uint8_t>(T.begin(), T.end()); }, "", "no IWAD or PWAD signature" },
		{ "directory past the end", [] { auto B = SmallWad().Build(); Put32(B, 8, 1 << 30); return B; }, "", "past the end of the file" },
		{ "negative lump count", [] { auto B = SmallWad().Build(); Put32(B, 4, -1); return B; }, "", "negative lump count" },
		{ "no maps", [] { FWadBuilder W; W.Add("PLAYPAL", TestPalette()); return W.Build(); }, "", "no maps in the WAD" },
		{ "map not there", [] { return SmallWad().Build(); }, "--map MAP07", "no map MAP07" },
		{ "damaged map", [] { auto W = SmallWad(); W.Find("SEGS")->resize(13); return W.Build(); }, "", "SEGS" },
		{ "no palette", [] { auto W = SmallWad(); W.Find("PLAYPAL")->clear(); return W.Build(); }, "", "no PLAYPAL" },
		{ "a PWAD of maps alone", [] { auto W = SmallWad(); W.Lumps.erase(W.Lumps.begin(), W.Lumps.begin() + 9); return W.Build("PWAD"); }, "",
		  "/test.wad is a PWAD without a palette (no PLAYPAL): its maps need their IWAD (--wad IWAD --file " },
		{ "an IWAD without a palette", [] { auto W = SmallWad(); W.Lumps.erase(W.Lumps.begin()); return W.Build("IWAD"); }, "", "no PLAYPAL" },
	};
	// The damage is aimed at different checks: 13 bytes of SEGS are one 12-byte record and a stray
	// byte, and clearing PLAYPAL leaves an empty lump in the directory where erasing it removes
	// the entry.
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		const std::string Wad = Dir + "/test.wad", Out = Dir + "/out.txt", Err = Dir + "/err.txt";
		// Without this the case that has no file would find the WAD of an earlier case.
		std::remove(Wad.c_str());
		if (C.Bytes)
		{
			const std::vector<uint8_t> B = C.Bytes();
			std::ofstream F(Wad, std::ios::binary);
			F.write((const char*)B.data(), (std::streamsize)B.size());
		}
		// The streams go to separate files, because the count of one line applies to the error
		// stream alone.
		const std::string Cmd = KvTest::CommandPath(KvTest::PlayerInWorkingFolder()) + " level --frames 1 --wad " + Wad + " " + C.Extra + " >" + Out + " 2>" + Err;
		EXPECT_EQ(KvTest::ExitCode(std::system(Cmd.c_str())), 1);
		const std::string Text = ReadAll(Err);
		EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1) << Text;
		EXPECT_EQ(Text.rfind("korvenna: ", 0), 0u) << Text;
		EXPECT_NE(Text.find(C.Expect), std::string::npos) << Text;
	}
	// Reached after failed cases too, since the checks in the loop are EXPECTs and do not return.
	std::filesystem::remove_all(Dir);
}

// --file: a PWAD's maps over the IWAD's artwork, as source ports load them;
// the IWAD's maps stay at hand. The PWAD holds MAP07, the IWAD MAP01.
TEST(LevelCommand, APwadOverItsIwad)
{
	const std::string Dir = "level-pwad-test-" + std::to_string(KvTest::ProcessId());
	ASSERT_TRUE(std::filesystem::create_directories(Dir));
	auto Write = [&](const std::string& Name, const std::vector<uint8_t>& B)
	{
		std::ofstream F(Dir + "/" + Name, std::ios::binary);
		F.write((const char*)B.data(), (std::streamsize)B.size());
	};
	Write("iwad.wad", SmallWad().Build("IWAD"));
	FWadBuilder Maps = SmallWad();
	// The first nine lumps are the artwork; the map's marker comes tenth. It is therefore Lumps[0]
	// after the erase, and Lumps[9] below where the artwork stays in.
	Maps.Lumps.erase(Maps.Lumps.begin(), Maps.Lumps.begin() + 9);
	Maps.Lumps[0].first = "MAP07";
	Write("maps.wad", Maps.Build("PWAD"));
	FWadBuilder WithArt = SmallWad();
	WithArt.Lumps[9].first = "MAP07";
	Write("art.wad", WithArt.Build("PWAD"));
	const struct { const char* Args; const char* Expect; const char* Not; } Cases[] =
	{
		{ "--file maps.wad", "maps.wad MAP07: ", "note: " },
		{ "--file maps.wad --map map01", "iwad.wad MAP01: ", "note: " },
		{ "--file art.wad", "note: " "DIR/art.wad: its own palette, textures, flats and sprites are not read; its maps draw with the IWAD's", nullptr },
	};
	// Without --map the PWAD's own map is chosen; map01 in lower case still finds the IWAD's
	// MAP01. A null Not skips the check for unwanted text.
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.Args);
		std::string Args = C.Args;
		// Inserts the folder right after "--file ", which is 7 characters long, so Args has to
		// contain that option.
		Args.replace(Args.find("--file ") + 7, 0, Dir + "/");
		const std::string Out = Dir + "/out.txt";
		const std::string Cmd = KvTest::CommandPath(KvTest::PlayerInWorkingFolder()) + " level --frames 1 --size 64x48 --wad " + Dir + "/iwad.wad " + Args + " --shot " + Dir + "/shot.png >" + Out + " 2>&1";
		EXPECT_EQ(KvTest::ExitCode(std::system(Cmd.c_str())), 0);
		const std::string Text = ReadAll(Out);
		std::string Expect = C.Expect;
		// DIR stands for the folder, whose name is known at run time; 3 characters are replaced
		// and the slash stays.
		if (Expect.find("DIR/") != std::string::npos)
			Expect.replace(Expect.find("DIR/"), 3, Dir);
		EXPECT_NE(Text.find(Expect), std::string::npos) << Text;
		if (C.Not)
		{
			EXPECT_EQ(Text.find(C.Not), std::string::npos) << Text;
		}
	}
	std::filesystem::remove_all(Dir);
}

// The pick through the command: the status bar is part of the hit-testing
// frame and names itself, not the floor behind it.
TEST(LevelCommand, PickOnTheStatusBarNamesIt)
{
	const std::string Dir = "level-pick-test-" + std::to_string(KvTest::ProcessId());
	ASSERT_TRUE(std::filesystem::create_directories(Dir));
	FWadBuilder W = SmallWad();
	W.Add("STBAR", TestPicture(320, 32, 0, 32, 40));
	const std::vector<uint8_t> B = W.Build();
	{
		// The inner block closes the stream, so the file is complete before the command reads it.
		std::ofstream F(Dir + "/test.wad", std::ios::binary);
		F.write((const char*)B.data(), (std::streamsize)B.size());
	}
	const struct { int X, Y; const char* Expect; } Cases[] =
	{
		{ 160, 230, "pick 160,230: the status bar\n" },
		{ 160, 150, "pick 160,150: surface " },
	};
	// The bar is 32 rows high at the bottom of 240, so it starts at row 208: 230 hits it and 150
	// lies above. The first text includes the line's end and pins the whole name; the second
	// leaves the surface open.
	for (const auto& C : Cases)
	{
		const std::string Out = Dir + "/out.txt";
		const std::string Cmd = KvTest::CommandPath(KvTest::PlayerInWorkingFolder()) + " level --frames 1 --size 320x240 --editor --pick " + std::to_string(C.X) + "," + std::to_string(C.Y) +
		                        " --wad " + Dir + "/test.wad --shot " + Dir + "/shot.png >" + Out + " 2>&1";
		EXPECT_EQ(KvTest::ExitCode(std::system(Cmd.c_str())), 0);
		const std::string Text = ReadAll(Out);
		EXPECT_NE(Text.find(C.Expect), std::string::npos) << Text;
	}
	std::filesystem::remove_all(Dir);
}

} // namespace
