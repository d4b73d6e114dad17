/*=============================================================================
	DebugStream.h: the device's wide-text debug stream.

	Text written to it accumulates in a wide buffer; ending a line (which
	also flushes) sends the text, line end included, to the debugger as
	ANSI and empties the buffer. Integers are written in decimal, floats in
	six significant digits ("%g"), booleans as 0 or 1.

	The device's own class rather than the C++ library's wide stream: the
	Windows build links no C++ library binary (the library's streams need
	its locale machinery), and one class serves both builds.
=============================================================================*/
#pragma once

#include "Core.h"
#include "SystemWin32.h"

#include <cstdio>
#include <string>

// The accumulated text of one stream; completed lines leave through Sync.
class FDebugStreamBuf
{
public:
	void Append(const TCHAR* Text) { Buffer += Text; }
	// Numbers only: plain ASCII widens one to one.
	void AppendAnsi(const char* Text)
	{
		for (; *Text; ++Text)
			Buffer += (TCHAR)(unsigned char)*Text;
	}
	// Sends whatever text is there to the debugger and empties the buffer.
	void Sync()
	{
		if (!Buffer.empty())
		{
			OutputDebugStringA(appToAnsi(Buffer.c_str()));
			Buffer.clear();
		}
	}
	const std::basic_string<TCHAR>& Text() const { return Buffer; }
private:
	std::basic_string<TCHAR> Buffer;
};

class FDebugStream
{
public:
	typedef FDebugStream& (*FManipulator)(FDebugStream&);

	explicit FDebugStream(FDebugStreamBuf* InBuf) : Buf(InBuf) {}
	FDebugStream(const FDebugStream&) = delete;
	FDebugStream& operator=(const FDebugStream&) = delete;

	FDebugStream& operator<<(const TCHAR* Text) { if (Buf) Buf->Append(Text ? Text : TEXT("")); return *this; }
	FDebugStream& operator<<(TCHAR C) { const TCHAR S[2] = { C, 0 }; return *this << S; }
	FDebugStream& operator<<(bool V) { return *this << (V ? TEXT("1") : TEXT("0")); }
	FDebugStream& operator<<(int V) { return Format("%d", V); }
	FDebugStream& operator<<(unsigned V) { return Format("%u", V); }
	FDebugStream& operator<<(long V) { return Format("%ld", V); }
	FDebugStream& operator<<(unsigned long V) { return Format("%lu", V); }
	FDebugStream& operator<<(long long V) { return Format("%lld", V); }
	FDebugStream& operator<<(unsigned long long V) { return Format("%llu", V); }
	FDebugStream& operator<<(float V) { return *this << (double)V; }
	FDebugStream& operator<<(double V) { return Format("%g", V); }
	FDebugStream& operator<<(FManipulator M) { return M(*this); }

	// Ends the line and sends it; sends what is there.
	static FDebugStream& EndLine(FDebugStream& S) { return S << TEXT("\n") << Flush; }
	static FDebugStream& Flush(FDebugStream& S) { if (S.Buf) S.Buf->Sync(); return S; }

private:
	template <typename T> FDebugStream& Format(const char* Fmt, T V)
	{
		char Text[64];
		std::snprintf(Text, sizeof(Text), Fmt, V);
		if (Buf)
			Buf->AppendAnsi(Text);
		return *this;
	}
	FDebugStreamBuf* Buf;
};
