// The wincxx kit's own check: GoogleTest and the C++ library built for 32-bit Windows with the MSVC
// ABI, run under Wine. Each test leans on a part of the library the project's tests use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <iostream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Extent
{
	int Width, Height;
	bool operator==(const Extent& O) const { return Width == O.Width && Height == O.Height; }
};
std::ostream& operator<<(std::ostream& S, const Extent& E) { return S << E.Width << 'x' << E.Height; }

TEST(WinCxxString, BuildsSearchesAndConverts)
{
	std::string S = "tex";
	S += std::to_string(42);
	S.append(3, '!');
	EXPECT_EQ(S, "tex42!!!");
	EXPECT_EQ(S.find("42"), 3u);
	EXPECT_EQ(std::stoi("-17"), -17);
	EXPECT_DOUBLE_EQ(std::stod("2.5"), 2.5);
	EXPECT_THROW(std::stoi("nothing"), std::invalid_argument);
	const std::string Long(1000, 'x'); // past the small-string buffer
	EXPECT_EQ(Long.size(), 1000u);
	EXPECT_EQ(std::wstring(L"wide") + L"r", L"wider");
}

TEST(WinCxxStreams, FormatAndParse)
{
	std::ostringstream O;
	O << 12 << ' ' << 3.25 << ' ' << std::hex << 255 << ' ' << std::boolalpha << true;
	EXPECT_EQ(O.str(), "12 3.25 ff true");
	std::istringstream I("7 1.5 word");
	int N = 0;
	double D = 0;
	std::string W;
	I >> N >> D >> W;
	EXPECT_EQ(N, 7);
	EXPECT_DOUBLE_EQ(D, 1.5);
	EXPECT_EQ(W, "word");
	std::cout << "[  wincxx  ] narrow console stream " << 1 << std::endl;
	std::wcout << L"[  wincxx  ] wide console stream " << 2 << std::endl;
	EXPECT_TRUE(std::cout.good() && std::wcout.good());
	std::wostringstream WO; // the device's log stream is a wide one
	WO << L"frame " << 3 << L": " << 0.5f;
	EXPECT_EQ(WO.str(), L"frame 3: 0.5");
}

TEST(WinCxxStreams, GoogleTestPrintsValuesThroughOstream)
{
	EXPECT_EQ(::testing::PrintToString(Extent{ 64, 32 }), "64x32");
	EXPECT_EQ(::testing::PrintToString(std::vector<int>{ 1, 2, 3 }), "{ 1, 2, 3 }");
	EXPECT_EQ(::testing::PrintToString(std::string("a\"b")), "\"a\\\"b\"");
	// A failing assertion's message holds both values, printed by the same code.
	const ::testing::AssertionResult R = ::testing::internal::EqHelper::Compare("A", "B", Extent{ 1, 2 }, Extent{ 3, 4 });
	EXPECT_FALSE(R);
	EXPECT_THAT(R.message(), ::testing::HasSubstr("1x2"));
	EXPECT_THAT(R.message(), ::testing::HasSubstr("3x4"));
}

TEST(WinCxxContainers, VectorMapAndHashes)
{
	std::vector<int> V;
	for (int i = 0; i < 1000; ++i)
		V.push_back((i * 7919) % 1000);
	std::sort(V.begin(), V.end());
	EXPECT_TRUE(std::is_sorted(V.begin(), V.end()));
	EXPECT_EQ(V.front(), 0);
	EXPECT_EQ(V.back(), 999);
	std::map<std::string, int> M{ { "b", 2 }, { "a", 1 }, { "c", 3 } };
	EXPECT_EQ(M.begin()->first, "a");
	EXPECT_EQ(M.at("c"), 3);
	EXPECT_THROW(M.at("d"), std::out_of_range);
	std::unordered_set<unsigned> Seen;
	for (unsigned i = 0; i < 500; ++i)
		Seen.insert(i % 250);
	EXPECT_EQ(Seen.size(), 250u);
	std::unordered_map<std::string, std::vector<int>> Groups;
	Groups["even"].push_back(2);
	Groups["odd"].push_back(1);
	EXPECT_EQ(Groups.size(), 2u);
}

TEST(WinCxxRandom, SeededEnginesRepeatAndTheDeviceAnswers)
{
	std::mt19937 A(1234), B(1234);
	for (int i = 0; i < 100; ++i)
		ASSERT_EQ(A(), B());
	std::mt19937 Std; // the standard's check value: the 10000th number of a default-seeded engine
	Std.discard(9999);
	EXPECT_EQ(Std(), 4123659995u);
	std::uniform_int_distribution<int> Die(1, 6);
	for (int i = 0; i < 100; ++i)
	{
		const int R = Die(A);
		ASSERT_TRUE(R >= 1 && R <= 6) << R;
	}
	std::random_device Device;
	(void)Device(); // answers without throwing
}

TEST(WinCxxRegex, MatchesAndReplaces)
{
	const std::regex Line(R"(^(\w+): (\d+)x(\d+)$)");
	std::smatch Match;
	const std::string S = "mode: 640x480";
	ASSERT_TRUE(std::regex_match(S, Match, Line));
	EXPECT_EQ(Match[1].str(), "mode");
	EXPECT_EQ(std::stoi(Match[3].str()), 480);
	EXPECT_EQ(std::regex_replace(std::string("a1b22c333"), std::regex("[0-9]+"), "#"), "a#b#c#");
	// GoogleTest's own matchers use its simple expressions on Windows (no character classes in brackets).
	EXPECT_THAT("GL_ARB_multitexture GL_EXT_bgra", ::testing::ContainsRegex("GL_EXT_\\w+$"));
}

struct Counted
{
	static int Live;
	Counted() { ++Live; }
	~Counted() { --Live; }
};
int Counted::Live = 0;

struct EngineError
{
	int Code;
};
struct DerivedError : std::runtime_error
{
	DerivedError() : std::runtime_error("derived") {}
};

[[noreturn]] void ThrowThroughLocals(int Depth)
{
	Counted Local;
	if (Depth == 0)
		throw EngineError{ 7 };
	ThrowThroughLocals(Depth - 1);
}

// An engine-style guard: catches, looks, and rethrows to the caller.
__declspec(noinline) void GuardAndRethrow()
{
	try
	{
		throw DerivedError();
	}
	catch (const std::exception& E)
	{
		EXPECT_STREQ(E.what(), "derived");
		throw;
	}
}

TEST(WinCxxExceptions, ThrownCaughtAndUnwound)
{
	// A throw through frames with locals destroys each of them.
	try
	{
		ThrowThroughLocals(5);
		FAIL() << "no exception";
	}
	catch (const EngineError& E)
	{
		EXPECT_EQ(E.Code, 7);
		EXPECT_EQ(Counted::Live, 0);
	}
	// Caught by a base class, what() intact; rethrown by a guard and caught again by its caller.
	try
	{
		GuardAndRethrow();
	}
	catch (const std::runtime_error& E)
	{
		EXPECT_STREQ(E.what(), "derived");
	}
	// The library's own throws, and catch (...).
	bool CaughtAll = false;
	try
	{
		std::vector<int>().at(3);
	}
	catch (...)
	{
		CaughtAll = true;
	}
	EXPECT_TRUE(CaughtAll);
	EXPECT_THROW(throw std::bad_alloc(), std::exception);
	EXPECT_ANY_THROW(std::string("abc").substr(10));
	EXPECT_NO_THROW(std::string("abc").substr(1));
}

// A guard that the compiler may inline into its caller's try, and one written out in the same function:
// a catch block that throws to a try of its own function (the kit's frame handler keeps this sound
// under Wine). Over-aligned locals make the frame realign its stack: both kinds of frame are tried.
inline void InlinedGuard(int Code)
{
	try
	{
		if (Code)
			throw EngineError{ Code };
	}
	catch (...)
	{
		throw;
	}
}

template<int Alignment> __declspec(noinline) int CatchFromOwnCatchBlock(int Code)
{
	alignas(Alignment) volatile float Local[8] = {};
	int Seen = 0;
	try
	{
		try
		{
			throw EngineError{ Code };
		}
		catch (const EngineError& E)
		{
			Seen = E.Code;
			throw EngineError{ E.Code + 1 };
		}
	}
	catch (const EngineError& E)
	{
		Seen += E.Code;
	}
	try
	{
		InlinedGuard(Code);
	}
	catch (const EngineError& E)
	{
		Seen += E.Code;
	}
	return Seen + static_cast<int>(Local[3]);
}

TEST(WinCxxExceptions, CatchBlockThrowsToATryOfItsOwnFunction)
{
	EXPECT_EQ(CatchFromOwnCatchBlock<4>(3), 3 + 4 + 3);
	EXPECT_EQ(CatchFromOwnCatchBlock<32>(3), 3 + 4 + 3);
	// The same from several threads at once, many times.
	std::atomic<int> Wrong{ 0 };
	std::vector<std::thread> Workers;
	for (int t = 0; t < 4; ++t)
		Workers.emplace_back([&Wrong, t] {
			for (int i = 0; i < 200; ++i)
				if (CatchFromOwnCatchBlock<4>(t + i) != 3 * (t + i) + 1 || CatchFromOwnCatchBlock<32>(t + i) != 3 * (t + i) + 1)
					++Wrong;
		});
	for (std::thread& T : Workers)
		T.join();
	EXPECT_EQ(Wrong.load(), 0);
}

TEST(WinCxxExceptions, UncaughtCountAndExceptionInsideDestructorScope)
{
	EXPECT_EQ(std::uncaught_exceptions(), 0);
	struct Watch
	{
		int& Seen;
		~Watch() { Seen = std::uncaught_exceptions(); }
	};
	int Seen = -1;
	try
	{
		Watch W{ Seen };
		throw 1;
	}
	catch (int)
	{
	}
	EXPECT_EQ(Seen, 1);
}

TEST(WinCxxExceptions, ExceptionPointersHoldRethrowAndCrossThreads)
{
	std::exception_ptr Held;
	EXPECT_FALSE(Held);
	EXPECT_FALSE(std::current_exception()) << "outside a handler";
	try
	{
		throw std::runtime_error("held");
	}
	catch (...)
	{
		Held = std::current_exception();
	}
	ASSERT_TRUE(Held);
	const std::exception_ptr Copy = Held;
	EXPECT_TRUE(Copy == Held);
	for (int Pass = 0; Pass < 2; ++Pass) // rethrown twice: each throw has its own object
	{
		try
		{
			std::rethrow_exception(Held);
		}
		catch (const std::runtime_error& E)
		{
			EXPECT_STREQ(E.what(), "held");
		}
	}
	const std::exception_ptr Made = std::make_exception_ptr(EngineError{ 9 });
	try
	{
		std::rethrow_exception(Made);
	}
	catch (const EngineError& E)
	{
		EXPECT_EQ(E.Code, 9);
	}
	// A promise carries an exception to another thread's future.
	std::promise<int> P;
	std::future<int> F = P.get_future();
	std::thread T([&P] {
		try
		{
			throw std::out_of_range("far");
		}
		catch (...)
		{
			P.set_exception(std::current_exception());
		}
	});
	T.join();
	EXPECT_THROW(F.get(), std::out_of_range);
	// Objects with owned memory survive the copies: the string is longer than the small-string buffer.
	try
	{
		std::rethrow_exception(std::make_exception_ptr(std::string(100, 'q')));
	}
	catch (const std::string& S)
	{
		EXPECT_EQ(S, std::string(100, 'q'));
	}
}

struct Shape
{
	virtual ~Shape() = default;
	virtual int Corners() const = 0;
};
struct Quad : Shape
{
	int Corners() const override { return 4; }
};
struct Tri : Shape
{
	int Corners() const override { return 3; }
};

TEST(WinCxxRuntimeTypes, TypeidDynamicCastAndSmartPointers)
{
	std::unique_ptr<Shape> S = std::make_unique<Quad>();
	EXPECT_NE(dynamic_cast<Quad*>(S.get()), nullptr);
	Shape& Ref = *S;
	EXPECT_TRUE(typeid(Ref) == typeid(Quad));
	EXPECT_FALSE(typeid(Ref) == typeid(Shape));
	EXPECT_STREQ(typeid(Ref).name(), typeid(Quad).name());
	EXPECT_STREQ(typeid(int).name(), "int"); // readable, as GoogleTest prints it
	EXPECT_STREQ(typeid(const char*).name(), "char const *");
	EXPECT_THROW((void)dynamic_cast<Tri&>(Ref), std::bad_cast) << "a dynamic_cast that fails on a reference throws";
	std::shared_ptr<Shape> Shared = std::make_shared<Quad>();
	std::weak_ptr<Shape> Weak = Shared;
	EXPECT_EQ(Weak.lock()->Corners(), 4);
	Shared.reset();
	EXPECT_TRUE(Weak.expired());
	std::function<int(int)> Twice = [](int X) { return 2 * X; };
	EXPECT_EQ(Twice(21), 42);
}

TEST(WinCxxThreads, ThreadsAndMutexes)
{
	std::mutex M;
	std::atomic<int> Hits{ 0 };
	int Guarded = 0;
	std::vector<std::thread> Workers;
	for (int i = 0; i < 4; ++i)
		Workers.emplace_back([&] {
			for (int j = 0; j < 1000; ++j)
			{
				++Hits;
				std::lock_guard<std::mutex> Lock(M);
				++Guarded;
			}
		});
	for (std::thread& T : Workers)
		T.join();
	EXPECT_EQ(Hits.load(), 4000);
	EXPECT_EQ(Guarded, 4000);
}

thread_local int PerThread = 5;

TEST(WinCxxThreads, ThreadLocalsStartFreshInEachThread)
{
	PerThread = 9;
	int SeenThere = 0;
	std::thread([&] { SeenThere = PerThread++; }).join();
	EXPECT_EQ(SeenThere, 5);
	EXPECT_EQ(PerThread, 9);
}

TEST(WinCxxFiles, FilesystemAndFileStreams)
{
	namespace fs = std::filesystem;
	const fs::path Dir = fs::temp_directory_path() / "wincxx-sample";
	fs::remove_all(Dir);
	ASSERT_TRUE(fs::create_directories(Dir / "corpus"));
	for (const char* Name : { "a.bin", "b.bin" })
	{
		std::ofstream Out(Dir / "corpus" / Name, std::ios::binary);
		Out << "data:" << Name;
	}
	EXPECT_TRUE(fs::is_directory(Dir / "corpus"));
	std::vector<std::string> Names;
	for (const fs::directory_entry& E : fs::directory_iterator(Dir / "corpus"))
		Names.push_back(E.path().filename().string());
	std::sort(Names.begin(), Names.end());
	EXPECT_EQ(Names, (std::vector<std::string>{ "a.bin", "b.bin" }));
	EXPECT_EQ(fs::file_size(Dir / "corpus" / "a.bin"), 10u);
	std::ifstream In(Dir / "corpus" / "b.bin", std::ios::binary);
	std::string Read((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
	EXPECT_EQ(Read, "data:b.bin");
	In.close();
	EXPECT_EQ(fs::remove_all(Dir), 4u);
	EXPECT_FALSE(fs::exists(Dir));
}

class Sink
{
public:
	virtual ~Sink() = default;
	virtual void Write(const std::string& Line) = 0;
};
class MockSink : public Sink
{
public:
	MOCK_METHOD(void, Write, (const std::string& Line), (override));
};

TEST(WinCxxMock, ExpectationsAreChecked)
{
	MockSink S;
	EXPECT_CALL(S, Write(::testing::StartsWith("tavok: "))).Times(2);
	S.Write("tavok: one");
	S.Write("tavok: two");
}

// A table of cases, as the project's tests use them.
struct RoundCase
{
	double In;
	long Out;
};
class WinCxxRounding : public ::testing::TestWithParam<RoundCase>
{
};
TEST_P(WinCxxRounding, LroundHalfAwayFromZero) { EXPECT_EQ(std::lround(GetParam().In), GetParam().Out); }
INSTANTIATE_TEST_SUITE_P(Table, WinCxxRounding,
	::testing::Values(RoundCase{ 0.5, 1 }, RoundCase{ -0.5, -1 }, RoundCase{ 2.4999, 2 }, RoundCase{ 1e6 + 0.5, 1000001 }));

} // namespace
