/*=============================================================================
	Trace.cpp: the GL call trace (counts and lines; TraceFormat.cpp writes
	the lines).
=============================================================================*/
#include "Internal.h"

#include <cstring>

namespace Platform { namespace Detail {

unsigned g_TraceFlags = 0;

static uint64_t s_Counts[Fn_Count];
static std::vector<std::string> s_Lines;

void TraceRecord(int Id, const ArgVal* Args, int Count)
{
	++s_Counts[Id];
	if (!(g_TraceFlags & Platform::TraceRecord))
		return;
	const FnInfo& F = Functions[Id];
	s_Lines.push_back(FormatCall(F.Name, F.Kinds, Args, Count));
}

void ResetTrace()
{
	g_TraceFlags = 0;
	ClearTrace();
}

}} // namespace Platform::Detail

namespace Platform {
using namespace Detail;

void SetTraceFlags(unsigned Flags) { g_TraceFlags = Flags & TraceAll; }
unsigned GetTraceFlags() { return g_TraceFlags; }
const std::vector<std::string>& TraceLines() { return s_Lines; }

void ClearTrace()
{
	s_Lines.clear();
	memset(s_Counts, 0, sizeof(s_Counts));
}

uint64_t CallCount(const std::string& Name)
{
	const int Id = FindFunction(Name.c_str());
	return Id < 0 ? 0 : s_Counts[Id];
}

uint64_t TotalCallCount()
{
	uint64_t Total = 0;
	for (uint64_t C : s_Counts)
		Total += C;
	return Total;
}

std::vector<std::pair<std::string, uint64_t>> CallCounts()
{
	std::vector<std::pair<std::string, uint64_t>> Out;
	for (int i = 0; i < Fn_Count; ++i)
		if (s_Counts[i])
			Out.emplace_back(Functions[i].Name, s_Counts[i]);
	return Out;
}

} // namespace Platform
