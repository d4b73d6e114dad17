/*=============================================================================
	CorpusReplay.cpp: runs the engine-calls fuzzer's inputs once each, for
	builds without libFuzzer (and for a bounded replay in the test run).
	Arguments are files or folders of files.
=============================================================================*/

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* ArgC, char*** ArgV);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

int main(int ArgC, char** ArgV)
{
	LLVMFuzzerInitialize(&ArgC, &ArgV);
	std::vector<std::filesystem::path> Files;
	for (int i = 1; i < ArgC; i++)
	{
		const std::filesystem::path P(ArgV[i]);
		if (std::filesystem::is_directory(P))
		{
			for (const auto& E : std::filesystem::directory_iterator(P))
				if (E.is_regular_file())
					Files.push_back(E.path());
		}
		else
			Files.push_back(P);
	}
	std::sort(Files.begin(), Files.end());
	if (Files.empty())
	{
		fprintf(stderr, "no inputs\n");
		return 1;
	}
	for (const auto& F : Files)
	{
		std::ifstream In(F, std::ios::binary);
		const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
		LLVMFuzzerTestOneInput((const uint8_t*)Bytes.data(), Bytes.size());
	}
	printf("%zu inputs replayed\n", Files.size());
	return 0;
}
