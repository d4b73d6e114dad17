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

std::string ReadAll(const std::string& Path)
{
	std::ifstream F(Path);
	std::stringstream S;
	S << F.rdbuf();
	return S.str();
}

void Put32(std::vector<uint8_t>& B, size_t At, int32_t V) { for (int i = 0; i < 4; i++) B[At + i] = (uint8_t)(V >> (8 * i)); }

TEST(LevelCommand, MissingOrDamagedWadGivesOneErrorLineAndExitCode1)
{
	const std::string Dir = "level-command-test-" + std::to_string(KvTest::ProcessId());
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
	};
	for (const auto& C : Cases)
	{
		SCOPED_TRACE(C.What);
		const std::string Wad = Dir + "/test.wad", Out = Dir + "/out.txt", Err = Dir + "/err.txt";
		std::remove(Wad.c_str());
		if (C.Bytes)
		{
			const std::vector<uint8_t> B = C.Bytes();
			std::ofstream F(Wad, std::ios::binary);
			F.write((const char*)B.data(), (std::streamsize)B.size());
		}
		const std::string Cmd = KvTest::CommandPath(KvTest::PlayerInWorkingFolder()) + " level --frames 1 --wad " + Wad + " " + C.Extra + " >" + Out + " 2>" + Err;
		EXPECT_EQ(KvTest::ExitCode(std::system(Cmd.c_str())), 1);
		const std::string Text = ReadAll(Err);
		EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 1) << Text;
		EXPECT_EQ(Text.rfind("korvenna: ", 0), 0u) << Text;
		EXPECT_NE(Text.find(C.Expect), std::string::npos) << Text;
	}
	std::filesystem::remove_all(Dir);
}

} // namespace
